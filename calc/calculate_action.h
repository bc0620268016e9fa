// The Calculate action: read the window's boxes, run the model, write the result box.
#pragma once

#include <string>
#include <string_view>

#include "calc/stability.h"

namespace calc {

enum class InputBox { N, cell, Rb, beta, Re, Vce };

// The label that names a box in the window, as the user sees it.
std::string_view BoxLabel(InputBox box);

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
