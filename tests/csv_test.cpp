// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/csv.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fuzz/csv_reference.h"
#include "test_support.h"

namespace {

// A record as its line and fields joined by '|', or its error.
std::string RecordText(const io::CsvRecord& record) {
    std::string row = std::to_string(record.line) + ":";
    if (!record.error.empty()) return row + "!" + record.error;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        if (i > 0) row += '|';
        row += record.fields[i];
    }
    return row;
}

std::FILE* OpenText(const std::string& input) {
    if (input.empty()) return std::fopen("/dev/null", "rb");
    return fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
}

// Each record of the input.
std::vector<std::string> ReadAll(const std::string& input) {
    std::FILE* in = OpenText(input);
    std::vector<std::string> out;
    {
        io::CsvReader reader(in);
        io::CsvRecord record;
        while (reader.Next(record)) out.push_back(RecordText(record));
    }
    std::fclose(in);
    return out;
}

// The same as a batch's threads read it: the first `header` records one by one, then runs
// of about `target` bytes, each read on its own.
std::vector<std::string> ReadInRuns(const std::string& input, std::size_t target, int header = 0) {
    std::FILE* in = OpenText(input);
    std::vector<std::string> out;
    {
        io::CsvReader reader(in);
        io::CsvRecord record;
        for (int i = 0; i < header && reader.Next(record); ++i) out.push_back(RecordText(record));
        io::CsvRun run;
        while (reader.NextRun(target, run)) {
            EXPECT_GT(run.records(), 0u);
            io::CsvReader run_reader(run);
            while (run_reader.Next(record)) out.push_back(RecordText(record));
        }
    }
    std::fclose(in);
    return out;
}

// The reference reading of the rules (fuzz/csv_reference.h) in the same form, an error
// without the line its quote opened on (which the reference does not say).
std::vector<std::string> ReferenceTexts(const std::string& input) {
    std::vector<std::string> out;
    for (const fuzz::ReferenceRecord& r : fuzz::ReferenceRecords(input)) {
        std::string row = std::to_string(r.line) + ":";
        if (r.unreadable) {
            row += "!unterminated quote";
        } else {
            for (std::size_t i = 0; i < r.fields.size(); ++i) {
                if (i > 0) row += '|';
                row += r.fields[i];
            }
        }
        out.push_back(row);
    }
    return out;
}

std::vector<std::string> WithoutQuoteLines(std::vector<std::string> records) {
    for (std::string& record : records) {
        if (const std::size_t at = record.find(":!unterminated quote"); at != std::string::npos)
            record.erase(at + 20);
    }
    return records;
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

// Cut into runs of any size, with or without a header read first, the input gives the same
// records.
TEST_P(CsvReading, GivesTheSameRecordsInRuns) {
    for (std::size_t target = 1; target <= GetParam().input.size() + 1; ++target) {
        for (int header : {0, 1}) {
            EXPECT_EQ(ReadInRuns(GetParam().input, target, header), GetParam().records)
                << "runs of " << target << " bytes, header " << header;
        }
    }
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
    EXPECT_EQ(ReadInRuns("\"" + big + "\n" + big + "\",y\nz\n", 1000), records);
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

// Inputs made of the pieces that decide where records end, cut into runs of every size: the
// records of the reference reading, each once, in order.
TEST(CsvReading, RunsOfRandomInputsGiveTheReferenceRecords) {
    std::mt19937 random(11);
    const std::vector<std::string> pieces{"5",  "24",   ",", "\n",       "\r\n", "\r",
                                          "\"", "\"\"", " ", "\"a\nb\"", "x\"y", "\xEF\xBB\xBF"};
    for (int i = 0; i < 3000; ++i) {
        std::string input;
        const int length = 1 + static_cast<int>(random() % 30);
        for (int j = 0; j < length; ++j) input += pieces[random() % pieces.size()];
        const std::vector<std::string> expected = ReadAll(input);
        ASSERT_EQ(WithoutQuoteLines(expected), ReferenceTexts(input)) << input;
        for (std::size_t target : {1u, 2u, 3u, 5u, 8u, 13u, 40u}) {
            ASSERT_EQ(ReadInRuns(input, target, static_cast<int>(i % 2)), expected)
                << "runs of " << target << ": " << input;
        }
    }
}

// Quoted fields across lines, quotes left open and CR LF in a file many runs long, cut at
// every place near those fields; and a quote open for more than the cap reads as one error
// row whichever run it starts in.
TEST(CsvReading, RunsNeverSplitARecord) {
    std::string input =
        "\xEF\xBB\xBF"
        "cell,Rb,mounting\r\n";
    for (int i = 0; i < 4000; ++i) {
        switch (i % 7) {
            case 0:
                input += "270,\"1\r\n2\",svia\r\n";
                break;
            case 3:
                input += "\"270,5,svia\n";  // never closed: one error row, then the next line
                break;
            case 5:
                input += "\"a,\"\"b\"\"\n\n\",,\n\n";
                break;
            default:
                input += std::to_string(100 + i) + "," + std::to_string(i % 50) + ",svia\r\n";
        }
    }
    const std::vector<std::string> expected = ReadAll(input);
    ASSERT_EQ(WithoutQuoteLines(expected), ReferenceTexts(input));
    for (std::size_t target = 1; target < 200; target += 7) {
        ASSERT_EQ(ReadInRuns(input, target, 1), expected) << "runs of " << target;
    }
    for (std::size_t target : {4096u, 65536u, 1u << 20}) {
        ASSERT_EQ(ReadInRuns(input, target, 1), expected) << "runs of " << target;
    }

    std::string capped = "a\n\"";
    while (capped.size() <= io::CsvReader::kMaxQuotedSpan + 100) capped += "1,2\n";
    capped += "\"\n";
    const std::vector<std::string> capped_expected = ReadAll(capped);
    ASSERT_EQ(capped_expected.at(1), "2:!unterminated quote from line 2");
    for (std::size_t target : {1u, 1000u, 65536u, 1u << 20, 1u << 21}) {
        ASSERT_EQ(ReadInRuns(capped, target), capped_expected) << "runs of " << target;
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
