// SPDX-License-Identifier: GPL-3.0-or-later
// A batch and a sweep on several threads write what one thread writes, byte for byte; each
// row, however it is evaluated, is what the evaluation itself and its error record give;
// a sweep's values made from their indices are the texts Decimal steps to.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "calc/error_record.h"
#include "calc/evaluate.h"
#include "cli/batch.h"
#include "cli/decimal.h"
#include "cli/sweep.h"
#include "io/csv.h"
#include "io/interrupt.h"
#include "io/system.h"
#include "runtime/conversion.h"
#include "runtime/format.h"

namespace {

struct Written {
    std::string text;
    cli::BatchSummary summary;
};

// What RunBatch writes for `input` with `jobs` threads.
Written Batch(const std::string& input, unsigned jobs) {
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    Written written;
    written.summary = cli::RunBatch(in, out, jobs);
    std::fclose(in);
    std::fclose(out);
    written.text.assign(buffer, size);
    std::free(buffer);
    return written;
}

// Texts of every kind a box may hold: short and long numbers, exponents, blanks, signs,
// zeros that divide, numbers beyond the range, words, control and directional characters,
// texts longer than an error quotes.
const std::vector<std::string> kTexts{"270",
                                      "24",
                                      "180",
                                      "70",
                                      "0.2",
                                      "5",
                                      "4.2",
                                      "0",
                                      "-1",
                                      "1e3",
                                      "2.5E-1",
                                      " 5",
                                      "5\t",
                                      "+7",
                                      ".5",
                                      "5.",
                                      "1e999",
                                      "-1e999",
                                      "7O",
                                      "",
                                      "x",
                                      "nan",
                                      "1,5",
                                      "\"6\"",
                                      "1\r2",
                                      "\xE2\x80\xAE"
                                      "5",
                                      "1e-320",
                                      "123456789012345678901234567890",
                                      std::string(70, '9'),
                                      "0.000000000000000000001",
                                      "3.14159265358979323846"};

// One row as it was written before any fast path: calc::Evaluate, its error record, every
// field through AppendCsvField.
std::string ReferenceRow(const std::vector<std::string>& fields) {
    static const std::vector<std::string> columns{"cell", "N",   "Rb",      "beta",
                                                  "Re",   "Vce", "mounting"};
    std::string row;
    for (const std::string& field : fields) {
        io::AppendCsvField(row, field);
        row += ',';
    }
    if (fields.size() != columns.size()) {
        row += ",,";
        io::AppendCsvField(row, "row has " + std::to_string(fields.size()) +
                                    " fields, the header " + std::to_string(columns.size()));
        return row + '\n';
    }
    calc::DesignTexts design;
    const calc::InputBox boxes[] = {calc::InputBox::cell, calc::InputBox::N,  calc::InputBox::Rb,
                                    calc::InputBox::beta, calc::InputBox::Re, calc::InputBox::Vce};
    for (int i = 0; i < 6; ++i) design[boxes[i]] = fields[static_cast<std::size_t>(i)];
    const auto mounting = calc::MountingNamed(fields[6]);
    if (!mounting) {
        return row + ",," + [&] {
            std::string error;
            io::AppendCsvField(error, "mounting " + runtime::QuotedText(fields[6], false) +
                                          " is neither svia nor flipchip");
            return error;
        }() + '\n';
    }
    design.mounting = *mounting;
    const calc::Evaluation e = calc::Evaluate(design);
    if (!e.ok()) {
        std::string error;
        io::AppendCsvField(error, calc::ErrorSummary(calc::RecordOf(e)));
        return row + ",," + error + '\n';
    }
    return row + runtime::ShortestText(e.imax()) + ",\"" + calc::ResultText(e.imax()) + "\",\n";
}

// Rows of random texts, each mostly good: every path a row can take, good or failing, on
// the short path or not, against the reference.
TEST(BatchRows, EveryRowIsWhatTheEvaluationGives) {
    std::mt19937 random(3);
    const std::vector<std::string> good{"270", "24", "180", "70", "0.2", "5", "svia"};
    const std::vector<std::string> mountings{"svia", "FlipChip", "SVIA", "ceramic", ""};
    std::string input = "cell,N,Rb,beta,Re,Vce,mounting\n";
    std::string expected = "cell,N,Rb,beta,Re,Vce,mounting,Imax_mA,result,error\n";
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::string> fields = good;
        for (std::size_t f = 0; f < 6; ++f) {
            if (random() % 4 == 0) fields[f] = kTexts[random() % kTexts.size()];
        }
        if (random() % 8 == 0) fields[6] = mountings[random() % mountings.size()];
        if (random() % 50 == 0) fields.pop_back();
        std::string line;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f > 0) line += ',';
            io::AppendCsvField(line, fields[f]);
        }
        if (line.empty()) continue;
        input += line + '\n';
        expected += ReferenceRow(fields);
    }
    const Written written = Batch(input, 1);
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out(1);
        for (char c : text) {
            if (c == '\n') {
                out.emplace_back();
            } else {
                out.back() += c;
            }
        }
        return out;
    };
    const std::vector<std::string> got = lines(written.text);
    const std::vector<std::string> want = lines(expected);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
}

