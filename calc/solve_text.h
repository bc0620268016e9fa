// SPDX-License-Identifier: GPL-3.0-or-later
// The solver's answers in words: the sentence r2mel-cli prints and Python returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calc/solve.h"

namespace calc {

// What the value does, or why there is none ("Re of at least 0.69... Ω per cell keeps the
// array stable at any current."). Empty for kError, whose error record says it instead.
std::string SolutionSentence(const Solution& solution, Unknown unknown,
                             std::optional<double> at_mA);

// The one rule for an input that a mode sets itself (a solve, a sweep): giving it as well is
// a mistake. `by` names the mode and `input` the input as the front end spells them
// ("--solve", "--re"; "solve", "Re").
std::string GivenAsWellMessage(std::string_view by, std::string_view input);

}  // namespace calc
