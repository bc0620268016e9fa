#include "cli/solve_command.h"

#include <nlohmann/json.hpp>

#include "cli/design.h"
#include "cli/usage_error.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace cli {

namespace {

using calc::SolveStatus;
using calc::Unknown;

std::string_view BallastName(Unknown unknown) {
    return unknown == Unknown::Re ? "emitter ballast" : "base ballast";
}

// The sentence for a solution; `value` and `at` already in words.
std::string Sentence(const calc::Solution& s, Unknown unknown, const std::string& value,
                     const std::optional<std::string>& at) {
    const calc::InputInfo& info = calc::Info(calc::BoxOf(unknown));
    const std::string name(info.label);
    const std::string quantity = value + " " + std::string(info.unit);
    const std::string goal =
        at ? "puts the limit at " + *at + " mA" : "keeps the array stable at any current";
    const bool vce = unknown == Unknown::Vce;
    const std::string bound = name + (vce ? " of at most " : " of at least ") + quantity;
    switch (s.status) {
        case SolveStatus::kHolds:
            return at ? name + " of " + quantity + " " + goal + "."
                      : bound + " keeps the array stable at any current.";
        case SolveStatus::kStableWithoutBallast:
            return "The array is already stable at any current without " +
                   std::string(BallastName(unknown)) + ": " + bound + " keeps it so.";
        case SolveStatus::kNegativeLimitAboveTarget:
            return name + " of " + quantity + " would put the limit at " + *at +
                   " mA, but a negative resistance is not physical: the limit is above " + *at +
                   " mA even without " + std::string(BallastName(unknown)) + ".";
        case SolveStatus::kNegativeStableWithoutBallast:
            return name + " of " + quantity + " would put the limit at " + *at +
                   " mA, but a negative resistance is not physical: without " +
                   std::string(BallastName(unknown)) +
                   " the array is already stable at any current.";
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
            why = "No " + name + " " + goal +
                  ": near the answer the model's double precision cannot reach it";
            break;
        default:
            break;
    }
    return why + ".";
}

}  // namespace

double TargetCurrent(std::string_view text) {
    double at = 0;
    try {
        at = runtime::TextToDouble(text);
    } catch (runtime::RuntimeError& raised) {
        raised.set_source({"at", "--at", std::string(text)});
        throw;
    }
    if (!(at > 0)) throw UsageError("--at takes a current above zero");
    return at;
}

std::string SolutionSentence(const calc::Solution& solution, Unknown unknown,
                             std::optional<double> at_mA) {
    const std::string value =
        solution.has_value() ? runtime::ShortestText(solution.value) : std::string();
    std::optional<std::string> at;
    if (at_mA) at = runtime::ShortestText(*at_mA);
    return Sentence(solution, unknown, value, at);
}

Outcome SolveCommand(const calc::DesignTexts& design, Unknown unknown,
                     std::optional<std::string_view> at_text, bool json) {
    Outcome outcome;
    std::optional<double> at;
    calc::Evaluation e;
    std::optional<runtime::RuntimeError> error;
    calc::Solution solution;
    try {
        if (at_text) at = TargetCurrent(*at_text);
        calc::EvaluateWithout(design, calc::BoxOf(unknown), e);
        solution = calc::SolveInputs(e.inputs, unknown, at);
    } catch (const runtime::RuntimeError& raised) {
        error = raised;
    }
    outcome.err = Warnings(e);
    if (error) {
        outcome.status = kFailed;
        outcome.err += runtime::ReportText(*error, false) + "\n";
        if (json) {
            nlohmann::ordered_json object{{"unknown", calc::FieldName(calc::BoxOf(unknown))},
                                          {"status", "error"},
                                          {"value", nullptr},
                                          {"sentence", nullptr}};
            nlohmann::ordered_json detail{{"number", error->number()},
                                          {"description", error->description()}};
            if (const auto& source = error->source()) {
                detail["input"] = source->name;
                detail["text"] = source->text;
            }
            object["error"] = std::move(detail);
            outcome.out = object.dump() + "\n";
        }
        return outcome;
    }

    const std::string value =
        solution.has_value() ? runtime::ShortestText(solution.value) : std::string();
    const std::string sentence = SolutionSentence(solution, unknown, at);
    outcome.status = solution.holds() ? kDone : kFailed;
    if (json) {
        nlohmann::ordered_json object{
            {"unknown", calc::FieldName(calc::BoxOf(unknown))},
            {"at", at ? nlohmann::ordered_json(*at) : nullptr},
            {"status", calc::StatusName(solution.status)},
            {"value", solution.has_value() ? nlohmann::ordered_json(solution.value) : nullptr},
            {"sentence", sentence},
            {"error", nullptr}};
        outcome.out = object.dump() + "\n";
        return outcome;
    }
    if (solution.has_value()) {
        outcome.out = value + "\n" + sentence + "\n";
    } else {
        outcome.err += sentence + "\n";
    }
    return outcome;
}

}  // namespace cli
