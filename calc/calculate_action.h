// The Calculate action: read the window's boxes, run the model, write the result box.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "calc/stability.h"

namespace calc {

enum class InputBox { N, cell, Rb, beta, Re, Vce };
inline constexpr std::array kInputBoxes{InputBox::N,    InputBox::cell, InputBox::Rb,
                                        InputBox::beta, InputBox::Re,   InputBox::Vce};

// The label that names a box in the window, as the user sees it.
std::string_view BoxLabel(InputBox box);
// The name of the model's input the box holds ("cell", "N", ...).
std::string_view FieldName(InputBox box);
// The text a box starts with.
constexpr std::string_view DefaultText(InputBox box) {
    switch (box) {
        case InputBox::N:
            return "24";
        case InputBox::cell:
            return "270";
        case InputBox::Rb:
            return "180";
        case InputBox::beta:
            return "70";
        case InputBox::Re:
            return "0.2";
        case InputBox::Vce:
            return "4.2";
    }
    return {};
}

// What the action needs of the window. The real Form1 implements it, and so can a test
// double or a command line front end.
class CalculatorForm {
public:
    virtual ~CalculatorForm() = default;
    virtual std::string BoxText(InputBox box) const = 0;
    virtual bool Option1Selected() const = 0;
    virtual void SetImaxText(const std::string& text) = 0;
};

// The result box's text for a model result: the limit as "  ####.0", or " SAFE" when the
// array is stable at any current.
std::string ResultText(double imax);

// Reads a box and converts its text; a conversion error names the box and its text.
double ReadBox(const CalculatorForm& form, InputBox box);

// Reads and converts every box and the option, without running the model.
StabilityInputs ReadInputs(const CalculatorForm& form);

struct Evaluation {
    StabilityInputs inputs;
    StabilityTrace trace;
};

// Reads N, cell, Option1, Rb, beta, Re and Vce in that order, running each model step as
// soon as its inputs are known. On a runtime::RuntimeError no later box is read; the error
// propagates to the caller.
Evaluation EvaluateForm(const CalculatorForm& form);

// The action behind "Calculate": EvaluateForm, then write the result text into Imax_txt.
// On an error nothing is written; the caller reports it.
void Calculate(CalculatorForm& form);

}  // namespace calc
