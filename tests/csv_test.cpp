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
        // As in libcsv, a lone CR ends a record too.
        ReadCase{"LoneCarriageReturn", "a,1\rb,2\nc\n", {"1:a|1", "1:b|2", "2:c"}},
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

// A quoted record longer than the reader's buffer chunk still comes out whole.
TEST(CsvReading, KeepsARecordLongerThanABufferChunk) {
    const std::string big(3 << 20, 'x');
    const auto records = ReadAll("\"" + big + "\n" + big + "\",y\nz\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], "1:" + big + "\n" + big + "|y");
    EXPECT_EQ(records[1], "3:z");
    const auto unterminated = ReadAll("a\n\"" + big + "\nb\n");
    EXPECT_EQ(unterminated,
              (std::vector<std::string>{"1:a", "2:!unterminated quote from line 2", "3:b"}));
}

// libcsv as the reader uses it for quoted records, on a whole text.
std::vector<std::vector<std::string>> Libcsv(const std::string& text) {
    struct Out {
        std::vector<std::vector<std::string>> rows{{}};
    } out;
    csv_parser parser;
    csv_init(&parser, 0);
    csv_set_space_func(&parser, [](unsigned char) { return 0; });
    const auto field = [](void* data, std::size_t size, void* self) {
        static_cast<Out*>(self)->rows.back().emplace_back(static_cast<char*>(data), size);
    };
    const auto row = [](int, void* self) { static_cast<Out*>(self)->rows.emplace_back(); };
    csv_parse(&parser, text.data(), text.size(), field, row, &out);
    csv_fini(&parser, field, row, &out);
    csv_free(&parser);
    out.rows.pop_back();
    return out.rows;
}

// The reader's own splitting of lines without quotes gives libcsv's fields.
TEST(CsvReading, SplitsPlainLinesAsLibcsvDoes) {
    std::mt19937 random(7);
    const std::string alphabet = "0123456789.eE+- \t,xO";
    std::vector<std::string_view> fields;
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        const int length = 1 + static_cast<int>(random() % 30);
        for (int j = 0; j < length; ++j) line += alphabet[random() % alphabet.size()];
        line += '\n';
        io::SplitPlainLine(line, fields);
        const auto expected = Libcsv(line);
        ASSERT_EQ(expected.size(), 1u) << line;
        EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), expected[0]) << line;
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
