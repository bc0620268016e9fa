// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/evaluate.h"

#include "runtime/arithmetic.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace calc {

namespace {

// The slow way, for texts with an exponent, blanks, many digits or an error: where a
// conversion error gets its box.
[[gnu::noinline]] bool ConvertNamingTheBox(const DesignTexts& design, InputBox box, double& value,
                                           Evaluation& e) {
    const std::string_view text = design[box];
    const auto kind = runtime::TryTextToDouble(text, value);
    if (!kind) return true;
    e.error.emplace(*kind);
    e.error->set_source(
        {std::string(FieldName(box)), std::string(BoxLabel(box)), std::string(text)});
    return false;
}

// Where the steps take their inputs from: a design's texts, converted as they are needed
// (false with the error in `e` for a text that is not a number)...
struct FromTexts {
    const DesignTexts& design;
    bool Value(InputBox box, double& value, Evaluation& e) const {
        if (runtime::TryShortTextToDouble(design[box], value)) return true;
        return ConvertNamingTheBox(design, box, value, e);
    }
    bool Svia() const { return design.mounting == Mounting::SVIA; }
};

// ...or numbers already converted.
struct FromNumbers {
    const StabilityInputs& inputs;
    bool Value(InputBox box, double& value, Evaluation&) const {
        value = InputValue(inputs, box);
        return true;
    }
    bool Svia() const { return inputs.svia; }
};

// The one sequence of steps, in the order of Step; `unknown` is an input left out (zero in
// the record), or nullptr. The model's steps run on `ops`: runtime::Raising raises the
// failing step's error, runtime::FaultRecorder ends the run with it in `e.error`. A
// conversion error always ends it so. Either way `e` holds every step before the failure.
template <typename Source, typename Ops>
void Run(const Source& source, const InputBox* unknown, Ops& ops, Evaluation& e) {
    StabilityInputs& in = e.inputs;
    StabilityTrace& t = e.trace;
    const auto known = [unknown](InputBox box) { return unknown == nullptr || *unknown != box; };
    const auto failed = [&] {
        if (const auto fault = ops.fault()) [[unlikely]] {
            e.error.emplace(*fault);
            return true;
        }
        return false;
    };

    e.reached = Step::kConvertN;
    if (!source.Value(InputBox::N, in.N, e)) return;
    e.reached = Step::kConvertCell;
    if (!source.Value(InputBox::cell, in.cell, e)) return;
    e.reached = Step::kThermalResistance;
    t.coupling = CouplingFactor(in.N);
    t.thermal_resistance = ThermalResistance(in.cell, in.N, ops);
    if (failed()) return;

    e.reached = Step::kMounting;
    in.svia = source.Svia();
    t.thermal_resistance = ApplyMounting(t.thermal_resistance, in.svia, ops);
    if (failed()) return;

    e.reached = Step::kConvertRb;
    if (known(InputBox::Rb) && !source.Value(InputBox::Rb, in.Rb, e)) return;
    e.reached = Step::kConvertBeta;
    if (!source.Value(InputBox::beta, in.beta, e)) return;
    e.reached = Step::kConvertRe;
    if (known(InputBox::Re) && !source.Value(InputBox::Re, in.Re, e)) return;
    e.reached = Step::kEffectiveResistance;
    if (known(InputBox::Rb)) {
        // Without Re (zero here) this is the base resistance term alone, exactly.
        t.effective_resistance = EffectiveEmitterResistance(in.Rb, in.beta, in.Re, ops);
        if (failed()) return;
    }

    e.reached = Step::kConvertVce;
    if (known(InputBox::Vce) && !source.Value(InputBox::Vce, in.Vce, e)) return;
    e.reached = Step::kNumerator;
    t.limit.num = Numerator(in.N, ops);
    if (failed() || unknown != nullptr) return;
    e.reached = Step::kDenominator;
    t.limit.den = Denominator(in.Vce, t.thermal_resistance, t.effective_resistance, ops);
    if (failed()) return;
    e.reached = Step::kQuotient;
    t.limit.imax = ops.Divide(t.limit.num, t.limit.den);
    if (failed()) return;
    e.reached = Step::kDone;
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
    Run(source, unknown, ops, e);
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

double ComputeImax(const StabilityInputs& inputs) {
    Evaluation e;
    runtime::Raising ops;
    Run(FromNumbers{inputs}, nullptr, ops, e);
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
