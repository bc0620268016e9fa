// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/stability.h"

#include "runtime/arithmetic.h"

namespace calc {

double CellTemperatureRise(const StabilityInputs& in, const StabilityTrace& t) {
    using runtime::Multiply;
    const double numerator = Multiply(Multiply(t.thermal_resistance, in.Vce), t.limit.imax);
    // Dividing by 1000 * N gives amperes per cell: 200 mA over 10 cells is 0.02 A each.
    return runtime::Divide(numerator, Multiply(1000, in.N));
}

}  // namespace calc
