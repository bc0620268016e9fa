// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/evaluate.h"

#include <cmath>
#include <limits>

#include "runtime/arithmetic.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace calc {

namespace {

using Fault = std::optional<runtime::ErrorKind>;

// Where the steps take their inputs from: a design's texts, converted as they are needed...
struct FromTexts {
    const DesignTexts& design;
    Fault Value(InputBox box, double& value) const {
        if (runtime::TryShortTextToDouble(design[box], value)) [[likely]]
            return std::nullopt;
        double converted = 0;  // a local, so that nothing of the record leaves the steps
        runtime::ErrorKind kind{};
        const bool converts = runtime::TryTextToDouble(design[box], converted, &kind);
        value = converted;
        return converts ? Fault() : Fault(kind);
    }
    bool Svia() const { return design.mounting == Mounting::SVIA; }
    // The text a failed conversion of `box` quotes.
    std::string Text(InputBox box) const { return std::string(design[box]); }
};

// ...or numbers already converted, which must be finite, as a box's are: an infinity is
// what a box gives as an overflow ("1e999"), NaN what it gives as a type mismatch.
struct FromNumbers {
    const StabilityInputs& inputs;
    Fault Value(InputBox box, double& value) const {
        value = InputValue(inputs, box);
        if (!std::isfinite(value)) [[unlikely]] {
            return std::isnan(value) ? runtime::ErrorKind::kTypeMismatch
                                     : runtime::ErrorKind::kOverflow;
        }
        return std::nullopt;
    }
    bool Svia() const { return inputs.svia; }
    std::string Text(InputBox box) const { return runtime::ShortestText(InputValue(inputs, box)); }
};

// The one sequence of steps, in the order of Step; `unknown` is an input left out (zero in
// the record), or nullptr. The model's steps run on `ops`: runtime::Raising raises the
// failing step's error, runtime::FaultRecorder ends the run with the fault returned, as a
// conversion's always is. Either way `e` holds every step before the failure, and
// `e.reached` is the step that failed.
template <typename Source, typename Ops>
Fault Run(const Source& source, const InputBox* unknown, Ops& ops, StepRecord& e) {
    StabilityInputs& in = e.inputs;
    StabilityTrace& t = e.trace;
    const auto known = [unknown](InputBox box) { return unknown == nullptr || *unknown != box; };
    Fault fault;

    e.reached = Step::kConvertN;
    if ((fault = source.Value(InputBox::N, in.N))) return fault;
    e.reached = Step::kConvertCell;
    if ((fault = source.Value(InputBox::cell, in.cell))) return fault;
    e.reached = Step::kThermalResistance;
    t.coupling = CouplingFactor(in.N);
    t.thermal_resistance = ThermalResistance(in.cell, in.N, ops);
    if (ops.failed()) [[unlikely]]
        return ops.fault();

    e.reached = Step::kMounting;
    in.svia = source.Svia();
    t.thermal_resistance = ApplyMounting(t.thermal_resistance, in.svia, ops);
    if (ops.failed()) [[unlikely]]
        return ops.fault();

    e.reached = Step::kConvertRb;
    if (known(InputBox::Rb) && (fault = source.Value(InputBox::Rb, in.Rb))) return fault;
    e.reached = Step::kConvertBeta;
    if ((fault = source.Value(InputBox::beta, in.beta))) return fault;
    e.reached = Step::kConvertRe;
    if (known(InputBox::Re) && (fault = source.Value(InputBox::Re, in.Re))) return fault;
    e.reached = Step::kEffectiveResistance;
    if (known(InputBox::Rb)) {
        // Without Re (zero here) this is the base resistance term alone, exactly.
        t.effective_resistance = EffectiveEmitterResistance(in.Rb, in.beta, in.Re, ops);
        if (ops.failed()) [[unlikely]]
            return ops.fault();
    }

    e.reached = Step::kConvertVce;
    if (known(InputBox::Vce) && (fault = source.Value(InputBox::Vce, in.Vce))) return fault;
    e.reached = Step::kNumerator;
    t.limit.num = Numerator(in.N, ops);
    if (ops.failed()) [[unlikely]]
        return ops.fault();
    if (unknown != nullptr) return std::nullopt;
    e.reached = Step::kDenominator;
    t.limit.den = Denominator(in.Vce, t.thermal_resistance, t.effective_resistance, ops);
    if (ops.failed()) [[unlikely]]
        return ops.fault();
    e.reached = Step::kQuotient;
    t.limit.imax = ops.Divide(t.limit.num, t.limit.den);
    if (ops.failed()) [[unlikely]]
        return ops.fault();
    e.reached = Step::kDone;
    return std::nullopt;
}

// The run-time error of a fault at the step reached: a conversion's names its box and text.
template <typename Source>
[[gnu::noinline]] runtime::RuntimeError ErrorAt(const Source& source, Step reached,
                                                runtime::ErrorKind kind) {
    runtime::RuntimeError error(kind);
    if (const auto box = Info(reached).converts) {
        error.set_source(
            {std::string(FieldName(*box)), std::string(BoxLabel(*box)), source.Text(*box)});
    }
    return error;
}

}  // namespace

