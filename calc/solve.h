// SPDX-License-Identifier: GPL-3.0-or-later
// Solving the current limit model for one input: how much ballast, or how little voltage,
// keeps the array stable, or puts its limit at a given current. Every answer is put back
// into the model before it is given.
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "calc/evaluate.h"
#include "calc/inputs.h"
#include "calc/stability.h"

namespace calc {

enum class Unknown { Re, Rb, Vce };
inline constexpr std::array kUnknowns{Unknown::Re, Unknown::Rb, Unknown::Vce};

constexpr InputBox BoxOf(Unknown unknown) {
    switch (unknown) {
        case Unknown::Re:
            return InputBox::Re;
        case Unknown::Rb:
            return InputBox::Rb;
        case Unknown::Vce:
            return InputBox::Vce;
    }
    return InputBox::Re;
}

// The solvable input named `name` (a field name, in any case).
std::optional<Unknown> UnknownNamed(std::string_view name);
// Their field names, for help texts and messages: "Re, Rb or Vce".
std::string UnknownList();

enum class SolveStatus {
    // The value holds: fed back into the model it gives the edge (" SAFE" at the value, a
    // limit or an error one double short of it) or the asked limit within a relative 1e-9.
    kHolds,
    // The smallest stabilising Re or Rb is zero or below: the design is stable at any
    // current without that ballast. The value is the bound.
    kStableWithoutBallast,
    // With a limit to reach, the answer is a negative resistance: even without that ballast
    // the limit is above the target.
    kNegativeLimitAboveTarget,
    // With a limit to reach, the answer is a negative resistance: without that ballast the
    // array is already stable at any current, so no real ballast reaches the target.
    kNegativeStableWithoutBallast,
    // The answer is a negative voltage.
    kNegativeVoltage,
    // No value: the array has no cells (N not above zero, or zero with a limit).
    kNoCells,
    // No value: beta + 1 is zero, so the model fails whatever Rb is.
    kGainPlusOneZero,
    // No value: with beta + 1 below zero more Rb lowers the ballast.
    kGainPlusOneNegative,
    // No value: the thermal resistance is not above zero (a cell size below zero), so no
    // voltage heats the array into instability.
    kThermalResistanceNotPositive,
    // No value: the answer lies beyond the finite double range.
    kNoFiniteValue,
    // No value: no double near the answer passes the check (the model's precision is lost
    // there, or it fails at the value).
    kPrecisionLost,
    // No value: a step that does not need the unknown raised a run-time error (in
    // Solution::known).
    kError,
};

// The status's own name ("holds", "stable_without_ballast", ...), for programs.
std::string_view StatusName(SolveStatus status);

struct Solution {
    SolveStatus status = SolveStatus::kNoFiniteValue;
    double value = 0;  // meaningful unless the status says there is no value
    // The evaluation of the steps that do not need the unknown: its error for kError.
    Evaluation known;

    bool holds() const {
        return status == SolveStatus::kHolds || status == SolveStatus::kStableWithoutBallast;
    }
    bool has_value() const { return status <= SolveStatus::kNegativeVoltage; }
};

// The value of `unknown` at the edge of stability (stable above it for Re and Rb, below it
// for Vce), or with `at_mA` (a target current) the value that puts Imax at that current;
// the other inputs as given, the unknown's own value not used. kError with the failing
// step's error when a step that does not need the unknown fails (a zero cell size, say).
Solution SolveInputs(const StabilityInputs& inputs, Unknown unknown,
                     std::optional<double> at_mA = std::nullopt);

// The same from a design's texts: every input but the unknown is converted and used in the
// order of the evaluation (its own text is never read), so a design reports the same error
// here as when it is evaluated.
Solution Solve(const DesignTexts& design, Unknown unknown,
               std::optional<double> at_mA = std::nullopt);

// A limit to solve for is a finite current above zero, in mA.
constexpr bool IsTargetCurrent(double at_mA) {
    return at_mA > 0 && at_mA <= std::numeric_limits<double>::max();
}
inline constexpr std::string_view kTargetCurrentRule = "a current above zero, in mA";
// What the step that converts the text of a target is called in an error record.
inline constexpr std::string_view kConvertTargetStep = "converting at";
// The text of a target current converted as a box's text: raises the run-time error, naming
// "at" and its text, for one that is not a number. The caller checks IsTargetCurrent.
double ConvertTargetCurrent(std::string_view text);

}  // namespace calc
