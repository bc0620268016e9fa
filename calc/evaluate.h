// The evaluation of one design: its six texts and mounting in, the result box's text (and
// every intermediate) out. The window, the command line and every other front end go
// through it, so each design fails the same way everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "calc/inputs.h"
#include "calc/stability.h"

namespace calc {

// The model's field that holds an input.
double& InputValue(StabilityInputs& inputs, InputBox box);
double InputValue(const StabilityInputs& inputs, InputBox box);

// A design as the user typed it. The texts are views: the caller keeps them alive for the
// evaluation. Each starts as its box's default text.
struct DesignTexts {
    std::array<std::string_view, 6> texts = [] {
        std::array<std::string_view, 6> defaults;
        for (InputBox box : kInputBoxes) defaults[static_cast<std::size_t>(box)] = DefaultText(box);
        return defaults;
    }();
    Mounting mounting = Mounting::SVIA;

    std::string_view& operator[](InputBox box) { return texts[static_cast<std::size_t>(box)]; }
    std::string_view operator[](InputBox box) const { return texts[static_cast<std::size_t>(box)]; }
};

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

// What a step is, for explanations ("thermal resistance").
std::string_view StepName(Step step);

struct Evaluation {
    StabilityInputs inputs;
    StabilityTrace trace;
    // The step that raised an error, or kDone. Everything before it is filled in.
    Step reached = Step::kConvertN;
};

// Converts each text when the step that needs it runs (N, cell, then the mounting, then Rb,
// beta, Re, then Vce) and runs each model step as soon as its inputs are known, so that of
// several bad inputs the first to be needed is the one reported. Raises the failing step's
// runtime::RuntimeError; a conversion error names its box and text. `into` then holds the
// steps before the failure.
void EvaluateInto(const DesignTexts& design, Evaluation& into);
Evaluation Evaluate(const DesignTexts& design);

// As EvaluateInto, but `unknown` is neither converted nor used: the steps that need it are
// left out (model step 5 for Re adds nothing, so its base resistance term is checked; for
// Rb it is skipped; for Vce only the numerator runs). A solver starts from this, so that a
// design reports the same error whichever input is solved for.
void EvaluateWithout(const DesignTexts& design, InputBox unknown, Evaluation& into);

// The same steps on inputs already converted: ComputeImax with the failing step recorded,
// for front ends that take numbers (a Python array, say).
void EvaluateNumbersInto(const StabilityInputs& inputs, Evaluation& into);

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
// the run-time error instead; the caller reports it and leaves the result box as it was.
std::string Calculate(const DesignTexts& design);

}  // namespace calc
