// SPDX-License-Identifier: GPL-3.0-or-later
// Many designs at once: a CSV of inputs in, a CSV of results out, one row for each row.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calc/evaluate.h"
#include "io/csv.h"
#include "runtime/conversion.h"

namespace cli {

// runtime::TryShortTextToDouble in one pass for the texts a batch mostly holds, digits with
// at most one point: the same value by the same division. Any other text is its own.
inline bool TryPlainNumber(std::string_view text, double& value) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                              1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                              1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    const std::size_t size = text.size();
    if (size == 0 || size > 19) return runtime::TryShortTextToDouble(text, value);
    std::uint64_t significand = 0;
    std::size_t point = size;  // none yet
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        if (digit < 10) {
            significand = significand * 10 + digit;
        } else if (text[i] == '.' && point == size) {
            point = i;
        } else {
            return runtime::TryShortTextToDouble(text, value);
        }
    }
    if (size == 1 && point == 0) return runtime::TryShortTextToDouble(text, value);  // "."
    if (significand > (std::uint64_t{1} << 53)) return runtime::TryShortTextToDouble(text, value);
    value = static_cast<double>(significand) / kPowersOfTen[point == size ? 0 : size - point - 1];
    return true;
}

// How a batch went, for the line on stderr.
struct BatchSummary {
    std::size_t rows = 0;
    std::size_t failed = 0;
    std::size_t first_failed_line = 0;  // where the first failed row came from
    int interrupted_by = 0;             // the signal that stopped the run, or 0

    // Adds the rows that came after these.
    void Add(const BatchSummary& later);
};

// "2 of 7 rows failed; the first on line 4", or empty when none failed.
std::string SummaryText(const BatchSummary& summary);

// The result columns of one design, as a batch writes them after its inputs: Imax_mA (the
// model's Imax, in shortest round-trip form), result (the result box's text) and error. On
// success error is empty; on failure the first two are empty and error holds the run-time
// error's number and description, with the column and its text for a conversion ("13 Type
// mismatch: beta \"7O\""). Appends them and the line feed, and counts a failure in `summary`.
void WriteOutcome(const calc::DesignTexts& design, std::size_t line, io::OutputBuffer& out,
                  BatchSummary& summary);
// The same for a row that failed with `error` before it was evaluated.
void WriteFailure(std::string_view error, std::size_t line, io::OutputBuffer& out,
                  BatchSummary& summary);
// The same for a design that evaluated to `imax`.
void WriteImax(double imax, io::OutputBuffer& out);
// The same for inputs converted from their texts by runtime::TryShortTextToDouble, where the
// model goes through; false, with nothing written, where a step fails (WriteOutcome of the
// texts then says how).
bool WriteIfThrough(const calc::InputMap<double>& values, calc::Mounting mounting,
                    io::OutputBuffer& out);

// The rows of a batch under one header: read-only once made, so that the threads of a
// batch share it. Lines end in LF.
class BatchRows {
public:
    // Columns name the inputs (cell, N, Rb, beta, Re, Vce, mounting, in any case), each at
    // most once, in any order. Imax_mA, result and error, as a batch writes them, are
    // accepted and recomputed, so that its output can be read back. Throws UsageError for
    // any other name.
    explicit BatchRows(std::span<const std::string_view> columns);

    // The output's header: the input columns under their canonical names, then the result
    // columns.
    void WriteHeader(io::OutputBuffer& out) const;

    // Evaluates one row, the inputs no column gives at their defaults, and appends its
    // result row: the input columns as given, then the result columns. A row with the wrong
    // number of fields or a bad mounting is an error row like one with a run-time error.
    // `line` is where the row came from; `plain_line`, when given, is the record's line as
    // io::CsvRecord gives it, and `blanks` whether it holds a blank.
    void WriteRow(std::span<const std::string_view> fields, std::size_t line,
                  std::string_view plain_line, bool blanks, io::OutputBuffer& out,
                  BatchSummary& summary) const;
    // The same with `base` supplying the inputs no column gives.
    void WriteRow(std::span<const std::string_view> fields, std::size_t line,
                  const calc::DesignTexts& base, io::OutputBuffer& out,
                  BatchSummary& summary) const;
    // An error row for a record that could not be read.
    void WriteUnreadable(std::string_view why, std::size_t line, io::OutputBuffer& out,
                         BatchSummary& summary) const;

private:
    // Echoes the fields; false, with the error row written, for a row of the wrong length.
    bool WriteInputs(std::span<const std::string_view> fields, std::size_t line,
                     std::string_view plain_line, bool blanks, io::OutputBuffer& out,
                     BatchSummary& summary) const;

    // Where each column goes: an input, the mounting, or nowhere (a result column).
    enum class Target : std::uint8_t { kInput, kMounting, kResult };
    struct Column {
        Target target;
        calc::InputBox box;
    };
    std::vector<Column> columns_;
    bool has_result_columns_ = false;
    std::string header_;
    calc::InputMap<double> defaults_;  // the default texts converted
};

// A batch written to a file as it goes, in blocks of about a megabyte.
class BatchWriter {
public:
    // As BatchRows; writes the header.
    BatchWriter(std::span<const std::string_view> columns, std::FILE* out);
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // As BatchRows::WriteRow, flushing once there is much to write.
    void WriteRow(std::span<const std::string_view> fields, std::size_t line,
                  std::string_view plain_line = {}, bool blanks = true);
    void WriteRow(std::span<const std::string_view> fields, std::size_t line,
                  const calc::DesignTexts& base);
    void WriteUnreadable(std::string_view why, std::size_t line);

    const BatchSummary& summary() const { return summary_; }
    // Writes the rows so far, whole even when a signal comes. Throws std::runtime_error when
    // the output cannot be written.
    void Flush();

private:
    void FlushIfFull();

    BatchRows rows_;
    std::FILE* out_;
    io::OutputBuffer buffer_;
    BatchSummary summary_;
};

// Reads a CSV from `in`: a header naming the columns, then one design per record (blank
// lines skipped), until the end or an interrupt. With `jobs` above 1, runs of records are
// read and evaluated on that many threads and written in the input's order: the output is
// the same byte for byte. `mapped`, when given, is `in` mapped (io::MappedFile::Map), read
// instead. Throws UsageError for a missing or bad header, io::ReadError when the input cannot
// be read.
BatchSummary RunBatch(std::FILE* in, std::FILE* out, unsigned jobs = 1,
                      std::unique_ptr<io::MappedFile> mapped = nullptr);

// Writes all of `text` to `out`, going on where a signal interrupted the write. Throws
// std::runtime_error when it cannot.
void WriteAll(std::FILE* out, std::string_view text);

}  // namespace cli