namespace {

// For a StabilityInputs and a const one alike.
template <typename Inputs>
auto& Field(Inputs& inputs, InputBox box) {
    switch (box) {
        case InputBox::N:
            return inputs.N;
        case InputBox::cell:
            return inputs.cell;
        case InputBox::Rb:
            return inputs.Rb;
        case InputBox::beta:
            return inputs.beta;
        case InputBox::Re:
            return inputs.Re;
        case InputBox::Vce:
            return inputs.Vce;
    }
    return inputs.N;
}

}  // namespace

double& InputValue(StabilityInputs& inputs, InputBox box) { return Field(inputs, box); }
double InputValue(const StabilityInputs& inputs, InputBox box) { return Field(inputs, box); }

namespace {

// Runs the steps, the error that ends them recorded rather than raised.
template <typename Source>
Evaluation Recorded(const Source& source, const InputBox* unknown) {
    Evaluation e;
    runtime::FaultRecorder ops;
    if (const Fault fault = Run(source, unknown, ops, e)) [[unlikely]] {
        e.error.emplace(ErrorAt(source, e.reached, *fault));
    }
    return e;
}

}  // namespace

Evaluation Evaluate(const DesignTexts& design) { return Recorded(FromTexts{design}, nullptr); }

Evaluation EvaluateWithout(const DesignTexts& design, InputBox unknown) {
    return Recorded(FromTexts{design}, &unknown);
}

Evaluation EvaluateNumbers(const StabilityInputs& inputs) {
    return Recorded(FromNumbers{inputs}, nullptr);
}

Evaluation EvaluateNumbersWithout(const StabilityInputs& inputs, InputBox unknown) {
    return Recorded(FromNumbers{inputs}, &unknown);
}

double ConvertInput(const DesignTexts& design, InputBox box) {
    double value = 0;
    if (const Fault fault = FromTexts{design}.Value(box, value)) {
        throw ErrorAt(FromTexts{design}, ConversionStep(box), *fault);
    }
    return value;
}

std::optional<double> ImaxWith(StabilityInputs inputs, InputBox box, double value) {
    InputValue(inputs, box) = value;
    double imax = 0;
    if (!TryComputeImax(inputs, imax)) return std::nullopt;
    return imax;
}

bool TryComputeImax(const StabilityInputs& inputs, double& imax) {
    StepRecord e;
    runtime::FaultRecorder ops;
    const bool ok = !Run(FromNumbers{inputs}, nullptr, ops, e);
    imax = e.trace.limit.imax;
    return ok;
}

double ComputeImax(const StabilityInputs& inputs) {
    StepRecord e;
    runtime::Raising ops;
    if (const Fault fault = Run(FromNumbers{inputs}, nullptr, ops, e)) [[unlikely]] {
        throw ErrorAt(FromNumbers{inputs}, e.reached, *fault);  // an input that is not finite
    }
    return e.trace.limit.imax;
}

std::optional<TemperatureRise> CellRise(const Evaluation& e) {
    if (!e.ok() || e.reached != Step::kDone || !runtime::GreaterOrEqual(e.imax(), 0) ||
        e.inputs.N == 0) {
        return std::nullopt;
    }
    try {
        return TemperatureRise{CellTemperatureRise(e.inputs, e.trace), std::nullopt};
    } catch (runtime::RuntimeError& error) {
        return TemperatureRise{std::nullopt, std::move(error)};
    }
}

namespace {

const runtime::NumberPattern kResultPattern("  ####.0");
constexpr std::string_view kSafe = " SAFE";

}  // namespace

double ComparableLimit(double imax) {
    // The result box's own test: " SAFE" below zero.
    return runtime::GreaterOrEqual(imax, 0) ? imax + 0.0 : std::numeric_limits<double>::infinity();
}

std::string ResultText(double imax) {
    return runtime::GreaterOrEqual(imax, 0) ? kResultPattern.Format(imax) : std::string(kSafe);
}

std::string_view ResultText(double imax, ResultTextBuffer& buffer) {
    if (!runtime::GreaterOrEqual(imax, 0)) return kSafe;
    if (const char* end = kResultPattern.FormatShort(imax, buffer.text)) {
        return {buffer.text, static_cast<std::size_t>(end - buffer.text)};
    }
    buffer.long_text = kResultPattern.Format(imax);
    return buffer.long_text;
}

std::string Calculate(const DesignTexts& design) {
    const Evaluation e = Evaluate(design);
    if (!e.ok()) throw *e.error;
    return ResultText(e.imax());
}

}  // namespace calc