// The one-pass conversion of plain numbers takes a text exactly when the box's short path
// does, with the same value to the bit.
TEST(BatchRows, ConvertPlainNumbersAsTheBoxesDo) {
    std::mt19937 random(13);
    const std::string alphabet = "0123456789012345678901234567890123456789..-+e x";
    std::vector<std::string> texts{".",
                                   "5.",
                                   ".5",
                                   "..5",
                                   "9007199254740992",
                                   "9007199254740993",
                                   "9999999999999999999",
                                   "99999999999999999999",
                                   "0.000000000000000001",
                                   "1234567890.123456789"};
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 22);
        for (int j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        double plain = -1;
        double box = -2;
        const bool took = cli::TryPlainNumber(text, plain);
        ASSERT_EQ(took, runtime::TryShortTextToDouble(text, box)) << text;
        if (took) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(plain), std::bit_cast<std::uint64_t>(box))
                << text;
        }
    }
}

// What RunBatch writes for `input` with `jobs` threads when the input comes through a pipe
// in writes of 1 to `most` bytes, so that reads end anywhere in a record.
Written BatchThroughPipe(const std::string& input, unsigned jobs, std::size_t most) {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    std::thread writer([&] {
        std::mt19937 random(3);
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t size = std::min<std::size_t>(1 + random() % most, input.size() - at);
            const ssize_t written = ::write(ends[1], input.data() + at, size);
            if (written <= 0) break;
            at += static_cast<std::size_t>(written);
        }
        ::close(ends[1]);
    });
    std::FILE* in = ::fdopen(ends[0], "rb");
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    Written written;
    written.summary = cli::RunBatch(in, out, jobs);
    writer.join();
    std::fclose(in);
    std::fclose(out);
    written.text.assign(buffer, size);
    std::free(buffer);
    return written;
}

// What RunBatch writes for `input` with `jobs` threads when it is read where it lies in a
// file (mapped), after `before`, from where the descriptor stands.
Written BatchMapped(const std::string& before, const std::string& input, unsigned jobs) {
    std::FILE* in = std::tmpfile();
    std::fwrite(before.data(), 1, before.size(), in);
    std::fwrite(input.data(), 1, input.size(), in);
    std::fflush(in);
    ::lseek(::fileno(in), static_cast<off_t>(before.size()), SEEK_SET);
    std::unique_ptr<io::MappedFile> mapped = io::MappedFile::Map(::fileno(in), "cut short");
    EXPECT_NE(mapped, nullptr) << "a regular file is mapped";
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    Written written;
    written.summary = cli::RunBatch(in, out, jobs, std::move(mapped));
    std::fclose(in);
    std::fclose(out);
    written.text.assign(buffer, size);
    std::free(buffer);
    return written;
}

