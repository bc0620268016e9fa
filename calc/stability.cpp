// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/stability.h"

#include "runtime/arithmetic.h"

namespace calc {

namespace {

constexpr double kSpecificThermalResistance = 107460;  // degC/W * um^2
constexpr double kFlipChipFactor = 0.6;
constexpr double kIdealityFactor = 1.15;
constexpr double kThermalVoltage_mV = 25.8;

}  // namespace

double CouplingFactor(double N) {
    double k = 1;
    if (runtime::Equal(N, 2)) k = 1.1;
    if (runtime::Equal(N, 3)) k = 1.2;
    if (runtime::Greater(N, 3)) k = 1.25;
    return k;
}

double ThermalResistance(double cell, double N) {
    const double rth = runtime::Divide(kSpecificThermalResistance, cell);
    return runtime::Multiply(rth, CouplingFactor(N));
}

double ApplyMounting(double thermal_resistance, bool svia) {
    return svia ? thermal_resistance : runtime::Multiply(thermal_resistance, kFlipChipFactor);
}

double EffectiveEmitterResistance(double Rb, double beta, double Re) {
    const double gain_plus_one = beta + 1;
    return runtime::CheckFloatingPointFault(Re + Rb / gain_plus_one, gain_plus_one);
}

double Numerator(double N) {
    using runtime::Multiply;
    return Multiply(Multiply(N, kIdealityFactor), kThermalVoltage_mV);
}

double Denominator(double Vce, double thermal_resistance, double effective_resistance) {
    using runtime::Multiply;
    return runtime::Subtract(Multiply(Multiply(thermal_resistance, kTemperatureCoefficient), Vce),
                             effective_resistance);
}

LimitTerms CurrentLimitTerms(double N, double Vce, double thermal_resistance,
                             double effective_resistance) {
    LimitTerms t{};
    t.num = Numerator(N);
    t.den = Denominator(Vce, thermal_resistance, effective_resistance);
    t.imax = runtime::Divide(t.num, t.den);
    return t;
}

double CellTemperatureRise(const StabilityInputs& in, const StabilityTrace& t) {
    using runtime::Multiply;
    const double numerator = Multiply(Multiply(t.thermal_resistance, in.Vce), t.limit.imax);
    return runtime::Divide(numerator, Multiply(1000, in.N));
}

}  // namespace calc
