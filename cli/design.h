// SPDX-License-Identifier: GPL-3.0-or-later
// One design from the command line: its result, its explanation step by step, or both as
// JSON.
#pragma once

#include "calc/evaluate.h"
#include "cli/outcome.h"

namespace cli {

enum class Detail { kResult, kExplain, kJson };

// The result text as the result box would show it; with kExplain one "name value" line
// per input and intermediate after it (on a failure, those computed before it and a line
// naming the failing step); with kJson one JSON object instead. A run-time error is
// reported on stderr with status 1 whatever the detail, and an input no real design has
// gets a warning line on stderr.
Outcome DescribeDesign(const calc::DesignTexts& design, Detail detail);

// Warning lines for the inputs a real design cannot have, of those converted.
std::string Warnings(const calc::Evaluation& e);

}  // namespace cli
