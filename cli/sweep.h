// SPDX-License-Identifier: GPL-3.0-or-later
// A sweep over one input: the batch CSV for FROM, FROM + STEP, ... up to TO.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/evaluate.h"
#include "calc/solve.h"
#include "cli/batch.h"
#include "cli/decimal.h"

namespace cli {

// FROM + i * STEP for i = 0, 1, ... up to TO, in exact decimal: each value is a text as the
// user would have typed it ("5.05"), given to the model as its box's text.
struct Sweep {
    calc::InputBox box;
    Decimal from;
    Decimal to;
    Decimal step;
};

// Parses "NAME=FROM:TO:STEP", NAME an input's field name in any case; throws UsageError
// for a malformed one.
Sweep ParseSweep(std::string_view text);

// A second input for a family of curves, or the mounting: one sweep for each of its texts.
struct Series {
    std::optional<calc::InputBox> box;  // none: the mounting
    std::vector<std::string> texts;     // each given to the model as its box's text, or
                                        // a mounting's name as written in CSV files
    bool mounting() const { return !box; }
};

// Parses "NAME=V1,V2,..." (NAME "mounting" for curves of both mountings); throws UsageError
// for a malformed one.
Series ParseSeries(std::string_view text);

// The texts of a sweep's values, FROM + i * STEP up to TO, as Decimal gives them. Where the
// three are whole multiples of one power of ten within 64 bits (3:8:0.05 is 300:800:5 times
// 10^-2, as nearly every sweep is), each value is made at once from its index in integers;
// otherwise one after the other in Decimal.
class SweepValues {
public:
    explicit SweepValues(const Sweep& sweep);

    // The number of values, known before they are made in integers; nullopt otherwise.
    std::optional<std::size_t> count() const;
    // With count(): value `i`'s text written at `out`, which has room for kTextRoom; returns
    // its end.
    static constexpr std::size_t kTextRoom = 48;
    char* Text(std::size_t i, char* out) const;
    // Without: the next value's text, in order from the first; false after the last.
    bool Next(std::string& text);

private:
    struct Integers {
        std::int64_t from;
        std::int64_t step;
        std::int64_t exponent;  // of ten, for all three
        std::size_t count;
    };
    std::optional<Integers> integers_;
    const Sweep& sweep_;
    std::optional<Decimal> next_;
};

// Writes the batch CSV in the sweep layout (io/layout.h), for each value of the sweep (series
// by series when there is one), each value given to the model as the text of its box; the
// other inputs come from `base`. With `jobs` above 1, runs of points are evaluated on that
// many threads and written in order: the output is the same byte for byte.
BatchSummary RunSweep(const Sweep& sweep, const std::optional<Series>& series,
                      const calc::DesignTexts& base, std::FILE* out, unsigned jobs = 1);

// The solver along a sweep: for each value of the sweep (series by series) the value of
// `unknown` that keeps the array stable, or with `at_mA` puts its limit there, checked as
// --solve checks it, in the solve sweep layout (io/layout.h): the unknown is empty when there
// is no value, status is calc::StatusName. A point fails where a single --solve fails: its
// error column holds the run-time error, or the sentence that says why there is no answer
// or why it is not physical. `jobs` as for RunSweep.
BatchSummary RunSolveSweep(calc::Unknown unknown, std::optional<double> at_mA, const Sweep& sweep,
                           const std::optional<Series>& series, const calc::DesignTexts& base,
                           std::FILE* out, unsigned jobs = 1);

}  // namespace cli
