// SPDX-License-Identifier: GPL-3.0-or-later
// The feedback's lowest mode at a point: how far it is from its limit and which cells it
// moves, which the margins give and the limit search reports as the unstable mode.
#pragma once

#include "calc/electrothermal.h"

namespace calc::array {

struct Mode {
    double eigenvalue;
    Eigen::VectorXd currents;  // the mode in current, scaled so its largest entry is one
};

// The lowest eigenvalue of the scaled Jacobian over all modes, or over those that keep the
// total, and (when `vector`) its mode.
Mode LowestMode(const Cells& cells, const OperatingPoint& point, bool keep_total,
                bool vector = true);

}  // namespace calc::array
