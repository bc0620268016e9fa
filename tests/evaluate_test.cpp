// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/evaluate.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bad_designs.h"
#include "runtime/conversion.h"
#include "test_support.h"

namespace {

using calc::DesignTexts;
using calc::InputBox;
using calc::Step;
using runtime::ErrorKind;

// Checks the calculation from the texts of the input boxes to the displayed result, end to end and
// step by step. A DesignTexts starts with default texts, and the tests overwrite single boxes.
// Calculate gives the result text or throws a RuntimeError, while Evaluate and EvaluateNumbers
// return a record of inputs, intermediates, the step reached and, on failure, the error. The
// failure tables rely on the order of the Step enumerators, which follows the order of evaluation.
TEST(CalculateAction, DefaultsAreSafe) { EXPECT_EQ(calc::Calculate(DesignTexts{}), " SAFE"); }

TEST(CalculateAction, HigherVoltageGivesALimitAndBackIsSafeAgain) {
    DesignTexts design;
    design[InputBox::Vce] = "5";
    EXPECT_EQ(calc::Calculate(design), "  1428.3");
    // The same object goes back to the lower voltage, so a result remembered from the first call
    // would show up here.
    design[InputBox::Vce] = "4.2";
    EXPECT_EQ(calc::Calculate(design), " SAFE");
}

TEST(CalculateAction, FlipChipWithDefaultsIsStillSafe) {
    DesignTexts design;
    design.mounting = calc::Mounting::FlipChip;
    EXPECT_EQ(calc::Calculate(design), " SAFE");
    // The text " SAFE" stands for a negative limit here; the tests with zero cells show that zero
    // itself is written as a number.
    EXPECT_EQ(calc::Evaluate(design).trace.limit.imax, -644.1823624306206);
}

// The evaluation gives the very inputs and intermediates the model computes.
TEST(Evaluate, GivesEveryIntermediateOfTheModel) {
    DesignTexts design;
    design[InputBox::N] = "8";
    design[InputBox::cell] = "200";
    design[InputBox::Rb] = "50";
    design[InputBox::beta] = "60";
    // The blank in front and the tab behind must not stop the conversion; the value is checked
    // below as 0.5.
    design[InputBox::Re] = " 0.5\t";
    design[InputBox::Vce] = "6";
    design.mounting = calc::Mounting::FlipChip;
    const calc::Evaluation e = calc::Evaluate(design);
    // Filled by position, in the order N, cell, svia, Rb, beta, Re, Vce. Most fields are doubles,
    // so swapping two of them would still compile.
    const calc::StabilityInputs expected{8, 200, false, 50, 60, 0.5, 6};
    // Compares the bytes, which is stricter than ==: it would tell a negative zero from a positive
    // one.
    EXPECT_EQ(std::memcmp(&e.inputs.N, &expected.N, sizeof(double)), 0);
    EXPECT_EQ(e.inputs.Re, 0.5);
    EXPECT_FALSE(e.inputs.svia);
    // Each step evaluated independently in IEEE double, in the written order.
    EXPECT_EQ(e.trace.coupling, 1.25);
    EXPECT_EQ(e.trace.thermal_resistance, 0x1.92f9999999999p+8);    // 402.97499999999997
    // Re + Rb / (beta + 1) gives 0.5 + 50 / 61 = 1.3197. The hexadecimal literals state the
    // doubles exactly, so a change in the order of operations that alters the rounding fails the
    // test.
    EXPECT_EQ(e.trace.effective_resistance, 0x1.51d60864b8a7ep+0);  // 1.319672131147541
    EXPECT_EQ(e.trace.limit.num, 0x1.dab851eb851ebp+7);             // 237.35999999999999
    EXPECT_EQ(e.trace.limit.den, 0x1.d2d30cd2e7018p+0);             // 1.8235328688524586
    // num / den: 237.36 / 1.82353 is about 130.165, which the result text rounds to 130.2.
    EXPECT_EQ(e.trace.limit.imax, 0x1.04546fad12b5cp+7);            // 130.16491452077287
    EXPECT_EQ(calc::ComputeImax(expected), e.trace.limit.imax);
    EXPECT_EQ(e.reached, Step::kDone);
    EXPECT_EQ(calc::ResultText(e.trace.limit.imax), "  130.2");
}

struct ZeroCase {
    const char* name;
    const char* vce;  // with N = 0
};

class CalculateActionZeroCells : public testing::TestWithParam<ZeroCase> {};

// A zero limit, positive or negative zero, is a limit, not " SAFE".
TEST_P(CalculateActionZeroCells, WritesAFormattedZero) {
    DesignTexts design;
    design[InputBox::N] = "0";
    design[InputBox::Vce] = GetParam().vce;
    // Zero is written without a digit before the decimal point. Both signs of the denominator must
    // give this same text, with no minus sign.
    EXPECT_EQ(calc::Calculate(design), "  .0");
}

INSTANTIATE_TEST_SUITE_P(Denominators, CalculateActionZeroCells,
                         testing::Values(ZeroCase{"NegativeDenominator", "4.2"},
                                         ZeroCase{"PositiveDenominator", "5"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    // Lists just the boxes that differ from the defaults.
    std::vector<std::pair<InputBox, std::string>> texts;
    ErrorKind kind;
    Step step;  // where it stopped
};

class EvaluationFailure : public testing::TestWithParam<FailureCase> {};

// It stops at the failing step with everything before it filled in, nothing after.
TEST_P(EvaluationFailure, StopsAtTheFailingStep) {
    const FailureCase& c = GetParam();
    DesignTexts design;
    for (const auto& [box, text] : c.texts) design[box] = text;
    const calc::Evaluation e = calc::Evaluate(design);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error->kind(), c.kind);
    // Comparing names instead of enumerators makes a mismatch readable in the test output.
    EXPECT_EQ(calc::StepName(e.reached), calc::StepName(c.step));
    // Nothing after the failing step: an input not yet converted keeps the record's zero.
    if (c.step <= Step::kConvertVce) {
        EXPECT_EQ(e.inputs.Vce, 0);
    }
    // The comparison is strict because a case that stops at kConvertN has no converted N to check.
    if (c.step > Step::kConvertN) {
        EXPECT_EQ(e.inputs.N, runtime::TextToDouble(design[InputBox::N]));
    }
}

// The kind depends on the numerator. With beta = -1 the divisor beta + 1 is zero: a nonzero Rb
// gives a division by zero, while Rb = 0 makes it 0 / 0, an invalid operation. The final quotient
// behaves alike, with N = 0 supplying the zero numerator. The text 1e400 already fails in its
// conversion, being beyond the largest double, about 1.8e308.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvaluationFailure,
    testing::Values(
        FailureCase{"ZeroCellSize",
                    {{InputBox::cell, "0"}},
                    ErrorKind::kDivisionByZero,
                    Step::kThermalResistance},
        FailureCase{"GainMinusOne",
                    {{InputBox::beta, "-1"}},
                    ErrorKind::kDivisionByZero,
                    Step::kEffectiveResistance},
        FailureCase{"GainMinusOneNoBaseResistor",
                    {{InputBox::beta, "-1"}, {InputBox::Rb, "0"}},
                    ErrorKind::kInvalidOperation,
                    Step::kEffectiveResistance},
        FailureCase{"ZeroDenominator",
                    {{InputBox::Rb, "0"}, {InputBox::Re, "0"}, {InputBox::Vce, "0"}},
                    ErrorKind::kDivisionByZero,
                    Step::kQuotient},
        FailureCase{
            "ZeroCellsZeroDenominator",
            {{InputBox::N, "0"}, {InputBox::Rb, "0"}, {InputBox::Re, "0"}, {InputBox::Vce, "0"}},
            ErrorKind::kInvalidOperation,
            Step::kQuotient},
        FailureCase{"DenominatorOverflow",
                    {{InputBox::Vce, "1e308"}, {InputBox::cell, "1"}},
                    ErrorKind::kOverflow,
                    Step::kDenominator},
        FailureCase{
            "RejectedText", {{InputBox::N, "2 4"}}, ErrorKind::kTypeMismatch, Step::kConvertN},
        FailureCase{
            "TextTooLarge", {{InputBox::Rb, "1e400"}}, ErrorKind::kOverflow, Step::kConvertRb}),
    [](const auto& info) { return std::string(info.param.name); });

class SeveralBadInputs : public testing::TestWithParam<BadDesign> {};

// Of several bad inputs, the first the evaluation needs is reported, with its box.
TEST_P(SeveralBadInputs, ReportTheFirstOneNeeded) {
    DesignTexts design;
    // The optional is dereferenced unchecked, so each field in BadDesigns() must be a name that
    // InputNamed knows.
    for (const auto& [field, text] : GetParam().texts) design[*calc::InputNamed(field)] = text;
    try {
        calc::Calculate(design);
        FAIL() << "no run-time error";
    } catch (const runtime::RuntimeError& error) {
        EXPECT_EQ(error.number(), GetParam().number);
        // An error without a source compares as an empty label, so a design expected to fail
        // outside a conversion needs an empty box.
        EXPECT_EQ(error.source() ? error.source()->label : "", GetParam().box);
    }
}

INSTANTIATE_TEST_SUITE_P(Designs, SeveralBadInputs, testing::ValuesIn(BadDesigns()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CalculateActionReport, ConversionErrorNamesTheBox) {
    DesignTexts design;
    design[InputBox::beta] = "7O";
    try {
        calc::Calculate(design);
        FAIL() << "no run-time error";
    } catch (const runtime::RuntimeError& error) {
        EXPECT_EQ(runtime::ReportText(error, false),
                  "Run-time error '13':\n\nType mismatch\n\nBox \"\u03B2\" holds \"7O\".");
        EXPECT_EQ(error.source()->name, "beta");
    }
}

// From numbers, the same steps: the model's result to the bit, or the step that failed.
TEST(EvaluateNumbers, IsTheModelWithItsSteps) {
    const calc::StabilityInputs in{8, 200, false, 50, 60, 0.5, 6};
    const calc::Evaluation e = calc::EvaluateNumbers(in);
    EXPECT_TRUE(e.ok());
    EXPECT_EQ(e.imax(), calc::ComputeImax(in));
    EXPECT_EQ(e.reached, Step::kDone);
    // Rb = 0 with beta = -1 is 0 / 0 again, so numbers fail with the same kind at the same step as
    // the equivalent texts do.
    const calc::Evaluation failed = calc::EvaluateNumbers({24, 270, true, 0, -1, 0.2, 4.2});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error->kind(), ErrorKind::kInvalidOperation);
    EXPECT_EQ(failed.reached, Step::kEffectiveResistance);
}

TEST(Inputs, NamesInAnyCase) {
    EXPECT_EQ(calc::InputNamed("VCE"), InputBox::Vce);
    EXPECT_EQ(calc::InputNamed("n"), InputBox::N);
    // "Vce max" is the label on the form, not the input's name. Case is ignored, but the whole
    // name has to match: below, a trailing blank is enough for no result.
    EXPECT_EQ(calc::InputNamed("Vce max"), std::nullopt);
    EXPECT_EQ(calc::MountingNamed("FlipChip"), calc::Mounting::FlipChip);
    EXPECT_EQ(calc::MountingNamed("svia "), std::nullopt);
}

}  // namespace