// A file many runs long with what decides where records end at every distance from the
// cuts: quoted fields across lines, quotes left open, CR LF and lone CR, blank lines, a
// byte order mark, failing rows. Each number of threads writes the same bytes and counts
// the same rows.
TEST(BatchJobs, WriteWhatOneThreadWrites) {
    std::mt19937 random(5);
    std::string input =
        "\xEF\xBB\xBF"
        "Vce,N,cell,mounting\r\n";
    const std::vector<std::string> rows{"5,24,270,svia\r\n",
                                        "4.2,24,270,FlipChip\n",
                                        "5,24,0,svia\r\n",
                                        "\"4,2\",24,270,svia\n",
                                        "\"5\",\"2\n4\",270,svia\n",
                                        "\"5,24,270,svia\n",
                                        "5,24\r\n",
                                        "\r\n",
                                        "6,7O,200,svia\r",
                                        "\"6\"\"\",8,\"1\r\n\",svia\n",
                                        " 5 ,24,270,svia\n",
                                        "5,24,270,ceramic\n",
                                        "\"a\nb\",c\n",
                                        "\"x\"y,1,2,svia\n",
                                        "1e3,2,200,flipchip\n"};
    while (input.size() < (3u << 20)) input += rows[random() % rows.size()];
    const Written one = Batch(input, 1);
    EXPECT_GT(one.summary.failed, 0u);
    for (unsigned jobs : {2u, 3u, 8u}) {
        const Written many = Batch(input, jobs);
        ASSERT_EQ(many.text.size(), one.text.size()) << jobs << " jobs";
        EXPECT_TRUE(many.text == one.text) << jobs << " jobs";
        EXPECT_EQ(many.summary.rows, one.summary.rows);
        EXPECT_EQ(many.summary.failed, one.summary.failed);
        EXPECT_EQ(many.summary.first_failed_line, one.summary.first_failed_line);
    }
    // From a pipe that gives a few bytes at a time, as a program writing rows does.
    for (const auto& [jobs, most] : {std::pair{1u, 7u}, {3u, 7u}, {8u, 5000u}}) {
        const Written piped = BatchThroughPipe(input.substr(0, 1u << 20), jobs, most);
        const Written whole = Batch(input.substr(0, 1u << 20), 1);
        EXPECT_TRUE(piped.text == whole.text) << jobs << " jobs, writes of up to " << most;
        EXPECT_EQ(piped.summary.rows, whole.summary.rows);
    }
    // From a file read where it lies, the descriptor not at its start.
    for (unsigned jobs : {1u, 8u}) {
        const Written mapped = BatchMapped("Rb,N\n1,2\n", input, jobs);
        EXPECT_TRUE(mapped.text == one.text) << jobs << " jobs, mapped";
        EXPECT_EQ(mapped.summary.rows, one.summary.rows);
        EXPECT_EQ(mapped.summary.first_failed_line, one.summary.first_failed_line);
    }
    // A file shorter than one run, and one of the header alone.
    const std::string small = "N,Vce\n24,5\n8,x\n";
    EXPECT_EQ(Batch(small, 4).text, Batch(small, 1).text);
    EXPECT_EQ(Batch("N\n", 4).text, "N,Imax_mA,result,error\n");
}

// A pipe, an empty file and a file read to its end are read, not mapped; a mapped file cut
// short under the reader ends the process with its message, not a bus error.
TEST(MappedFileDeathTest, OnlyBytesThatAreThereAndACutNamed) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_EQ(io::MappedFile::Map(ends[0], ""), nullptr);
    ::close(ends[0]);
    ::close(ends[1]);
    std::FILE* file = std::tmpfile();
    EXPECT_EQ(io::MappedFile::Map(::fileno(file), ""), nullptr);
    std::fputs("N\n24\n", file);
    std::fflush(file);
    EXPECT_EQ(io::MappedFile::Map(::fileno(file), ""), nullptr) << "at its end";
    ::lseek(::fileno(file), 2, SEEK_SET);
    const std::unique_ptr<io::MappedFile> mapped = io::MappedFile::Map(::fileno(file), "");
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->bytes(), "24\n");
    std::fclose(file);

    EXPECT_EXIT(
        {
            std::FILE* big = std::tmpfile();
            const std::string row(1 << 20, 'x');
            std::fwrite(row.data(), 1, row.size(), big);
            std::fflush(big);
            std::rewind(big);
            const std::unique_ptr<io::MappedFile> cut = io::MappedFile::Map(
                ::fileno(big), "r2mel-cli: cannot read 'big.csv': it was cut short");
            if (!cut || ::ftruncate(::fileno(big), 0) != 0) std::abort();
            volatile char byte = cut->bytes()[row.size() / 2];
            static_cast<void>(byte);
            std::abort();
        },
        testing::ExitedWithCode(1), "cannot read 'big.csv': it was cut short");
}

