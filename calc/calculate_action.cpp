#include "calc/calculate_action.h"

#include "calc/stability.h"
#include "runtime/arithmetic.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace calc {

std::string_view BoxLabel(InputBox box) {
    switch (box) {
        case InputBox::N:
            return "N";
        case InputBox::cell:
            return "Cell Size";
        case InputBox::Rb:
            return "Rb";
        case InputBox::beta:
            return "\u03B2";
        case InputBox::Re:
            return "Re";
        case InputBox::Vce:
            return "Vce max";
    }
    return {};
}

std::string ResultText(double imax) {
    return runtime::GreaterOrEqual(imax, 0) ? runtime::FormatPattern(imax, "  ####.0")
                                            : std::string(" SAFE");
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

void Calculate(CalculatorForm& form) {
    StabilityInputs in;
    in.N = ReadBox(form, InputBox::N);
    in.cell = ReadBox(form, InputBox::cell);
    double rth = ThermalResistance(in.cell, in.N);

    in.svia = form.Option1Selected();
    rth = ApplyMounting(rth, in.svia);

    in.Rb = ReadBox(form, InputBox::Rb);
    in.beta = ReadBox(form, InputBox::beta);
    in.Re = ReadBox(form, InputBox::Re);
    const double reff = EffectiveEmitterResistance(in.Rb, in.beta, in.Re);

    in.Vce = ReadBox(form, InputBox::Vce);
    const double imax = CurrentLimit(in.N, in.Vce, rth, reff);

    form.SetImaxText(ResultText(imax));
}

}  // namespace calc
