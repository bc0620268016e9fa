#include "runtime/errors.h"

#include "test_support.h"

namespace {

using runtime::ErrorKind;
using runtime::RuntimeError;

struct KindCase {
    ErrorKind kind;
    int number;
    const char* report;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.number; }

class ErrorReport : public testing::TestWithParam<KindCase> {};

TEST_P(ErrorReport, ShowsNumberThenDescription) {
    const RuntimeError error(GetParam().kind);
    EXPECT_EQ(error.number(), GetParam().number);
    EXPECT_EQ(runtime::ReportText(error), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorReport,
    testing::Values(
        KindCase{ErrorKind::kInvalidOperation, 5, "Run-time error '5':\n\nInvalid operation"},
        KindCase{ErrorKind::kOverflow, 6, "Run-time error '6':\n\nOverflow"},
        KindCase{ErrorKind::kDivisionByZero, 11, "Run-time error '11':\n\nDivision by zero"},
        KindCase{ErrorKind::kTypeMismatch, 13, "Run-time error '13':\n\nType mismatch"}));

TEST(ErrorReport, NamesTheBoxAndQuotesItsText) {
    RuntimeError error(ErrorKind::kTypeMismatch);
    error.set_source({"Cell Size", "27O"});
    EXPECT_EQ(runtime::ReportText(error),
              "Run-time error '13':\n\nType mismatch\n\nBox \"Cell Size\" holds \"27O\".");
}

TEST(ErrorReport, ShortensAHugeTextWithoutSplittingACharacter) {
    RuntimeError error(ErrorKind::kTypeMismatch);
    error.set_source({"\u03B2", std::string(59, 'x') + "\u00E9" + std::string(1000, 'y')});
    EXPECT_EQ(runtime::ReportText(error),
              "Run-time error '13':\n\nType mismatch\n\nBox \"\u03B2\" holds \"" +
                  std::string(59, 'x') + "\u2026\".");
}

}  // namespace
