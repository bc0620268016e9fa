// Many designs at once: a CSV of inputs in, a CSV of results out.
#pragma once

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/text_form.h"

namespace cli {

// The inputs in the order a designer reads them: the window's rows, left to right.
inline constexpr std::array kColumnOrder{calc::InputBox::cell, calc::InputBox::N,
                                         calc::InputBox::Rb,   calc::InputBox::beta,
                                         calc::InputBox::Re,   calc::InputBox::Vce};

// Writes the result CSV: the input columns as given, then Imax_mA (the model's Imax, in
// shortest round-trip form), result (the result box's text) and error ("13 Type mismatch"),
// the last empty on success and the first two empty on error. Lines end in LF; a field is
// quoted when it holds a comma, a quote, a line break or leading or trailing blanks.
class BatchWriter {
public:
    // Columns name the inputs: cell, N, Rb, beta, Re, Vce and mounting, each at most once,
    // in any order. Throws UsageError for any other.
    BatchWriter(std::vector<std::string> columns, std::FILE* out);
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Evaluates one row on top of `base` (which supplies the columns left out) and writes
    // its result row. A row with the wrong number of fields or a bad mounting becomes an
    // error row like a run-time error does. Returns false for an error row.
    bool WriteRow(std::span<const std::string> fields, const TextForm& base = {});

    bool any_failed() const { return any_failed_; }
    void Flush();

private:
    // Where a column goes: an input box, or -1 for the mounting.
    std::vector<int> targets_;
    std::FILE* out_;
    std::string buffer_;
    bool any_failed_ = false;
};

// Reads RFC 4180 CSV from `in`: a header naming the columns, then one design per record.
// Blank lines are skipped. Returns false when any row failed. Throws UsageError for a
// missing or bad header.
bool RunBatch(std::FILE* in, std::FILE* out);

// A sweep over one input: FROM + i * STEP for i = 0, 1, ... up to TO (a last value within
// rounding of TO is TO itself).
struct Sweep {
    calc::InputBox box;
    std::vector<double> values;
};
// Parses "NAME=FROM:TO:STEP"; throws UsageError for a malformed one.
Sweep ParseSweep(std::string_view text);

// Writes the batch CSV, all seven input columns, for each value of the sweep; the other
// inputs come from `base`.
bool RunSweep(const Sweep& sweep, const TextForm& base, std::FILE* out);

}  // namespace cli
