// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/solve_command.h"

#include <nlohmann/json.hpp>

#include "calc/error_record.h"
#include "calc/solve_text.h"
#include "cli/design.h"
#include "cli/usage_error.h"
#include "io/json.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace cli {

double TargetCurrent(std::string_view text) {
    const double at = calc::ConvertTargetCurrent(text);
    if (!calc::IsTargetCurrent(at)) {
        throw UsageError("--at takes " + std::string(calc::kTargetCurrentRule));
    }
    return at;
}

Outcome SolveCommand(const calc::DesignTexts& design, calc::Unknown unknown,
                     std::optional<std::string_view> at_text, bool json) {
    Outcome outcome;
    std::optional<double> at;
    std::optional<calc::ErrorRecord> error;
    calc::Solution solution;
    try {
        if (at_text) at = TargetCurrent(*at_text);
    } catch (const runtime::RuntimeError& raised) {
        error = calc::RecordOf(raised, calc::kConvertTargetStep);
        outcome.err = runtime::ReportText(raised, false) + "\n";
    }
    if (!error) {
        solution = calc::Solve(design, unknown, at);
        outcome.err = Warnings(solution.known);
        if (!solution.known.ok()) {
            error = calc::RecordOf(solution.known);
            outcome.err += runtime::ReportText(*solution.known.error, false) + "\n";
        }
    }
    const std::string_view unknown_name = calc::FieldName(calc::BoxOf(unknown));
    if (error) {
        outcome.status = kFailed;
        if (json) {
            nlohmann::ordered_json object{{"unknown", unknown_name},
                                          {"at", at ? nlohmann::ordered_json(*at) : nullptr},
                                          {"status", calc::StatusName(calc::SolveStatus::kError)},
                                          {"value", nullptr},
                                          {"sentence", nullptr},
                                          {"error", io::ErrorJson(*error)}};
            outcome.out = io::JsonText(object) + "\n";
        }
        return outcome;
    }

    const std::string sentence = calc::SolutionSentence(solution, unknown, at);
    outcome.status = solution.holds() ? kDone : kFailed;
    if (json) {
        nlohmann::ordered_json object{
            {"unknown", unknown_name},
            {"at", at ? nlohmann::ordered_json(*at) : nullptr},
            {"status", calc::StatusName(solution.status)},
            {"value", solution.has_value() ? nlohmann::ordered_json(solution.value) : nullptr},
            {"sentence", sentence},
            {"error", nullptr}};
        outcome.out = io::JsonText(object) + "\n";
        return outcome;
    }
    if (solution.has_value()) {
        outcome.out = runtime::ShortestText(solution.value) + "\n" + sentence + "\n";
    } else {
        outcome.err += sentence + "\n";
    }
    return outcome;
}

}  // namespace cli
