// SPDX-License-Identifier: GPL-3.0-or-later
// The current limit model: the total collector current (mA) above which an array of N
// identical ballasted HBT cells runs away thermally,
//   Imax = N * n * V_T / (phi * R_th * V_CE - (R_e + R_b / (beta + 1))).
// A negative Imax means the ballast keeps the array stable at any current.
//
// Every step is IEEE double arithmetic in exactly the order written, so results agree to
// the last bit with any other faithful evaluation. Failures are runtime::RuntimeError.
#pragma once

#include "runtime/arithmetic.h"

namespace calc {

inline constexpr double kTemperatureCoefficient = 0.0013;  // phi, V/degC

struct StabilityInputs {
    double N = 0;      // cells; need not be whole
    double cell = 0;   // um^2 per cell
    bool svia = true;  // "SVIA" mounting; false for "FlipChip"
    double Rb = 0;     // ohm per cell
    double beta = 0;   // current gain
    double Re = 0;     // ohm per cell
    double Vce = 0;    // V
};

// Runs the model's steps in order (the evaluation's own sequence, calc/evaluate.cpp) and
// gives Imax, or raises the failing step's error; an input that is not finite raises the
// error its box would (overflow for an infinity, type mismatch for NaN).
double ComputeImax(const StabilityInputs& inputs);

// Steps 6-8: numerator (mV), denominator (ohm) and their quotient, Imax (mA).
struct LimitTerms {
    double num;
    double den;
    double imax;
};

// Every intermediate of one evaluation (calc::Evaluate), for callers that explain the result.
struct StabilityTrace {
    double coupling = 0;              // k
    double thermal_resistance = 0;    // degC/W per cell, after the mounting factor
    double effective_resistance = 0;  // ohm
    LimitTerms limit{};
};

// Temperature rise (degC) of one cell carrying its share of the total current imax (mA):
// R_th * V_CE * imax / (1000 * N), checked.
double CellTemperatureRise(const StabilityInputs& inputs, const StabilityTrace& trace);

// The model's steps, so that a caller can run each as soon as its inputs are known. Each
// takes the checked arithmetic it runs on: runtime::Raising (the default) raises a step's
// error, runtime::FaultRecorder records it.

namespace detail {
inline constexpr double kSpecificThermalResistance = 107460;  // degC/W * um^2
inline constexpr double kFlipChipFactor = 0.6;
inline constexpr double kIdealityFactor = 1.15;
inline constexpr double kThermalVoltage_mV = 25.8;
}  // namespace detail

// Thermal coupling between cells raises the effective thermal resistance of larger arrays.
inline double CouplingFactor(double N) {
    double k = 1;
    if (runtime::Equal(N, 2)) k = 1.1;
    if (runtime::Equal(N, 3)) k = 1.2;
    if (runtime::Greater(N, 3)) k = 1.25;
    return k;
}

// Steps 1-3: per-cell thermal resistance (degC/W) from the cell size, times the coupling.
template <typename Ops = runtime::Raising>
double ThermalResistance(double cell, double N, Ops&& ops = Ops{}) {
    const double rth = ops.Divide(detail::kSpecificThermalResistance, cell);
    return ops.Multiply(rth, CouplingFactor(N));
}

// Step 4: flip-chip mounting lowers the thermal resistance to 60 %.
template <typename Ops = runtime::Raising>
double ApplyMounting(double thermal_resistance, bool svia, Ops&& ops = Ops{}) {
    return svia ? thermal_resistance : ops.Multiply(thermal_resistance, detail::kFlipChipFactor);
}

// Step 5: the emitter resistance plus the base resistance seen through the gain, in plain
// arithmetic with one check of its result.
template <typename Ops = runtime::Raising>
double EffectiveEmitterResistance(double Rb, double beta, double Re, Ops&& ops = Ops{}) {
    const double gain_plus_one = beta + 1;
    return ops.CheckFloatingPointFault(Re + Rb / gain_plus_one, gain_plus_one);
}

// Step 6: N * n * V_T, in mV.
template <typename Ops = runtime::Raising>
double Numerator(double N, Ops&& ops = Ops{}) {
    return ops.Multiply(ops.Multiply(N, detail::kIdealityFactor), detail::kThermalVoltage_mV);
}

// Step 7: (R_th * phi) * V_CE - R_eff, in ohm.
template <typename Ops = runtime::Raising>
double Denominator(double Vce, double thermal_resistance, double effective_resistance,
                   Ops&& ops = Ops{}) {
    return ops.Subtract(
        ops.Multiply(ops.Multiply(thermal_resistance, kTemperatureCoefficient), Vce),
        effective_resistance);
}

}  // namespace calc
