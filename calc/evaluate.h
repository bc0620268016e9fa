// SPDX-License-Identifier: GPL-3.0-or-later
// The evaluation of one design: its six texts and mounting in, the result box's text (and
// every intermediate) out. The window, the command line and every other front end go
// through it, so each design fails the same way everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calc/inputs.h"
#include "calc/stability.h"
#include "calc/steps.h"

namespace calc {

// The model's field that holds an input.
double& InputValue(StabilityInputs& inputs, InputBox box);
double InputValue(const StabilityInputs& inputs, InputBox box);

// A design as the user typed it. The texts are views: the caller keeps them alive for the
// evaluation. Each starts as its box's default text.
struct DesignTexts {
    InputMap<std::string_view> texts = [] {
        InputMap<std::string_view> defaults;
        for (InputBox box : kInputBoxes) defaults[box] = DefaultText(box);
        return defaults;
    }();
    Mounting mounting = Mounting::SVIA;

    std::string_view& operator[](InputBox box) { return texts[box]; }
    std::string_view operator[](InputBox box) const { return texts[box]; }
};

// Converts each text when the step that needs it runs (N, cell, then the mounting, then Rb,
// beta, Re, then Vce) and runs each model step as soon as its inputs are known, so that of
// several bad inputs the first to be needed is the one reported. A failure ends the
// evaluation with the step's runtime::RuntimeError in `error` (a conversion error names its
// box and text) and the steps before it filled in.
Evaluation Evaluate(const DesignTexts& design);

// As Evaluate, but `unknown` is neither converted nor used: the steps that need it are left
// out (model step 5 for Re adds nothing, so its base resistance term is checked; for Rb it
// is skipped; for Vce only the numerator runs). A solver starts from this, so that a design
// reports the same error whichever input is solved for.
Evaluation EvaluateWithout(const DesignTexts& design, InputBox unknown);

// The same steps on inputs already converted: ComputeImax with the failing step recorded,
// for front ends that take numbers (a Python array, say). An input that is not finite fails
// its conversion step as a box would: an infinity as an overflow (6), NaN as a type
// mismatch (13).
Evaluation EvaluateNumbers(const StabilityInputs& inputs);
// And without `unknown`, whose value in `inputs` is not used.
Evaluation EvaluateNumbersWithout(const StabilityInputs& inputs, InputBox unknown);

// Imax alone, false instead when a step fails (EvaluateNumbers then says which); never
// raises. The same steps, for callers that evaluate millions of designs.
bool TryComputeImax(const StabilityInputs& inputs, double& imax);
// The model with one input changed; nullopt where a step fails. For following the model
// along one input (a solver, a chart's edges).
std::optional<double> ImaxWith(StabilityInputs inputs, InputBox box, double value);

// One input's text converted as its box converts it, for a mode that needs only some of
// them: raises the run-time error naming the box.
double ConvertInput(const DesignTexts& design, InputBox box);

// The rise of one cell at the limit, R_th * V_CE * Imax / (1000 * N) in degC, where there is
// a limit (a finished evaluation, Imax >= 0) and cells to heat (N not zero); nullopt
// otherwise. `error` instead of `value` when the rise is beyond the double range.
struct TemperatureRise {
    std::optional<double> value;
    std::optional<runtime::RuntimeError> error;
};
std::optional<TemperatureRise> CellRise(const Evaluation& e);

// The limit a designer compares: Imax where the array has one (a zero limit +0.0), +inf
// where it is stable at any current (" SAFE"), so that min and sorting are right.
double ComparableLimit(double imax);

// The result box's text for a model result: the limit as "  ####.0", or " SAFE" when the
// array is stable at any current.
std::string ResultText(double imax);

// The same without a string for the common values, for callers that write millions:
// `buffer` holds the text the view shows.
struct ResultTextBuffer {
    char text[64];
    std::string long_text;
};
std::string_view ResultText(double imax, ResultTextBuffer& buffer);

// The Calculate action: evaluate the design and give the text for the result box. Raises
// the run-time error instead, as the window wants: it reports it and leaves the result box
// as it was.
std::string Calculate(const DesignTexts& design);

}  // namespace calc
