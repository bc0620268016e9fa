// SPDX-License-Identifier: GPL-3.0-or-later
// The operating point with one cell's current held instead of the total, which the branch
// past the collapse needs where the total turns back.
#pragma once

#include "calc/electrothermal.h"

namespace calc::array {

// Newton on the cells' equations with `cell`'s current held at `cell_A` instead of the total,
// from `start` scaled to it.
OperatingPoint SolveWithCell(const Cells& cells, Eigen::Index cell, double cell_A,
                             const OperatingPoint& start);

}  // namespace calc::array
