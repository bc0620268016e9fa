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
[[gnu::noinline]] double ConvertNamingTheBox(const DesignTexts& design, InputBox box) {
    const std::string_view text = design[box];
    try {
        return runtime::TextToDouble(text);
    } catch (runtime::RuntimeError& error) {
        error.set_source(
            {std::string(FieldName(box)), std::string(BoxLabel(box)), std::string(text)});
        throw;
    }
}

double Convert(const DesignTexts& design, InputBox box) {
    double value;
    if (runtime::TryShortTextToDouble(design[box], value)) return value;
    return ConvertNamingTheBox(design, box);
}

// Where the steps take their inputs from: a design's texts, converted as they are needed...
struct FromTexts {
    const DesignTexts& design;
    double Value(InputBox box) const { return Convert(design, box); }
    bool Svia() const { return design.mounting == Mounting::SVIA; }
};

// ...or numbers already converted.
struct FromNumbers {
    const StabilityInputs& inputs;
    double Value(InputBox box) const { return InputValue(inputs, box); }
    bool Svia() const { return inputs.svia; }
};

// The one sequence of steps, in the order of Step; `unknown` is an input left out (zero in
// the record), or nullptr. Raises the failing step's error with `e` filled in before it.
template <typename Source>
void Run(const Source& source, const InputBox* unknown, Evaluation& e) {
    StabilityInputs& in = e.inputs;
    StabilityTrace& t = e.trace;
    const auto known = [unknown](InputBox box) { return unknown == nullptr || *unknown != box; };

    e.reached = Step::kConvertN;
    in.N = source.Value(InputBox::N);
    e.reached = Step::kConvertCell;
    in.cell = source.Value(InputBox::cell);
    e.reached = Step::kThermalResistance;
    t.coupling = CouplingFactor(in.N);
    t.thermal_resistance = ThermalResistance(in.cell, in.N);

    e.reached = Step::kMounting;
    in.svia = source.Svia();
    t.thermal_resistance = ApplyMounting(t.thermal_resistance, in.svia);

    e.reached = Step::kConvertRb;
    if (known(InputBox::Rb)) in.Rb = source.Value(InputBox::Rb);
    e.reached = Step::kConvertBeta;
    in.beta = source.Value(InputBox::beta);
    e.reached = Step::kConvertRe;
    if (known(InputBox::Re)) in.Re = source.Value(InputBox::Re);
    e.reached = Step::kEffectiveResistance;
    if (known(InputBox::Rb)) {
        // Without Re (zero here) this is the base resistance term alone, exactly.
        t.effective_resistance = EffectiveEmitterResistance(in.Rb, in.beta, in.Re);
    }

    e.reached = Step::kConvertVce;
    if (known(InputBox::Vce)) in.Vce = source.Value(InputBox::Vce);
    e.reached = Step::kNumerator;
    t.limit.num = Numerator(in.N);
    if (unknown != nullptr) return;
    e.reached = Step::kDenominator;
    t.limit.den = Denominator(in.Vce, t.thermal_resistance, t.effective_resistance);
    e.reached = Step::kQuotient;
    t.limit.imax = runtime::Divide(t.limit.num, t.limit.den);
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

// Runs the steps, recording the error that ends them instead of raising it.
template <typename Source>
Evaluation Recorded(const Source& source, const InputBox* unknown) {
    Evaluation e;
    try {
        Run(source, unknown, e);
    } catch (runtime::RuntimeError& error) {
        e.error = std::move(error);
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

double ComputeImax(const StabilityInputs& inputs) {
    Evaluation e;
    Run(FromNumbers{inputs}, nullptr, e);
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
    Evaluation e;
    Run(FromTexts{design}, nullptr, e);
    return ResultText(e.imax());
}

}  // namespace calc
