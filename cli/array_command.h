// SPDX-License-Identifier: GPL-3.0-or-later
// --array: the analysis of a real layout, beside the calculator's one formula: the thermal
// matrix from the geometry, the runaway and collapse limits, the cells that hog, and with
// --at how hot each cell runs.
#pragma once

#include <optional>
#include <string>

#include "calc/evaluate.h"
#include "cli/outcome.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace cli {

struct ArrayOptions {
    std::string array;  // ROWSxCOLUMNS
    std::string pitch = "30x40";
    std::string emitter = "3x20";
    int stripes = 1;
    std::string substrate = "100";      // um
    std::string conductivity = "45.5";  // W/(m K)
    std::string extra_rth = "0";        // K/W per cell
    std::string bump_rth = "0";         // K/W per cell, flip-chip; 0 for none
    std::string alpha = "0";            // k(T) exponent
    std::string base_temp = "300";      // K
    std::string source_r = "0";         // ohm in the base drive
    std::string spread;                 // CELL=FRACTION,...
    std::optional<std::string> spice;   // where to write the array's ngspice netlist
    int states = 0;                     // totals along the even branch to write as CSV
    bool follow = false;                // --states past the collapse, as the first cell hogs
};

// The array mode's options; returns --array's, which the others need.
CLI::Option* AddArrayOptions(CLI::App& app, ArrayOptions& options);

// Reads the layout (a usage error for one no array has) and the design's V_CE, beta, Re and
// Rb as the window reads its boxes, then prints the limits; with `at_text` the cells at
// that total current; with `json` one JSON object with the matrix as well.
Outcome ArrayCommand(const ArrayOptions& options, const calc::DesignTexts& design,
                     std::optional<std::string_view> at_text, bool json);

}  // namespace cli
