#include "calc/calculate_action.h"

#include "runtime/arithmetic.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace calc {

std::string ResultText(double imax) {
    static const runtime::NumberPattern kResultPattern("  ####.0");
    return runtime::GreaterOrEqual(imax, 0) ? kResultPattern.Format(imax) : std::string(" SAFE");
}

double ReadBox(const CalculatorForm& form, InputBox box) {
    std::string text = form.BoxText(box);
    try {
        return runtime::TextToDouble(text);
    } catch (runtime::RuntimeError& error) {
        error.set_source({std::string(BoxLabel(box)), std::move(text)});
        throw;
    }
}

StabilityInputs ReadInputs(const CalculatorForm& form) {
    StabilityInputs in;
    in.N = ReadBox(form, InputBox::N);
    in.cell = ReadBox(form, InputBox::cell);
    in.svia = form.Option1Selected();
    in.Rb = ReadBox(form, InputBox::Rb);
    in.beta = ReadBox(form, InputBox::beta);
    in.Re = ReadBox(form, InputBox::Re);
    in.Vce = ReadBox(form, InputBox::Vce);
    return in;
}

Evaluation EvaluateForm(const CalculatorForm& form) {
    Evaluation e;
    StabilityInputs& in = e.inputs;
    StabilityTrace& t = e.trace;
    in.N = ReadBox(form, InputBox::N);
    in.cell = ReadBox(form, InputBox::cell);
    t.coupling = CouplingFactor(in.N);
    t.thermal_resistance = ThermalResistance(in.cell, in.N);

    in.svia = form.Option1Selected();
    t.thermal_resistance = ApplyMounting(t.thermal_resistance, in.svia);

    in.Rb = ReadBox(form, InputBox::Rb);
    in.beta = ReadBox(form, InputBox::beta);
    in.Re = ReadBox(form, InputBox::Re);
    t.effective_resistance = EffectiveEmitterResistance(in.Rb, in.beta, in.Re);

    in.Vce = ReadBox(form, InputBox::Vce);
    t.limit = CurrentLimitTerms(in.N, in.Vce, t.thermal_resistance, t.effective_resistance);
    return e;
}

void Calculate(CalculatorForm& form) {
    form.SetImaxText(ResultText(EvaluateForm(form).trace.limit.imax));
}

}  // namespace calc
