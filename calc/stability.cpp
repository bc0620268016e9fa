#include "calc/stability.h"

#include "runtime/arithmetic.h"

namespace calc {

namespace {

constexpr double kSpecificThermalResistance = 107460;  // degC/W * um^2
constexpr double kFlipChipFactor = 0.6;
constexpr double kIdealityFactor = 1.15;
constexpr double kThermalVoltage_mV = 25.8;
constexpr double kTemperatureCoefficient = 0.0013;  // V/degC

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
    runtime::ClearFloatingPointStatus();
    const double gain_plus_one = runtime::Pinned(beta) + 1;
    const double effective = runtime::Pinned(Re + Rb / gain_plus_one);
    runtime::CheckFloatingPointFault();
    return effective;
}

LimitTerms CurrentLimitTerms(double N, double Vce, double thermal_resistance,
                             double effective_resistance) {
    using runtime::Multiply;
    LimitTerms t{};
    t.num = Multiply(Multiply(N, kIdealityFactor), kThermalVoltage_mV);
    t.den = runtime::Subtract(Multiply(Multiply(thermal_resistance, kTemperatureCoefficient), Vce),
                              effective_resistance);
    t.imax = runtime::Divide(t.num, t.den);
    return t;
}

double CurrentLimit(double N, double Vce, double thermal_resistance, double effective_resistance) {
    return CurrentLimitTerms(N, Vce, thermal_resistance, effective_resistance).imax;
}

double ComputeImax(const StabilityInputs& in) {
    const double rth = ApplyMounting(ThermalResistance(in.cell, in.N), in.svia);
    const double reff = EffectiveEmitterResistance(in.Rb, in.beta, in.Re);
    return CurrentLimit(in.N, in.Vce, rth, reff);
}

}  // namespace calc
