#include "cli/design.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "runtime/arithmetic.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace cli {

namespace {

using calc::InputBox;
using calc::Step;

Step ConversionOf(InputBox box) {
    switch (box) {
        case InputBox::N:
            return Step::kConvertN;
        case InputBox::cell:
            return Step::kConvertCell;
        case InputBox::Rb:
            return Step::kConvertRb;
        case InputBox::beta:
            return Step::kConvertBeta;
        case InputBox::Re:
            return Step::kConvertRe;
        case InputBox::Vce:
            return Step::kConvertVce;
    }
    return Step::kDone;
}

// One named value of the explanation, in the order the evaluation computes it.
struct Item {
    std::string_view name;
    double value;
    std::string_view text;  // instead of a number (the mounting)
};

std::vector<Item> Items(const calc::Evaluation& e) {
    const calc::StabilityInputs& in = e.inputs;
    const calc::StabilityTrace& t = e.trace;
    const Step r = e.reached;
    std::vector<Item> items;
    if (r > Step::kConvertN) items.push_back({"N", in.N, {}});
    if (r > Step::kConvertCell) items.push_back({"cell", in.cell, {}});
    if (r >= Step::kThermalResistance) items.push_back({"coupling", t.coupling, {}});
    if (r > Step::kThermalResistance) {
        items.push_back(
            {"mounting", 0,
             calc::MountingName(in.svia ? calc::Mounting::SVIA : calc::Mounting::FlipChip)});
    }
    if (r > Step::kMounting) items.push_back({"Rth", t.thermal_resistance, {}});
    if (r > Step::kConvertRb) items.push_back({"Rb", in.Rb, {}});
    if (r > Step::kConvertBeta) items.push_back({"beta", in.beta, {}});
    if (r > Step::kConvertRe) items.push_back({"Re", in.Re, {}});
    if (r > Step::kEffectiveResistance) items.push_back({"Reff", t.effective_resistance, {}});
    if (r > Step::kConvertVce) items.push_back({"Vce", in.Vce, {}});
    if (r > Step::kNumerator) items.push_back({"num", t.limit.num, {}});
    if (r > Step::kDenominator) items.push_back({"den", t.limit.den, {}});
    if (r > Step::kQuotient) items.push_back({"Imax", t.limit.imax, {}});
    return items;
}

// What the failing step was working from, as "name value" pairs.
std::string FailureLine(const calc::Evaluation& e, const runtime::RuntimeError& error) {
    std::string line = "failed ";
    line += calc::StepName(e.reached);
    line += ": ";
    const auto add = [&](std::string_view name, double value) {
        if (line.back() != ' ') line += ", ";
        line += name;
        line += ' ';
        runtime::AppendShortestText(line, value);
    };
    const calc::StabilityInputs& in = e.inputs;
    const calc::StabilityTrace& t = e.trace;
    switch (e.reached) {
        case Step::kThermalResistance:
            add("cell", in.cell);
            add("N", in.N);
            break;
        case Step::kMounting:
            add("Rth", t.thermal_resistance);
            break;
        case Step::kEffectiveResistance:
            add("Rb", in.Rb);
            add("beta", in.beta);
            add("Re", in.Re);
            break;
        case Step::kNumerator:
            add("N", in.N);
            break;
        case Step::kDenominator:
            add("Rth", t.thermal_resistance);
            add("Vce", in.Vce);
            add("Reff", t.effective_resistance);
            break;
        case Step::kQuotient:
            add("num", t.limit.num);
            add("den", t.limit.den);
            break;
        default:  // a conversion: the text it could not take
            if (const auto& source = error.source()) {
                line += runtime::QuotedText(source->text, false);
            }
            break;
    }
    return line;
}

// The rise of one cell at the limit, where there is a limit and cells to heat; a
// description instead when it cannot be computed.
struct TemperatureRise {
    std::optional<double> value;
    std::string why_not;
};
std::optional<TemperatureRise> CellRise(const calc::Evaluation& e) {
    if (e.reached != Step::kDone || !runtime::GreaterOrEqual(e.trace.limit.imax, 0) ||
        e.inputs.N == 0) {
        return std::nullopt;
    }
    try {
        return TemperatureRise{calc::CellTemperatureRise(e.inputs, e.trace), {}};
    } catch (const runtime::RuntimeError& error) {
        return TemperatureRise{std::nullopt, "not computable: " + std::to_string(error.number()) +
                                                 " " + std::string(error.description())};
    }
}

nlohmann::ordered_json ErrorJson(const runtime::RuntimeError& error, const calc::Evaluation& e) {
    nlohmann::ordered_json json{{"number", error.number()},
                                {"description", error.description()},
                                {"step", calc::StepName(e.reached)}};
    if (const auto& source = error.source()) {
        json["input"] = source->name;
        json["box"] = source->label;
        json["text"] = source->text;
    }
    return json;
}

}  // namespace

