// Solving the current limit model for one input: how much ballast, or how little voltage,
// keeps the array stable.
#pragma once

#include <optional>

#include "calc/stability.h"

namespace calc {

enum class Unknown { Re, Rb, Vce };

// The value of `unknown` at the edge of stability (den = 0), the other inputs as given.
// Above it (Re, Rb) or below it (Vce) the array is stable at any current. nullopt when no
// finite value keeps the array stable: no cells, Rb with beta + 1 <= 0, or Vce with a
// non-positive thermal resistance.
// Raises the model's run-time errors for the inputs it uses (a zero cell size, say).
std::optional<double> StabilityBoundary(const StabilityInputs& inputs, Unknown unknown);

// The value of `unknown` at which Imax equals target_mA (not zero), the other inputs as given;
// nullopt when no finite value does.
std::optional<double> ValueForLimit(const StabilityInputs& inputs, Unknown unknown,
                                    double target_mA);

}  // namespace calc
