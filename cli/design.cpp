// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/design.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "calc/error_record.h"
#include "io/json.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace cli {

namespace {

using calc::InputBox;
using calc::Quantity;
using calc::QuantityKind;
using calc::Step;

std::string_view MountingText(const calc::Evaluation& e) {
    return calc::MountingName(e.inputs.svia ? calc::Mounting::SVIA : calc::Mounting::FlipChip);
}

// What the failing step was working from, as "name value" pairs, or the text a conversion
// could not take.
std::string FailureLine(const calc::Evaluation& e) {
    const calc::StepInfo& step = calc::Info(e.reached);
    std::string line = "failed ";
    line += step.name;
    line += ": ";
    if (step.converts) {
        if (const auto& source = e.error->source()) {
            line += runtime::QuotedText(source->text, false);
        }
        return line;
    }
    for (std::size_t i = 0; i < step.uses.size(); ++i) {
        if (i > 0) line += ", ";
        line += step.uses[i];
        line += ' ';
        runtime::AppendShortestText(line, calc::QuantityNamed(step.uses[i])->value(e));
    }
    return line;
}

std::string WhyNot(const runtime::RuntimeError& error) {
    return "not computable: " + std::to_string(error.number()) + " " +
           std::string(error.description());
}

// Why a design has no rise of a cell at the limit.
std::string NoRise(const calc::Evaluation& e, const std::optional<calc::TemperatureRise>& rise) {
    if (rise && rise->error) return WhyNot(*rise->error);
    if (!e.ok()) return "the evaluation failed";
    if (e.imax() < 0) return "no limit: the array is stable at any current";
    return "no cells";
}

}  // namespace

std::string Warnings(const calc::Evaluation& e) {
    std::string out;
    for (InputBox box : calc::kDisplayOrder) {
        if (e.reached <= calc::ConversionStep(box)) continue;
        const double value = calc::InputValue(e.inputs, box);
        const std::string_view why = calc::Implausibility(box, value);
        if (why.empty()) continue;
        std::string warning = "warning: " + std::string(calc::FieldName(box)) + " is ";
        runtime::AppendShortestText(warning, value);
        out += io::ProgramMessage(kProgram, warning + "; " + std::string(why)) + '\n';
    }
    return out;
}

Outcome DescribeDesign(const calc::DesignTexts& design, Detail detail) {
    const calc::Evaluation e = calc::Evaluate(design);

    Outcome outcome;
    outcome.err = Warnings(e);
    if (!e.ok()) {
        outcome.status = kFailed;
        outcome.err += runtime::ReportText(*e.error, false) + "\n";
    }
    const std::optional<calc::TemperatureRise> rise = calc::CellRise(e);
    const std::string result = e.ok() ? calc::ResultText(e.imax()) : std::string();

    if (detail == Detail::kJson) {
        // Inputs as converted, the steps' values, then the outcome.
        nlohmann::ordered_json inputs = nlohmann::ordered_json::object();
        nlohmann::ordered_json steps = nlohmann::ordered_json::object();
        nlohmann::ordered_json imax;
        for (const Quantity& q : calc::Quantities()) {
            if (!q.KnownAt(e.reached)) continue;
            const std::string name(q.name);
            switch (q.kind) {
                case QuantityKind::kInput:
                    inputs[name] = q.value(e);
                    break;
                case QuantityKind::kMounting:
                    inputs[name] = MountingText(e);
                    break;
                case QuantityKind::kIntermediate:
                    steps[name] = q.value(e);
                    break;
                case QuantityKind::kResult:
                    imax = q.value(e);
                    break;
            }
        }
        // The rise of a cell at the limit, or why there is none.
        steps["dT"] =
            rise && rise->value ? nlohmann::ordered_json(*rise->value) : nlohmann::ordered_json();
        nlohmann::ordered_json json;
        json["inputs"] = std::move(inputs);
        json["steps"] = std::move(steps);
        json["dT_missing"] = rise && rise->value ? nlohmann::ordered_json()
                                                 : nlohmann::ordered_json(NoRise(e, rise));
        json["Imax"] = std::move(imax);
        json["result"] = e.ok() ? nlohmann::ordered_json(result) : nlohmann::ordered_json();
        json["error"] = e.ok() ? nlohmann::ordered_json() : io::ErrorJson(calc::RecordOf(e));
        outcome.out = io::JsonText(json) + "\n";
        return outcome;
    }

    if (e.ok()) outcome.out = result + "\n";
    if (detail == Detail::kResult) return outcome;
    for (const Quantity& q : calc::Quantities()) {
        if (!q.KnownAt(e.reached)) continue;
        outcome.out += q.name;
        outcome.out += ' ';
        if (q.kind == QuantityKind::kMounting) {
            outcome.out += MountingText(e);
        } else {
            runtime::AppendShortestText(outcome.out, q.value(e));
        }
        outcome.out += '\n';
    }
    if (rise) {
        outcome.out += "dT ";
        if (rise->value) {
            runtime::AppendShortestText(outcome.out, *rise->value);
        } else {
            outcome.out += WhyNot(*rise->error);
        }
        outcome.out += '\n';
    }
    if (!e.ok()) outcome.out += FailureLine(e) + "\n";
    return outcome;
}

}  // namespace cli
