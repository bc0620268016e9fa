// SPDX-License-Identifier: GPL-3.0-or-later
// Round steps between the ticks of an axis or a colour scale.
#pragma once

#include <cmath>

namespace plot {

// A round step for about six ticks over `span`: 1, 2 or 5 times a power of ten.
inline double RoundStep(double span) {
    const double raw = span / 6;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10 * power;
}

}  // namespace plot
