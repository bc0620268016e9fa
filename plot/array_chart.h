// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of an array's states: each cell's current against the total (on Qt Charts),
// and the map of the cells (array_map.h).
#pragma once

#include <QChart>
#include <memory>

#include "plot/array_map.h"
#include "plot/plot_data.h"

namespace plot {

// One line per cell, coloured by its rise at the last row; the hottest and the coolest cell
// in the legend, beside the equal share every cell would carry alone. Where the file has
// them, the totals above the runaway limit are shaded as states of current drive only, and
// the title says where the branch was followed past the collapse or cut short.
std::unique_ptr<QChart> BuildCurrentsChart(const ArrayStates& states);

}  // namespace plot