// A mapped file that changes size under the run: cut within its last page (whose end then
// reads as zeros, not as a fault) or grown, the run ends with the input named, on one thread
// and on several, never with rows made of zeros or with the added rows lost unsaid.
TEST(MappedBatch, AFileThatChangesSizeIsNamed) {
    for (const long change : {-30L, +5L}) {
        for (const unsigned jobs : {1u, 8u}) {
            std::FILE* in = std::tmpfile();
            std::string input = "Vce,N\n";
            while (input.size() < (1u << 20)) input += "5,24\n";
            std::fwrite(input.data(), 1, input.size(), in);
            std::fflush(in);
            std::rewind(in);
            std::unique_ptr<io::MappedFile> mapped = io::MappedFile::Map(::fileno(in), "");
            ASSERT_NE(mapped, nullptr);
            if (change < 0) {
                ASSERT_EQ(::ftruncate(::fileno(in), static_cast<off_t>(input.size()) + change), 0);
            } else {
                ASSERT_EQ(::pwrite(::fileno(in), "5,8\n", 4, static_cast<off_t>(input.size())), 4);
            }
            char* buffer = nullptr;
            std::size_t size = 0;
            std::FILE* out = open_memstream(&buffer, &size);
            try {
                cli::RunBatch(in, out, jobs, std::move(mapped));
                ADD_FAILURE() << change << " bytes, " << jobs << " jobs: no error";
            } catch (const io::ReadError& e) {
                EXPECT_EQ(std::string(e.what()),
                          change < 0 ? "it was cut short while being read"
                                     : "it grew while being read: what was added is not read");
            }
            std::fclose(out);
            EXPECT_EQ(std::string_view(buffer, size).find('\0'), std::string_view::npos)
                << change << " bytes, " << jobs << " jobs: rows of the zeros past the cut";
            std::free(buffer);
            std::fclose(in);
        }
    }
}

// The values a sweep makes from indices are those Decimal steps to, text for text, and
// their count is where stepping stops.
TEST(SweepValues, MadeFromIndicesAreTheDecimalTexts) {
    std::mt19937 random(9);
    const std::vector<std::string> texts{
        "3",   "8",   "0.05",  "-0.5", "0",     "1e-3",  "3e-3", "0.3",   "0.1",   "-0.1",
        "100", "1e5", "2.5e4", "7",    "-12.5", "0.001", "1e20", "1e-25", "5e-26", "123.456"};
    int integers = 0;
    for (int i = 0; i < 3000; ++i) {
        const auto from = cli::Decimal::Parse(texts[random() % texts.size()]);
        const auto to = cli::Decimal::Parse(texts[random() % texts.size()]);
        const auto step = cli::Decimal::Parse(texts[random() % texts.size()]);
        if (step->IsZero()) continue;
        const auto span = to->Minus(*from);
        if (!span->IsZero() && span->IsNegative() != step->IsNegative()) continue;
        if (!span->IsZero() && span->Log10() - step->Log10() > 5) continue;  // few values
        const cli::Sweep sweep{calc::InputBox::Vce, *from, *to, *step};
        cli::SweepValues stepped(sweep);
        std::vector<std::string> expected;
        for (std::string text; stepped.Next(text);) expected.push_back(text);
        const cli::SweepValues made(sweep);
        if (!made.count()) continue;
        ++integers;
        ASSERT_EQ(*made.count(), expected.size())
            << from->Text() << ":" << to->Text() << ":" << step->Text();
        for (std::size_t v = 0; v < expected.size(); ++v) {
            char text[cli::SweepValues::kTextRoom];
            ASSERT_EQ(std::string(text, made.Text(v, text)), expected[v]) << v;
        }
    }
    EXPECT_GT(integers, 500);
}

