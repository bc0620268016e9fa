#include "calc/boundary.h"

#include <cmath>

namespace calc {

namespace {

// Solves den = (R_th * phi) * Vce - (Re + Rb / (beta + 1)) = target_den for the unknown.
std::optional<double> SolveDenominator(const StabilityInputs& in, double thermal_resistance,
                                       Unknown unknown, double target_den) {
    const double den_per_volt = thermal_resistance * kTemperatureCoefficient;
    const double gain_plus_one = in.beta + 1;
    // The model fails at step 5 whatever the unknown's value.
    if (gain_plus_one == 0) return std::nullopt;
    double value = NAN;
    switch (unknown) {
        case Unknown::Re:
            value = den_per_volt * in.Vce - in.Rb / gain_plus_one - target_den;
            break;
        case Unknown::Rb:
            value = (den_per_volt * in.Vce - in.Re - target_den) * gain_plus_one;
            break;
        case Unknown::Vce:
            value = (target_den + (in.Re + in.Rb / gain_plus_one)) / den_per_volt;
            break;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

double MountedThermalResistance(const StabilityInputs& in) {
    return ApplyMounting(ThermalResistance(in.cell, in.N), in.svia);
}

}  // namespace

std::optional<double> StabilityBoundary(const StabilityInputs& in, Unknown unknown) {
    const double rth = MountedThermalResistance(in);
    // Stability means a negative Imax: with cells, a negative denominator. More Rb lowers
    // the denominator only through a positive beta + 1, and less Vce only with a positive
    // thermal resistance.
    if (!(in.N > 0)) return std::nullopt;
    if (unknown == Unknown::Rb && !(in.beta + 1 > 0)) return std::nullopt;
    if (unknown == Unknown::Vce && !(rth > 0)) return std::nullopt;
    return SolveDenominator(in, rth, unknown, 0);
}

std::optional<double> ValueForLimit(const StabilityInputs& in, Unknown unknown, double target_mA) {
    const double rth = MountedThermalResistance(in);
    const double num = Numerator(in.N);
    if (num == 0 || target_mA == 0) return std::nullopt;
    return SolveDenominator(in, rth, unknown, num / target_mA);
}

}  // namespace calc
