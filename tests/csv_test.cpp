// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/csv.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Each record as its line and fields joined by '|', or its error.
std::vector<std::string> ReadAll(const std::string& input, std::size_t chunk_hint = 0) {
    (void)chunk_hint;
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
    if (input.empty()) in = std::fopen("/dev/null", "rb");
    std::vector<std::string> out;
    {
        io::CsvReader reader(in);
        io::CsvRecord record;
        while (reader.Next(record)) {
            std::string row = std::to_string(record.line) + ":";
            if (!record.error.empty()) {
                row += "!" + record.error;
            } else {
                for (std::size_t i = 0; i < record.fields.size(); ++i) {
                    if (i > 0) row += '|';
                    row += record.fields[i];
                }
            }
            out.push_back(row);
        }
    }
    std::fclose(in);
    return out;
}

struct ReadCase {
    const char* name;
    std::string input;
    std::vector<std::string> records;
};

class CsvReading : public testing::TestWithParam<ReadCase> {};

TEST_P(CsvReading, GivesEveryRecordWithItsLine) {
    EXPECT_EQ(ReadAll(GetParam().input), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CsvReading,
    testing::Values(
        ReadCase{"Empty", "", {}}, ReadCase{"Plain", "a,b\n1,2\n", {"1:a|b", "2:1|2"}},
        ReadCase{"NoFinalLineBreak", "a,b\n1,2", {"1:a|b", "2:1|2"}},
        ReadCase{"CrLf", "a,b\r\n1,2\r\n", {"1:a|b", "2:1|2"}},
        ReadCase{"BlankLinesSkipped", "a\n\n\r\n1\n", {"1:a", "4:1"}},
        ReadCase{"BlanksKept", " a , b\t\n", {"1: a | b\t"}},
        ReadCase{"EmptyFields", ",,\n", {"1:||"}},
        ReadCase{"QuotedComma", "\"4,2\",x\n5\n", {"1:4,2|x", "2:5"}},
        ReadCase{"QuotedQuote", "\"a\"\"b\"\n", {"1:a\"b"}},
        ReadCase{"QuotedLineBreak", "\"a\nb\",c\nd\n", {"1:a\nb|c", "3:d"}},
        ReadCase{"QuotedCrLf", "\"a\",b\r\nc\r\n", {"1:a|b", "2:c"}},
        // A lone CR ends a record and a line too.
        ReadCase{"LoneCarriageReturn", "a,1\rb,2\nc\n", {"1:a|1", "2:b|2", "3:c"}},
        ReadCase{"CarriageReturnsOnly", "a\r\"b\"\r\rc", {"1:a", "2:b", "4:c"}},
        ReadCase{"ByteOrderMarkBeforeAQuotedHeader",
                 "\xEF\xBB\xBF\"Vce\",\"N\"\n5,6\n",
                 {"1:Vce|N", "2:5|6"}},
        // Text after a closing quote on its line joins the field, as Python's csv reads it.
        ReadCase{"TextAfterAClosingQuote",
                 "Vce,N\n\"5\"x,24\n\"6\",24\n7,24\n",
                 {"1:Vce|N", "2:5x|24", "3:6|24", "4:7|24"}},
        ReadCase{"BlankAfterAClosingQuote", "\"5\" ,24\n", {"1:5 |24"}},
        ReadCase{"QuoteInsideAnUnquotedField", "5\"x,\"a\"b\"c\"\n", {"1:5\"x|ab\"c\""}},
        ReadCase{"EmptyQuotedFields", "\"\",\"\"\n", {"1:|"}},
        ReadCase{"NulKept", std::string("a\0b,c\n", 6), {std::string("1:a\0b|c", 7)}},
        // A quote that spans lines and then does not close cleanly was not meant to close
        // there: one error row, and the lines after the first are read again.
        ReadCase{"UncleanCloseAcrossLines",
                 "\"a\nb\"x,1\nc\n",
                 {"1:!unterminated quote from line 1", "2:b\"x|1", "3:c"}},
        ReadCase{"QuotedFieldsAcrossLinesThenMore",
                 "\"a\r\nb\",\"c\rd\"\ne\n",
                 {"1:a\r\nb|c\rd", "4:e"}},
        ReadCase{"QuotedAtTheEnd", "x\n\"a\",\"b\"", {"1:x", "2:a|b"}},
        // A stray quote swallows nothing: one error row, then every later line.
        ReadCase{"UnterminatedQuote",
                 "Vce,N\n5,24\n\"6,24\n7,24\n8,24\n",
                 {"1:Vce|N", "2:5|24", "3:!unterminated quote from line 3", "4:7|24", "5:8|24"}},
        ReadCase{
            "UnterminatedQuoteAtTheEnd", "a\n\"b", {"1:a", "2:!unterminated quote from line 2"}},
        ReadCase{
            "TwoUnterminatedQuotes",
            "\"a\n\"b\nc\n",
            {"1:!unterminated quote from line 1", "2:!unterminated quote from line 2", "3:c"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A quoted record longer than the reader's buffer chunk still comes out whole, as does a
// line of any length; a quote that spans lines for more than the cap is an error row.
TEST(CsvReading, KeepsARecordLongerThanABufferChunk) {
    const std::string big(300 << 10, 'x');
    const auto records = ReadAll("\"" + big + "\n" + big + "\",y\nz\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], "1:" + big + "\n" + big + "|y");
    EXPECT_EQ(records[1], "3:z");
    const auto unterminated = ReadAll("a\n\"" + big + "\nb\n");
    EXPECT_EQ(unterminated,
              (std::vector<std::string>{"1:a", "2:!unterminated quote from line 2", "3:b"}));
    const std::string huge(3 << 20, 'x');
    EXPECT_EQ(ReadAll(huge + ",\"" + huge + "\"\n"),
              (std::vector<std::string>{"1:" + huge + "|" + huge}));
    const std::string lines = "1,2\n";
    std::string many;
    while (many.size() <= io::CsvReader::kMaxQuotedSpan) many += lines;
    const auto capped = ReadAll("\"" + many + "\"\n");
    ASSERT_EQ(capped.size(), many.size() / lines.size() + 1);
    EXPECT_EQ(capped[0], "1:!unterminated quote from line 1");
    EXPECT_EQ(capped[1], "2:1|2");
}

// The reader's own splitting of lines without quotes, sixteen bytes at a time, gives the
// fields between the commas.
TEST(CsvReading, SplitsPlainLinesAtEveryComma) {
    std::mt19937 random(7);
    const std::string alphabet = "0123456789.eE+- \t,xO";
    std::vector<std::string_view> fields;
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        const int length = 1 + static_cast<int>(random() % 40);
        for (int j = 0; j < length; ++j) line += alphabet[random() % alphabet.size()];
        std::vector<std::string> expected{""};
        for (char c : line) {
            if (c == ',') {
                expected.emplace_back();
            } else {
                expected.back() += c;
            }
        }
        const std::string terminated = line + "\n";
        io::SplitPlainLine(terminated, fields);
        EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), expected) << line;
    }
}

TEST(CsvWriting, QuotesOnlyWhatNeedsIt) {
    std::string out;
    for (const char* field : {"5", "", "4,2", " 5", "5\t", "a\"b", "a\nb", "a\rb"}) {
        io::AppendCsvField(out, field);
        out += '|';
    }
    EXPECT_EQ(out, "5||\"4,2\"|\" 5\"|\"5\t\"|\"a\"\"b\"|\"a\nb\"|\"a\rb\"|");
}

}  // namespace
