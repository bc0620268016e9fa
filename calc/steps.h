// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of one evaluation and the values they yield, in one table: the evaluation runs
// them in this order, and --explain, the JSON, the Python module and every error record
// take their names from here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "calc/inputs.h"
#include "calc/stability.h"
#include "runtime/errors.h"

namespace calc {

// The steps of an evaluation, in the order they run: each conversion, then each model step
// as soon as the inputs it needs are known.
enum class Step : std::uint8_t {
    kConvertN,
    kConvertCell,
    kThermalResistance,  // model steps 1-3: cell, N
    kMounting,           // model step 4
    kConvertRb,
    kConvertBeta,
    kConvertRe,
    kEffectiveResistance,  // model step 5: Rb, beta, Re
    kConvertVce,
    kNumerator,    // model step 6: N
    kDenominator,  // model step 7: Vce, with the thermal and effective resistances
    kQuotient,     // model step 8
    kDone,
};

// What the steps fill in as they run: everything before `reached`.
struct StepRecord {
    StabilityInputs inputs;
    StabilityTrace trace;
    Step reached = Step::kConvertN;
};

// One evaluation as far as it got. On a failure `reached` is the step that raised `error`;
// otherwise it is kDone.
struct Evaluation : StepRecord {
    std::optional<runtime::RuntimeError> error;

    bool ok() const { return !error; }
    double imax() const { return trace.limit.imax; }
};

struct StepInfo {
    Step step;
    std::string_view name;                   // for explanations and errors ("thermal resistance")
    std::optional<InputBox> converts;        // the input a conversion step reads
    std::span<const std::string_view> uses;  // the values a model step works from
};

// By Step, kDone included.
std::span<const StepInfo> Steps();
const StepInfo& Info(Step step);
inline std::string_view StepName(Step step) { return Info(step).name; }
// The step that converts `box`.
Step ConversionStep(InputBox box);

enum class QuantityKind : std::uint8_t {
    kInput,         // a converted input
    kMounting,      // the mounting, a name rather than a number
    kIntermediate,  // a value a model step computes
    kResult,        // Imax
};

// A value of the evaluation as --explain, JSON and Python call it.
struct Quantity {
    std::string_view name;  // "Rth"
    QuantityKind kind;
    Step step;         // the step that yields it
    bool known_early;  // known once its step has begun, so even when that step fails
    double (*value)(const Evaluation&);

    bool KnownAt(Step reached) const { return known_early ? reached >= step : reached > step; }
};

// In the order the evaluation computes them: N, cell, coupling, mounting, Rth, Rb, beta,
// Re, Reff, Vce, num, den, Imax.
std::span<const Quantity> Quantities();
// The quantity named `name` exactly, or nullptr.
const Quantity* QuantityNamed(std::string_view name);

}  // namespace calc
