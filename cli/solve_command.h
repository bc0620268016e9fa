// SPDX-License-Identifier: GPL-3.0-or-later
// --solve: the solver's answer in words, checked before it is printed.
#pragma once

#include <optional>
#include <string_view>

#include "calc/evaluate.h"
#include "calc/solve.h"
#include "cli/outcome.h"

namespace cli {

// The text of --at as a current in mA, converted as a box's text: raises the run-time error
// for a text that is not a number, throws UsageError for one that is not a target current.
double TargetCurrent(std::string_view text);

// Solves `design` for `unknown`, at the edge of stability or, with `at_text`, at that limit
// (converted as a box's text: an empty or bad one is a run-time error). On stdout the value
// on one line and a sentence on the next; when there is no value, the sentence on stderr.
// Status 0 only for an answer that holds. With `json`, one JSON object on stdout instead.
Outcome SolveCommand(const calc::DesignTexts& design, calc::Unknown unknown,
                     std::optional<std::string_view> at_text, bool json);

}  // namespace cli
