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

struct InputBoxInfo {
    std::string_view field;         // the model's input it holds ("cell")
    std::string_view label;         // the label that names it in the window ("Cell Size")
    std::string_view default_text;  // the text it starts with ("270")
};
// By InputBox.
inline constexpr std::array<InputBoxInfo, 6> kInputBoxInfo{{
    {"N", "N", "24"},
    {"cell", "Cell Size", "270"},
    {"Rb", "Rb", "180"},
    {"beta", "\u03B2", "70"},
    {"Re", "Re", "0.2"},
    {"Vce", "Vce max", "4.2"},
}};

constexpr std::string_view FieldName(InputBox box) {
    return kInputBoxInfo[static_cast<std::size_t>(box)].field;
}
constexpr std::string_view BoxLabel(InputBox box) {
    return kInputBoxInfo[static_cast<std::size_t>(box)].label;
}
constexpr std::string_view DefaultText(InputBox box) {
    return kInputBoxInfo[static_cast<std::size_t>(box)].default_text;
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
