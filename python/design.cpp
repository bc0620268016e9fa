// SPDX-License-Identifier: GPL-3.0-or-later
#include "design.h"

#include <pybind11/stl.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "calc/error_record.h"
#include "calc/evaluate.h"
#include "calc/solve.h"
#include "calc/solve_text.h"
#include "errors.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace r2mel_python {

namespace {

calc::Mounting MountingFrom(const std::string& name) {
    const auto mounting = calc::MountingNamed(name);
    if (!mounting) {
        throw py::value_error("unknown mounting " + runtime::QuotedText(name, false) +
                              ": \"svia\" or \"flipchip\"");
    }
    return *mounting;
}

// texts: the six box texts by canonical field name (the wrapper maps any case and numbers).
py::dict Evaluate(const std::map<std::string, std::string>& texts, const std::string& mounting) {
    calc::DesignTexts design;
    for (const auto& [name, text] : texts) {
        const auto box = calc::InputNamed(name);
        if (!box) throw py::key_error("unknown field " + runtime::QuotedText(name, false));
        design[*box] = text;
    }
    design.mounting = MountingFrom(mounting);
    const calc::Evaluation e = calc::Evaluate(design);
    if (!e.ok()) RaiseCalculationError(e, py::none());
    py::dict inputs;
    for (calc::InputBox box : calc::kDisplayOrder) {
        inputs[py::str(std::string(calc::FieldName(box)))] = calc::InputValue(e.inputs, box);
    }
    inputs["mounting"] = std::string(calc::MountingName(design.mounting));
    py::dict steps;
    for (const calc::Quantity& q : calc::Quantities()) {
        if (q.kind == calc::QuantityKind::kIntermediate) {
            steps[py::str(std::string(q.name))] = q.value(e);
        }
    }
    if (const auto rise = calc::CellRise(e); rise && rise->value) steps["dT"] = *rise->value;
    py::dict out;
    out["result"] = calc::ResultText(e.imax());
    out["Imax"] = e.imax();
    out["inputs"] = inputs;
    out["steps"] = steps;
    return out;
}

std::string ResultText(double imax) {
    if (!std::isfinite(imax)) throw py::value_error("the result text needs a finite Imax");
    return calc::ResultText(imax);
}

// The inputs as numbers, the window's defaults for those not given; `unknown` is not used.
py::dict Solve(const std::string& unknown_name, const std::map<std::string, double>& given,
               const std::string& mounting, std::optional<double> at) {
    const auto unknown = calc::UnknownNamed(unknown_name);
    if (!unknown) {
        throw py::value_error("unknown must be " + calc::UnknownList() + ", not " +
                              runtime::QuotedText(unknown_name, false));
    }
    const calc::InputBox solved = calc::BoxOf(*unknown);
    calc::StabilityInputs in;
    for (calc::InputBox box : calc::kInputBoxes) {
        calc::InputValue(in, box) = runtime::TextToDouble(calc::DefaultText(box));
    }
    for (const auto& [name, value] : given) {
        const auto box = calc::InputNamed(name);
        if (!box) throw py::key_error("unknown field " + runtime::QuotedText(name, false));
        if (*box == solved) {
            throw py::value_error(calc::GivenAsWellMessage("solve", calc::FieldName(solved)));
        }
        calc::InputValue(in, *box) = value;
    }
    in.svia = MountingFrom(mounting) == calc::Mounting::SVIA;
    if (at && !std::isfinite(*at)) {
        // As --at takes it: a value no box can hold.
        runtime::RuntimeError error(std::isnan(*at) ? runtime::ErrorKind::kTypeMismatch
                                                    : runtime::ErrorKind::kOverflow);
        error.set_source({"at", "--at", runtime::ShortestText(*at)});
        RaiseCalculationError(calc::RecordOf(error, calc::kConvertTargetStep), py::none(), error);
    }
    if (at && !calc::IsTargetCurrent(*at)) {
        throw py::value_error("at must be " + std::string(calc::kTargetCurrentRule));
    }
    const calc::Solution solution = calc::SolveInputs(in, *unknown, at);
    if (!solution.known.ok()) RaiseCalculationError(solution.known, py::none());
    py::dict out;
    out["unknown"] = std::string(calc::FieldName(solved));
    out["status"] = std::string(calc::StatusName(solution.status));
    out["holds"] = solution.holds();
    out["value"] = solution.has_value() ? py::object(py::float_(solution.value)) : py::none();
    out["sentence"] = calc::SolutionSentence(solution, *unknown, at);
    return out;
}

}  // namespace

void RegisterDesign(py::module_& m) {
    m.def("evaluate", &Evaluate, py::arg("texts"), py::arg("mounting"));
    m.def("result_text", &ResultText, py::arg("imax"));
    m.def("solve", &Solve, py::arg("unknown"), py::arg("given"), py::arg("mounting"),
          py::arg("at"));
    py::list inputs;
    for (calc::InputBox box : calc::kDisplayOrder) {
        const calc::InputInfo& info = calc::Info(box);
        py::dict row;
        row["field"] = std::string(info.field);
        row["label"] = std::string(info.label);
        row["unit"] = std::string(info.unit);
        row["default"] = std::string(info.default_text);
        inputs.append(row);
    }
    m.attr("INPUTS") = inputs;
}

}  // namespace r2mel_python
