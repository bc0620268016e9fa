#include "calc/calculate_action.h"

#include <string>
#include <vector>

#include "recording_form.h"
#include "test_support.h"

namespace {

using calc::InputBox;
using runtime::ErrorKind;
using Reads = std::vector<std::string>;

const Reads kAllReads{"N", "Cell Size", "Option1", "Rb", "\u03B2", "Re", "Vce max"};

class CalculateAction : public testing::Test {
protected:
    RecordingForm form;
};

TEST_F(CalculateAction, DefaultsAreSafe) {
    calc::Calculate(form);
    EXPECT_EQ(form.imax_text, " SAFE");
    EXPECT_EQ(form.reads, kAllReads);
    EXPECT_EQ(form.writes, 1);
}

TEST_F(CalculateAction, HigherVoltageGivesALimitAndBackIsSafeAgain) {
    form.texts[InputBox::Vce] = "5";
    calc::Calculate(form);
    EXPECT_EQ(form.imax_text, "  1428.3");
    form.texts[InputBox::Vce] = "4.2";
    calc::Calculate(form);
    EXPECT_EQ(form.imax_text, " SAFE");
}

TEST_F(CalculateAction, FlipChipWithDefaultsIsStillSafe) {
    form.svia = false;
    calc::Calculate(form);
    EXPECT_EQ(form.imax_text, " SAFE");
}

TEST_F(CalculateAction, RepeatedClicksWriteTheSameText) {
    form.texts[InputBox::Vce] = "5";
    calc::Calculate(form);
    const std::string first = form.imax_text;
    calc::Calculate(form);
    EXPECT_EQ(form.imax_text, first);
    EXPECT_EQ(form.writes, 2);
}

TEST_F(CalculateAction, InputBoxesAreOnlyRead) {
    form.texts[InputBox::Re] = "  0.20 ";
    const auto before = form.texts;
    calc::Calculate(form);
    EXPECT_EQ(form.texts, before);
}

struct ZeroCase {
    const char* name;
    const char* vce;  // with N = 0
};

class CalculateActionZeroCells : public testing::TestWithParam<ZeroCase> {};

// A zero limit, positive or negative zero, is a limit, not " SAFE".
TEST_P(CalculateActionZeroCells, WritesAFormattedZero) {
    RecordingForm form;
    form.texts[InputBox::N] = "0";
    form.texts[InputBox::Vce] = GetParam().vce;
    calc::Calculate(form);
    EXPECT_EQ(form.imax_text, "  .0");
}

INSTANTIATE_TEST_SUITE_P(Denominators, CalculateActionZeroCells,
                         testing::Values(ZeroCase{"NegativeDenominator", "4.2"},
                                         ZeroCase{"PositiveDenominator", "5"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::vector<std::pair<InputBox, std::string>> texts;
    ErrorKind kind;
    Reads reads;  // what was read before the action stopped
};

class CalculateActionFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CalculateActionFailure, StopsWithoutWritingOrReadingFurther) {
    RecordingForm form;
    form.imax_text = "  1428.3";  // from an earlier click
    for (const auto& [box, text] : GetParam().texts) form.texts[box] = text;
    EXPECT_RUNTIME_ERROR(calc::Calculate(form), GetParam().kind);
    EXPECT_EQ(form.reads, GetParam().reads);
    EXPECT_EQ(form.writes, 0);
    EXPECT_EQ(form.imax_text, "  1428.3");
}

const Reads kUpToCell{"N", "Cell Size"};
const Reads kUpToRe{"N", "Cell Size", "Option1", "Rb", "\u03B2", "Re"};
INSTANTIATE_TEST_SUITE_P(
    Cases, CalculateActionFailure,
    testing::Values(
        FailureCase{"ZeroCellSize", {{InputBox::cell, "0"}}, ErrorKind::kDivisionByZero, kUpToCell},
        FailureCase{"GainMinusOne", {{InputBox::beta, "-1"}}, ErrorKind::kDivisionByZero, kUpToRe},
        FailureCase{"GainMinusOneNoBaseResistor",
                    {{InputBox::beta, "-1"}, {InputBox::Rb, "0"}},
                    ErrorKind::kInvalidOperation,
                    kUpToRe},
        FailureCase{"ZeroDenominator",
                    {{InputBox::Rb, "0"}, {InputBox::Re, "0"}, {InputBox::Vce, "0"}},
                    ErrorKind::kDivisionByZero,
                    kAllReads},
        FailureCase{
            "ZeroCellsZeroDenominator",
            {{InputBox::N, "0"}, {InputBox::Rb, "0"}, {InputBox::Re, "0"}, {InputBox::Vce, "0"}},
            ErrorKind::kInvalidOperation,
            kAllReads},
        FailureCase{"Overflow",
                    {{InputBox::Vce, "1e308"}, {InputBox::cell, "1"}},
                    ErrorKind::kOverflow,
                    kAllReads},
        FailureCase{"RejectedText", {{InputBox::N, "2 4"}}, ErrorKind::kTypeMismatch, {"N"}},
        FailureCase{"TextTooLarge",
                    {{InputBox::Rb, "1e400"}},
                    ErrorKind::kOverflow,
                    {"N", "Cell Size", "Option1", "Rb"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalculateActionReport, ConversionErrorNamesTheBox) {
    RecordingForm form;
    form.texts[InputBox::beta] = "7O";
    try {
        calc::Calculate(form);
        FAIL() << "no run-time error";
    } catch (const runtime::RuntimeError& error) {
        EXPECT_EQ(runtime::ReportText(error),
                  "Run-time error '13':\n\nType mismatch\n\nBox \"\u03B2\" holds \"7O\".");
    }
}

}  // namespace
