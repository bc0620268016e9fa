// SPDX-License-Identifier: GPL-3.0-or-later
// The current limit model: the total collector current (mA) above which an array of N
// identical ballasted HBT cells runs away thermally,
//   Imax = N * n * V_T / (phi * R_th * V_CE - (R_e + R_b / (beta + 1))).
// A negative Imax means the ballast keeps the array stable at any current.
//
// Every step is IEEE double arithmetic in exactly the order written, so results agree to
// the last bit with any other faithful evaluation. Failures are runtime::RuntimeError.
#pragma once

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
// gives Imax, or raises the failing step's error.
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

// The model's steps, so that a caller can run each as soon as its inputs are known.

// Thermal coupling between cells raises the effective thermal resistance of larger arrays.
double CouplingFactor(double N);
// Steps 1-3: per-cell thermal resistance (degC/W) from the cell size, times the coupling.
double ThermalResistance(double cell, double N);
// Step 4: flip-chip mounting lowers the thermal resistance to 60 %.
double ApplyMounting(double thermal_resistance, bool svia);
// Step 5: the emitter resistance plus the base resistance seen through the gain.
double EffectiveEmitterResistance(double Rb, double beta, double Re);
// Step 6: N * n * V_T, in mV.
double Numerator(double N);
// Step 7: (R_th * phi) * V_CE - R_eff, in ohm.
double Denominator(double Vce, double thermal_resistance, double effective_resistance);
// Steps 6-8.
LimitTerms CurrentLimitTerms(double N, double Vce, double thermal_resistance,
                             double effective_resistance);

}  // namespace calc
