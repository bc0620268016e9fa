// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/errors.h"

#include "test_support.h"

namespace {

using runtime::ErrorKind;
using runtime::RuntimeError;

// Checks the wording of a run-time error report and the quoting of user text inside it. One table
// ties each listed error kind to its number and complete report, two single tests attach a source
// box to the error, and a second table sends raw texts through QuotedText with isolation off and
// on. Passing false to ReportText drops the isolation marks, which keeps the plain expectations
// readable.
struct KindCase {
    ErrorKind kind;
    int number;
    const char* report;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of KindCase; a failing case is then shown by its error number.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.number; }

class ErrorReport : public testing::TestWithParam<KindCase> {};

TEST_P(ErrorReport, ShowsNumberThenDescription) {
    // No source is set, so the expected report ends after the description, without the paragraph
    // about a box.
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

TEST(ErrorReport, NamesTheBoxAndIsolatesItsText) {
    RuntimeError error(ErrorKind::kTypeMismatch);
    // The report shows the second field, the label "Cell Size", and not the first, "cell". The
    // held text ends in a letter O, not a zero.
    error.set_source({"cell", "Cell Size", "27O"});
    EXPECT_EQ(runtime::ReportText(error),
              "Run-time error '13':\n\nType mismatch\n\nBox \"Cell Size\" holds "
              "\"\u206827O\u2069\".");
    EXPECT_EQ(runtime::ReportText(error, false),
              "Run-time error '13':\n\nType mismatch\n\nBox \"Cell Size\" holds \"27O\".");
}

TEST(ErrorReport, ShortensAHugeTextWithoutSplittingACharacter) {
    RuntimeError error(ErrorKind::kTypeMismatch);
    // The 59 x's and the two bytes of the accented letter make 61 bytes, so a cut at byte 60 would
    // fall inside that letter. The whole letter goes, and the ellipsis follows 59 bytes.
    error.set_source({"beta", "\u03B2", std::string(59, 'x') + "\u00E9" + std::string(1000, 'y')});
    EXPECT_EQ(runtime::ReportText(error, false),
              "Run-time error '13':\n\nType mismatch\n\nBox \"\u03B2\" holds \"" +
                  std::string(59, 'x') + "\u2026\".");
}

struct QuoteCase {
    const char* name;
    std::string text;
    std::string quoted;         // without isolation
    // Left empty, the expected text is derived from `quoted` by the isolation test.
    std::string isolated = {};  // with, where it is not `quoted` in the isolation marks
};

class Quoting : public testing::TestWithParam<QuoteCase> {};

TEST_P(Quoting, ShowsTheTextSafely) {
    EXPECT_EQ(runtime::QuotedText(GetParam().text, false), GetParam().quoted);
}

// The isolation marks enclose the whole quoted text, so nothing in it reorders what
// follows: a right-to-left override stays inside, and no isolate mark in it ends them.
TEST_P(Quoting, IsolatesTheTextForBidirectionalLayout) {
    const std::string& quoted = GetParam().quoted;
    // The substr strips the outer quotation marks so that the isolation marks can go just inside
    // them; `quoted` must therefore hold at least its two quotes, as the "Empty" case does.
    EXPECT_EQ(runtime::QuotedText(GetParam().text, true),
              GetParam().isolated.empty()
                  ? "\"\u2068" + quoted.substr(1, quoted.size() - 2) + "\u2069\""
                  : GetParam().isolated);
}

// The fourth field is given where isolation changes the escaping: an override is written as an
// escape without isolation but kept raw within the marks, while U+2066 and U+2069 are escaped both
// ways. "TabAndNul" passes a length because a plain literal would end at the NUL. The cut counts
// raw bytes: 59 sevens and one line break make 60, and that break then grows to two characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, Quoting,
    testing::Values(QuoteCase{"Plain", "4,2", "\"4,2\""}, QuoteCase{"Empty", "", "\"\""},
                    QuoteCase{"LineBreaks", "abc\ndef\r\n123", "\"abc\\ndef\\r\\n123\""},
                    QuoteCase{"TabAndNul", std::string("5\t\0x", 4), "\"5\\t\\x00x\""},
                    QuoteCase{"EscapeAndDelete", "\x1b[2J\x7f", "\"\\x1b[2J\\x7f\""},
                    QuoteCase{"C1Control", "a\u0085b", "\"a\\u0085b\""},
                    QuoteCase{"InvalidUtf8", "a\xff\xc3", "\"a\\xff\\xc3\""},
                    QuoteCase{"RightToLeftOverride", "\u202e5", "\"\\u202e5\"",
                              "\"\u2068\u202e5\u2069\""},
                    QuoteCase{"AnIsolateEndedInTheText", "a\u2069\u202eb", "\"a\\u2069\\u202eb\"",
                              "\"\u2068a\\u2069\u202eb\u2069\""},
                    QuoteCase{"MarksAndEmbeddings", "\u200f\u202a\u2066x\u061c",
                              "\"\\u200f\\u202a\\u2066x\\u061c\"",
                              "\"\u2068\u200f\u202a\\u2066x\u061c\u2069\""},
                    QuoteCase{"HebrewLettersKept", "\u05d0\u05d1", "\"\u05d0\u05d1\""},
                    QuoteCase{"Greek", "\u03B2", "\"\u03B2\""},
                    QuoteCase{"CutAfterSixtyBytes", std::string(61, '7'),
                              "\"" + std::string(60, '7') + "\u2026\""},
                    QuoteCase{"CutBeforeEscaping", std::string(59, '7') + "\n\n",
                              "\"" + std::string(59, '7') + "\\n\u2026\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