Written Sweep(const std::string& range, const std::optional<cli::Series>& series, unsigned jobs,
              std::optional<calc::Unknown> solve = std::nullopt) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    const cli::Sweep sweep = cli::ParseSweep(range);
    calc::DesignTexts base;
    base[calc::InputBox::beta] = " 70";  // a text the output quotes
    Written written;
    written.summary = solve
                          ? cli::RunSolveSweep(*solve, std::nullopt, sweep, series, base, out, jobs)
                          : cli::RunSweep(sweep, series, base, out, jobs);
    std::fclose(out);
    written.text.assign(buffer, size);
    std::free(buffer);
    return written;
}

// Over many pieces, with a series and with failing points, as a solve sweep too.
TEST(SweepJobs, WriteWhatOneThreadWrites) {
    const std::optional<cli::Series> cells = cli::ParseSeries("cell=270,0,1e999,200");
    const std::optional<cli::Series> mounting = cli::ParseSeries("mounting=svia,flipchip");
    for (const auto& [range, series] :
         std::vector<std::pair<std::string, std::optional<cli::Series>>>{
             {"Vce=-1:30:0.001", cells},
             {"Re=1e-30:1e-25:1e-30", std::nullopt},
             {"N=1:20000:1", mounting}}) {
        const Written one = Sweep(range, series, 1);
        for (unsigned jobs : {2u, 7u}) {
            const Written many = Sweep(range, series, jobs);
            EXPECT_TRUE(many.text == one.text) << range << ", " << jobs << " jobs";
            EXPECT_EQ(many.summary.rows, one.summary.rows);
            EXPECT_EQ(many.summary.failed, one.summary.failed);
            EXPECT_EQ(many.summary.first_failed_line, one.summary.first_failed_line);
        }
    }
    const Written one = Sweep("Vce=1:9:0.0005", cells, 1, calc::Unknown::Re);
    EXPECT_GT(one.summary.failed, 0u);
    EXPECT_TRUE(Sweep("Vce=1:9:0.0005", cells, 5, calc::Unknown::Re).text == one.text);
}

// A signal that comes while a thread other than the one it reaches waits for input, or
// before the wait begins, ends the read at once: the reader polls the interrupt's
// descriptor beside its input. Run in a child process, since the interrupt stays caught.
using InterruptDeathTest = testing::Test;

TEST(InterruptDeathTest, EndsAWaitForInputOnAnyThread) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (const bool before : {false, true}) {
        EXPECT_EXIT(
            {
                ::alarm(60);  // a read that never ends fails the test instead of hanging it
                io::CatchInterrupts();
                int ends[2];
                if (::pipe(ends) != 0) std::_Exit(3);
                // A header and half a row, then nothing: the reader waits for the rest.
                if (::write(ends[1], "N,Vce\n24,", 10) != 10) std::_Exit(3);
                std::FILE* in = ::fdopen(ends[0], "rb");
                if (before) std::raise(SIGTERM);
                // The reading thread blocks the signals, as the threads of --jobs do, so
                // that the signal reaches this one.
                sigset_t blocked;
                sigemptyset(&blocked);
                sigaddset(&blocked, SIGINT);
                sigaddset(&blocked, SIGTERM);
                pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
                std::size_t records = 0;
                std::thread reader([&] {
                    io::CsvReader csv(in);
                    io::CsvRecord record;
                    while (csv.Next(record)) ++records;
                });
                pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
                if (!before) {
                    ::usleep(20000);  // most likely waiting by now; either way it must end
                    std::raise(SIGINT);
                }
                reader.join();
                // The header, then the half row as the interrupted input's last record.
                std::_Exit(io::Interrupted() != 0 && records <= 2 ? 0 : 4);
            },
            testing::ExitedWithCode(0), "")
            << (before ? "signal before the read" : "signal during the read");
    }
}

}  // namespace
