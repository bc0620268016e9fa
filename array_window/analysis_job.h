// SPDX-License-Identifier: GPL-3.0-or-later
// What the layout window's worker runs for one Analyse: the analysis of a design its texts
// gave, and the states along its even branch for the pictures. Plain values in and out, so
// that the window only discards a result it no longer wants.
#pragma once

#include <optional>

#include "array_window/even_states.h"
#include "calc/array_analysis.h"
#include "calc/array_design.h"
#include "io/zth_table.h"

namespace array_window {

struct AnalysisJob {
    std::optional<calc::array::ArrayReport> report;
    std::optional<calc::array::DesignError> error;  // a design whose cells cannot be formed
    EvenStates states;
    // With a pulse: the layout's Z(t) and its own term's duty-cycle family as --zth writes
    // them.
    std::optional<io::ZthTable> zth;
};

AnalysisJob RunAnalysis(const calc::array::ArrayRequest& request);

}  // namespace array_window
