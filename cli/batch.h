// SPDX-License-Identifier: GPL-3.0-or-later
// Many designs at once: a CSV of inputs in, a CSV of results out, one row for each row.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calc/evaluate.h"
#include "io/csv.h"

namespace cli {

// How a batch went, for the line on stderr.
struct BatchSummary {
    std::size_t rows = 0;
    std::size_t failed = 0;
    std::size_t first_failed_line = 0;  // where the first failed row came from
    int interrupted_by = 0;             // the signal that stopped the run, or 0
};

// "2 of 7 rows failed; the first on line 4", or empty when none failed.
std::string SummaryText(const BatchSummary& summary);

// Writes the result CSV: the input columns as given (under their canonical names), then
// Imax_mA (the model's Imax, in shortest round-trip form), result (the result box's text)
// and error. On success error is empty; on failure the first two are empty and error holds
// the run-time error's number and description, with the column and its text for a
// conversion ("13 Type mismatch: beta \"7O\""), or a sentence for a row that is not a
// design. Lines end in LF.
class BatchWriter {
public:
    // Columns name the inputs (cell, N, Rb, beta, Re, Vce, mounting, in any case), each at
    // most once, in any order. Imax_mA, result and error, as this writer writes them, are
    // accepted and recomputed, so that its output can be read back. Throws UsageError for
    // any other name.
    BatchWriter(std::span<const std::string_view> columns, std::FILE* out);
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Evaluates one row on top of `base` (which supplies the inputs no column gives) and
    // writes its result row. A row with the wrong number of fields or a bad mounting is an
    // error row like one with a run-time error. `line` is where the row came from.
    // `plain_line`, when given, is the record's line as CsvRecord gives it.
    void WriteRow(std::span<const std::string_view> fields, std::size_t line,
                  const calc::DesignTexts& base = {}, std::string_view plain_line = {});
    // An error row for a record that could not be read.
    void WriteUnreadable(std::string_view why, std::size_t line);

    const BatchSummary& summary() const { return summary_; }
    // Writes the rows so far, whole even when a signal comes. Throws std::runtime_error when
    // the output cannot be written.
    void Flush();

private:
    void Failed(std::string_view error, std::size_t line);

    // Where each column goes: an input, the mounting, or nowhere (a result column).
    enum class Target : std::uint8_t { kInput, kMounting, kResult };
    struct Column {
        Target target;
        calc::InputBox box;
    };
    std::vector<Column> columns_;
    bool has_result_columns_ = false;
    std::FILE* out_;
    io::OutputBuffer buffer_;
    BatchSummary summary_;
};

// Reads a CSV from `in`: a header naming the columns, then one design per record (blank
// lines skipped), until the end or an interrupt. Throws UsageError for a missing or bad
// header, io::ReadError when the input cannot be read.
BatchSummary RunBatch(std::FILE* in, std::FILE* out);

// Writes all of `text` to `out`, going on where a signal interrupted the write. Throws
// std::runtime_error when it cannot.
void WriteAll(std::FILE* out, std::string_view text);

}  // namespace cli
