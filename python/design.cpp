// SPDX-License-Identifier: GPL-3.0-or-later
#include "design.h"

#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "calc/error_record.h"
#include "calc/evaluate.h"
#include "calc/solve.h"
#include "calc/solve_text.h"
#include "errors.h"
#include "numbers.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace r2mel_python {

namespace {

// A mounting's name, flag or code, as imax takes it (an unknown one is error 13 at its step,
// which `bad` says).
calc::Mounting MountingFrom(py::handle mounting, bool& bad) {
    const MountingArgument m = ReadMounting(mounting, py::none(), py::none());
    if (!m.scalar) throw py::type_error("mounting must be one name, flag or code here");
    bad = *m.scalar == kBadMounting;
    return *m.scalar == kFlipChip ? calc::Mounting::FlipChip : calc::Mounting::SVIA;
}

[[noreturn]] void RaiseBadMounting(py::handle mounting) {
    runtime::RuntimeError error(runtime::ErrorKind::kTypeMismatch);
    error.set_source({std::string(calc::kMountingField), "SVIA / FlipChip", ElementText(mounting)});
    RaiseCalculationError(calc::RecordOf(error, calc::Step::kMounting), py::none(), error);
}

// r2mel-cli's warnings of an evaluation, for the inputs it converted.
void WarnOf(const calc::Evaluation& e, int stacklevel) {
    for (calc::InputBox box : calc::kDisplayOrder) {
        if (e.reached <= calc::ConversionStep(box)) continue;
        const double value = calc::InputValue(e.inputs, box);
        const std::string_view why = calc::Implausibility(box, value);
        if (why.empty()) continue;
        std::string warning = std::string(calc::FieldName(box)) + " is ";
        runtime::AppendShortestText(warning, value);
        Warn(warning + "; " + std::string(why), stacklevel);
    }
}

// The error of an evaluation, naming the user's own value where its number says less.
[[noreturn]] void RaiseNaming(const calc::Evaluation& e,
                              const std::map<std::string, std::string>& own_texts) {
    if (const auto& source = e.error->source()) {
        if (const auto own = own_texts.find(source->name); own != own_texts.end()) {
            const runtime::RuntimeError error = WithText(*e.error, own->second);
            RaiseCalculationError(calc::RecordOf(error, e.reached), py::none(), error);
        }
    }
    RaiseCalculationError(e, py::none());
}

// values: the boxes' texts (str) or numbers by canonical field name (the wrapper maps any
// case). A number is the text that gives it back exactly (an int its digits); a value no
// box holds fails as such a box does, naming the user's value.
py::dict Evaluate(const py::dict& values, py::handle mounting, int stacklevel) {
    calc::DesignTexts design;
    calc::InputMap<std::string> texts;  // alive for the evaluation
    std::map<std::string, std::string> own_texts;
    for (const auto& [key, value] : values) {
        const std::string name = py::cast<std::string>(key);
        const auto box = calc::InputNamed(name);
        if (!box) throw py::key_error("unknown field " + runtime::QuotedText(name, false));
        std::string& text = texts[*box];
        if (PyUnicode_Check(value.ptr())) {
            text = py::cast<std::string>(value);
        } else if (PyLong_CheckExact(value.ptr())) {
            text = py::str(value).cast<std::string>();
        } else {
            const std::optional<double> number = NumberOf(value, name);
            if (number && std::isfinite(*number)) {
                text = runtime::ShortestText(*number);
            } else {
                // The text of a box that fails the same way: beyond the range, or no number.
                text = number && std::isinf(*number) ? (*number > 0 ? "1e999" : "-1e999") : "";
                own_texts[std::string(calc::FieldName(*box))] = ElementText(value);
            }
        }
        design[*box] = text;
    }
    bool bad_mounting = false;
    design.mounting = MountingFrom(mounting, bad_mounting);
    const calc::Evaluation e = calc::Evaluate(design);
    WarnOf(e, stacklevel);
    if (bad_mounting && (e.ok() || e.reached > calc::Step::kMounting)) RaiseBadMounting(mounting);
    if (!e.ok()) RaiseNaming(e, own_texts);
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

// The result box's text; as r2mel-cli's batch leaves a failed row's result empty, NaN (the
// errors="nan" mode's failure) is "", and limit()'s +inf is " SAFE".
std::string ResultText(py::handle imax) {
    const std::optional<double> value = NumberOf(imax, "imax");
    if (!value || std::isnan(*value)) return "";
    if (std::isinf(*value)) return *value > 0 ? " SAFE" : calc::ResultText(*value);
    return calc::ResultText(*value);
}

// The inputs by the package's rule, the window's defaults for those not given; `unknown` is
// not used.
py::dict Solve(const std::string& unknown_name, const py::dict& given, py::handle mounting,
               py::handle at_value, int stacklevel) {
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
    std::map<std::string, std::string> own_texts;
    for (const auto& [key, value] : given) {
        const std::string name = py::cast<std::string>(key);
        const auto box = calc::InputNamed(name);
        if (!box) throw py::key_error("unknown field " + runtime::QuotedText(name, false));
        if (*box == solved) {
            throw py::value_error(calc::GivenAsWellMessage("solve", calc::FieldName(solved)));
        }
        const std::optional<double> number = NumberOf(value, name);
        calc::InputValue(in, *box) = number.value_or(std::numeric_limits<double>::quiet_NaN());
        if (!number || (!std::isfinite(*number) && !PyFloat_Check(value.ptr()))) {
            own_texts[std::string(calc::FieldName(*box))] = ElementText(value);
        }
    }
    bool bad_mounting = false;
    in.svia = MountingFrom(mounting, bad_mounting) == calc::Mounting::SVIA;
    std::optional<double> at;
    if (!at_value.is_none()) {
        const std::optional<double> number = NumberOf(at_value, "at");
        at = number.value_or(std::numeric_limits<double>::quiet_NaN());
        if (!std::isfinite(*at)) {
            // As --at takes it: a value no box can hold.
            runtime::RuntimeError error(std::isnan(*at) ? runtime::ErrorKind::kTypeMismatch
                                                        : runtime::ErrorKind::kOverflow);
            error.set_source({"at", "--at",
                              number && PyFloat_Check(at_value.ptr()) ? runtime::ShortestText(*at)
                                                                      : ElementText(at_value)});
            RaiseCalculationError(calc::RecordOf(error, calc::kConvertTargetStep), py::none(),
                                  error);
        }
        if (!calc::IsTargetCurrent(*at)) {
            throw py::value_error("at must be " + std::string(calc::kTargetCurrentRule));
        }
    }
    const calc::Solution solution = calc::SolveInputs(in, *unknown, at);
    WarnOf(solution.known, stacklevel);
    if (bad_mounting && (solution.known.ok() || solution.known.reached > calc::Step::kMounting)) {
        RaiseBadMounting(mounting);
    }
    if (!solution.known.ok()) RaiseNaming(solution.known, own_texts);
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
    m.def("evaluate", &Evaluate, py::arg("texts"), py::arg("mounting"), py::arg("stacklevel"));
    m.def("result_text", &ResultText, py::arg("imax"));
    m.def("solve", &Solve, py::arg("unknown"), py::arg("given"), py::arg("mounting"), py::arg("at"),
          py::arg("stacklevel"));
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