std::string Warnings(const calc::Evaluation& e) {
    std::string out;
    for (InputBox box : calc::kDisplayOrder) {
        if (e.reached <= ConversionOf(box)) continue;
        const double value = calc::InputValue(e.inputs, box);
        const std::string_view why = calc::Implausibility(box, value);
        if (why.empty()) continue;
        out += "r2mel-cli: warning: ";
        out += calc::FieldName(box);
        out += " is ";
        runtime::AppendShortestText(out, value);
        out += "; ";
        out += why;
        out += '\n';
    }
    return out;
}

Outcome DescribeDesign(const calc::DesignTexts& design, Detail detail) {
    calc::Evaluation e;
    std::optional<runtime::RuntimeError> error;
    try {
        calc::EvaluateInto(design, e);
    } catch (const runtime::RuntimeError& raised) {
        error = raised;
    }

    Outcome outcome;
    outcome.err = Warnings(e);
    if (error) {
        outcome.status = kFailed;
        outcome.err += runtime::ReportText(*error, false) + "\n";
    }
    const std::optional<TemperatureRise> rise = CellRise(e);
    const std::string result = error ? std::string() : calc::ResultText(e.trace.limit.imax);

    if (detail == Detail::kJson) {
        // Inputs as converted, the steps' values, then the outcome.
        nlohmann::ordered_json inputs = nlohmann::ordered_json::object();
        nlohmann::ordered_json steps = nlohmann::ordered_json::object();
        std::optional<double> imax;
        for (const Item& item : Items(e)) {
            const bool input = calc::InputNamed(item.name) || item.name == "mounting";
            if (item.name == "Imax") {
                imax = item.value;
            } else if (!item.text.empty()) {
                inputs[std::string(item.name)] = item.text;
            } else {
                (input ? inputs : steps)[std::string(item.name)] = item.value;
            }
        }
        if (rise && rise->value) steps["dT"] = *rise->value;
        nlohmann::ordered_json json;
        json["inputs"] = std::move(inputs);
        json["steps"] = std::move(steps);
        json["Imax"] = imax ? nlohmann::ordered_json(*imax) : nlohmann::ordered_json();
        json["result"] = error ? nlohmann::ordered_json() : nlohmann::ordered_json(result);
        json["error"] = error ? ErrorJson(*error, e) : nlohmann::ordered_json();
        outcome.out = json.dump() + "\n";
        return outcome;
    }

    if (!error) outcome.out = result + "\n";
    if (detail == Detail::kResult) return outcome;
    for (const Item& item : Items(e)) {
        outcome.out += item.name;
        outcome.out += ' ';
        if (item.text.empty()) {
            runtime::AppendShortestText(outcome.out, item.value);
        } else {
            outcome.out += item.text;
        }
        outcome.out += '\n';
    }
    if (rise) {
        outcome.out += "dT ";
        if (rise->value) {
            runtime::AppendShortestText(outcome.out, *rise->value);
        } else {
            outcome.out += rise->why_not;
        }
        outcome.out += '\n';
    }
    if (error) outcome.out += FailureLine(e, *error) + "\n";
    return outcome;
}

}  // namespace cli
