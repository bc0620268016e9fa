// SPDX-License-Identifier: GPL-3.0-or-later
// --array with --sweep (and --series): a layout's limits over one of its inputs, a family of
// curves over a second, one CSV row per point.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "calc/evaluate.h"
#include "cli/array_command.h"
#include "cli/outcome.h"

namespace cli {

// Each point's design from the options with the swept (and series) input's text, analysed;
// a design a point cannot have is that row's error. The columns: the swept input, the
// series input, runaway_mA, collapse_mA, junction_mA, limit_mA, limited_by, cells (the
// collapse's), error; an empty field where a point has none of it.
Outcome ArraySweepCommand(const ArrayOptions& options, const calc::DesignTexts& design,
                          std::string_view sweep, const std::optional<std::string>& series);

}  // namespace cli
