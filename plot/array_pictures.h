// SPDX-License-Identifier: GPL-3.0-or-later
// The array's pictures from an analysis in memory, for the layout window: the states along
// the branch it solved, as r2mel-plot reads them from the CSV, and the layout's geometry for
// a map drawn to scale.
#pragma once

#include <span>

#include "calc/array_layout.h"
#include "calc/electrothermal.h"
#include "io/array_states.h"
#include "plot/array_map.h"
#include "plot/plot_data.h"

namespace plot {

// The states of converged points along a branch of a `layout`, as ReadArrayStates gives
// them from the CSV of the same points (currents in mA, rises in K), with the limits and
// whether the branch is whole as `facts` have them.
ArrayStates StatesOf(const calc::array::Layout& layout,
                     std::span<const calc::array::OperatingPoint> branch,
                     const io::BranchFacts& facts);

// What PaintMap draws to scale of a layout.
MapGeometry GeometryOf(const calc::array::Layout& layout);

}  // namespace plot
