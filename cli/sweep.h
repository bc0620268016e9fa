// A sweep over one input: the batch CSV for FROM, FROM + STEP, ... up to TO.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

#include "calc/evaluate.h"
#include "cli/batch.h"

namespace cli {

// FROM + i * STEP for i = 0, 1, ... up to TO (a last value within rounding of TO is TO
// itself).
struct Sweep {
    calc::InputBox box;
    std::vector<double> values;
};

// Parses "NAME=FROM:TO:STEP", NAME an input's field name in any case; throws UsageError
// for a malformed one.
Sweep ParseSweep(std::string_view text);

// Writes the batch CSV, all seven input columns, for each value of the sweep, each value
// given to the model as the text of its box; the other inputs come from `base`.
BatchSummary RunSweep(const Sweep& sweep, const calc::DesignTexts& base, std::FILE* out);

}  // namespace cli
