// SPDX-License-Identifier: GPL-3.0-or-later
// The array analysis's report as R2MEL writes it: the lines r2mel-cli prints, and the JSON
// object that --json prints and r2mel.array returns as a dict.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "calc/array_analysis.h"
#include "calc/error_record.h"

namespace io {

// The limits and the state at the target, a line each:
//   cells 24 (4 x 6), own thermal resistance 1074.15 K/W
//   runaway 94.98 mA (voltage drive: the whole array); hottest r2c3 r2c4 r3c3 r3c4, 32.1 K
//   collapse 121.6 mA (current drive, symmetry-breaking: the current goes to r3c3 r3c4, or
//     as well to their mirror images r2c3 r2c4); hottest ...
//   at 50 mA the hottest cells r2c3 r2c4 r3c3 r3c4 (tied) are 16.4 K above the base, ...
// A limit that was not found has no line: it is the report's failure.
std::string ArrayReportText(const calc::array::ArrayReport& report);

// What the calculator would need to describe the array, as `name value` lines: the cell
// size, the coupling the array has, the cells and the calculator's own limit.
std::string ArrayCalculatorText(const calc::array::ArrayReport& report);

// Every input as the design holds it, the cells, the matrix, each limit (status, mA or why,
// kind, pattern, the cells it names, the hottest cells just below it), the state at the
// target, the warnings, and the failure or null; "error" null.
nlohmann::ordered_json ArrayReportJson(const calc::array::ArrayReport& report);

// The object for a design that could not be read: "error" the record, the rest absent.
nlohmann::ordered_json ArrayErrorJson(const calc::ErrorRecord& record);

}  // namespace io
