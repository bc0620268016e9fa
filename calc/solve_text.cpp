// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/solve_text.h"

#include "runtime/format.h"

namespace calc {

namespace {

// Anything but Re is called base ballast, so this must not be asked about Vce; SolveInputs gives
// the statuses that use it only for Re and Rb.
std::string_view BallastName(Unknown unknown) {
    return unknown == Unknown::Re ? "emitter ballast" : "base ballast";
}

// The sentence for a solution; `value` and `at` already in words.
std::string Sentence(const Solution& s, Unknown unknown, const std::string& value,
                     const std::optional<std::string>& at) {
    // The phrases are built for every status, but quantity and bound are used only by those with a
    // value; for the others `value` is empty.
    const InputInfo& info = Info(BoxOf(unknown));
    const std::string name(info.label);
    const std::string quantity = value + " " + std::string(info.unit);
    const std::string goal =
        at ? "puts the limit at " + *at + " mA" : "keeps the array stable at any current";
    const bool vce = unknown == Unknown::Vce;
    const std::string bound = name + (vce ? " of at most " : " of at least ") + quantity;
    // Statuses with a value return their whole sentence from this switch. The rest fall through to
    // the second one, which adds a reason to a common opening.
    switch (s.status) {
        case SolveStatus::kHolds:
            return at ? name + " of " + quantity + " " + goal + "."
                      : bound + " keeps the array stable at any current.";
        case SolveStatus::kStableWithoutBallast:
            return "The array is already stable at any current without " +
                   std::string(BallastName(unknown)) + ": " + bound + " keeps it so.";
        // This case and the next read *at unchecked. They arise only when solving for a target, so
        // the caller must pass the same at_mA that produced the solution.
        case SolveStatus::kNegativeLimitAboveTarget:
            return name + " of " + quantity + " would put the limit at " + *at +
                   " mA, but a negative resistance is not physical: the limit is above " + *at +
                   " mA even without " + std::string(BallastName(unknown)) + ".";
        case SolveStatus::kNegativeStableWithoutBallast:
            return name + " of " + quantity + " would put the limit at " + *at +
                   " mA, but a negative resistance is not physical: without " +
                   std::string(BallastName(unknown)) +
                   " the array is already stable at any current.";
        // Vce is bounded from above, so when the bound itself is negative, zero volts and
        // everything higher lie on the unstable side.
        case SolveStatus::kNegativeVoltage:
            return at ? name + " of " + quantity + " would put the limit at " + *at +
                            " mA, but a negative voltage is not physical."
                      : bound +
                            " would keep the array stable, but a negative voltage is not "
                            "physical: no " +
                            name + " from zero up keeps it stable.";
        default:
            break;
    }
    std::string why = "No finite " + name + " " + goal;
    switch (s.status) {
        case SolveStatus::kNoCells:
            why += at ? ": N is zero, so the limit is zero" : ": N is not above zero";
            break;
        case SolveStatus::kGainPlusOneZero:
            why += ": beta + 1 is zero";
            break;
        case SolveStatus::kGainPlusOneNegative:
            why += ": beta + 1 is below zero";
            break;
        case SolveStatus::kThermalResistanceNotPositive:
            why += ": the thermal resistance is not above zero (the cell size is below zero)";
            break;
        case SolveStatus::kPrecisionLost:
            // Replaces the opening instead of adding to it, because a finite answer may exist here
            // that the model cannot confirm.
            why = "No " + name + " " + goal +
                  ": near the answer the model's double precision cannot reach it";
            break;
        // kNoFiniteValue arrives here, and the opening already says all there is to say.
        default:
            break;
    }
    return why + ".";
}

}  // namespace

std::string SolutionSentence(const Solution& solution, Unknown unknown,
                             std::optional<double> at_mA) {
    // Must come before the wording, since Sentence has no case for kError and would report it as
    // having no finite value.
    if (solution.status == SolveStatus::kError) return {};
    // Without a value the solution still holds a number, zero by default, which must not appear in
    // the text as an answer.
    const std::string value =
        solution.has_value() ? runtime::ShortestText(solution.value) : std::string();
    std::optional<std::string> at;
    if (at_mA) at = runtime::ShortestText(*at_mA);
    return Sentence(solution, unknown, value, at);
}

// For example, "--solve" and "--re" give "--solve sets --re; do not give it as well".
std::string GivenAsWellMessage(std::string_view by, std::string_view input) {
    return std::string(by) + " sets " + std::string(input) + "; do not give it as well";
}

}  // namespace calc
