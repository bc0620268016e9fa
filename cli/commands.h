// What r2mel-cli does besides the batch: one design, its explanation, and the solver.
#pragma once

#include <optional>
#include <string>

#include "calc/boundary.h"
#include "cli/text_form.h"

namespace cli {

// The result text, as the result box would show it, then with `explain` one "name value"
// line per input and intermediate. Raises the action's run-time errors.
std::string DescribeDesign(const TextForm& form, bool explain);

// The value of `unknown` that puts the design on the edge of stability, or at a limit of
// `at_mA`, as its value on one line and a sentence on the next. nullopt (with the reason in
// `why`) when no finite value exists. Raises the run-time errors of converting the inputs.
std::optional<std::string> SolveDesign(const TextForm& form, calc::Unknown unknown,
                                       std::optional<double> at_mA, std::string& why);

}  // namespace cli
