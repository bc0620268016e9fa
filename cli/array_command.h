// SPDX-License-Identifier: GPL-3.0-or-later
// --array: the analysis of a real layout, beside the calculator's one formula: the thermal
// matrix from the geometry, the runaway and collapse limits, the cells that hog, and with
// --at how hot each cell runs.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "calc/array_inputs.h"
#include "calc/array_solve.h"
#include "calc/evaluate.h"
#include "cli/outcome.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace cli {

struct ArrayOptions {
    // The layout's texts as given (the electrical ones and --at are the calculator's options).
    calc::array::ArrayTexts texts;
    std::optional<std::string> spice;  // where to write the array's ngspice netlist
    std::optional<std::string> zth;    // where to write the layout's Z(t) as CSV
    int states = 0;                    // totals along the even branch to write as CSV
    bool follow = false;               // --states past the collapse, as the first cell hogs
    // A choice given as an empty text, which the table reads as not given: refused instead.
    std::optional<calc::array::ArrayInput> empty_choice;
    // Each layout input given on the command line (its text may be its default's).
    std::array<bool, calc::array::kArrayInputCount> given{};
};

// A usage error for a choice given as an empty text.
void RefuseEmptyChoice(const ArrayOptions& options);

// The array mode's options, one for each layout input of the inputs table; returns --array's,
// which the others need.
CLI::Option* AddArrayOptions(CLI::App& app, ArrayOptions& options);

// Reads the design from the layout's texts and the design's V_CE, beta, Re and Rb as the
// window reads its boxes (a usage error for a text not written as its input is, or a value
// no array has; the run-time error for a box's text), analyses it and prints the report;
// with `at_text` the cells at that total current; with `json` one JSON object, the matrix
// included, or the error object; with `explain` the calculator's equivalent as well.
Outcome ArrayCommand(const ArrayOptions& options, const calc::DesignTexts& design,
                     std::optional<std::string_view> at_text, bool json, bool explain = false);

// --solve with --array: the value of `unknown` that puts the design's limit at --at, put
// back and checked; on stdout the value and a sentence, or with `json` one object with the
// analysis at the value. No value: the sentence on stderr, exit 1.
Outcome ArraySolveCommand(const ArrayOptions& options, const calc::DesignTexts& design,
                          calc::array::ArrayUnknown unknown, std::string_view at_text, bool json);

}  // namespace cli
