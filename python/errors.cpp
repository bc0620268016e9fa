// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors.h"

#include <string>
#include <utility>

#include "runtime/errors.h"

namespace r2mel_python {

namespace {

PyObject* g_calculation_error = nullptr;
PyObject* g_warning = nullptr;

// A long text (a 400-digit int) as a message shows it: its ends and its length.
std::string Shown(const std::string& text) {
    constexpr std::size_t kLongest = 60;
    if (text.size() <= kLongest) return runtime::QuotedText(text, false);
    return runtime::QuotedText(text.substr(0, 24) + "..." + text.substr(text.size() - 12), false) +
           " (" + std::to_string(text.size()) + " characters)";
}

}  // namespace

void RegisterErrors(py::module_& module) {
    // A ValueError too: an input of the right type whose value the calculation cannot take.
    const py::tuple bases =
        py::make_tuple(py::handle(PyExc_ArithmeticError), py::handle(PyExc_ValueError));
    g_calculation_error = PyErr_NewExceptionWithDoc(
        "r2mel.CalculationError",
        "A run-time error of the calculation, as the window reports it (an ArithmeticError "
        "and a ValueError). Attributes: number (5, 6, 11 or 13), description, step (the step "
        "that failed), input, box and text (for a value that is not a number a box can hold, "
        "as the user gave it), position (the element's index tuple, for arrays), index (the "
        "same, or a Series' label there) and report (the window's message). field is the old "
        "name of input.",
        bases.ptr(), nullptr);
    module.attr("CalculationError") = py::handle(g_calculation_error);
    g_warning = PyErr_NewExceptionWithDoc(
        "r2mel.R2melWarning",
        "What r2mel-cli warns of on stderr: an input no real design has (a cell size not above "
        "zero, a cell count that is not whole), which the model computes with all the same. "
        "Filter it, or raise it, as any warning.",
        PyExc_UserWarning, nullptr);
    module.attr("R2melWarning") = py::handle(g_warning);
}

py::object ElementIndex(const py::object& position, const py::object& labels) {
    if (position.is_none() || labels.is_none() || py::len(position) == 0) return position;
    return labels[py::tuple(position)[0]];
}

std::string ElementName(const py::object& position, const py::object& labels) {
    if (labels.is_none()) return py::str(position);
    return py::repr(ElementIndex(position, labels));
}

void RaiseCalculationError(const calc::ErrorRecord& record, py::object position,
                           const runtime::RuntimeError& error, py::object labels) {
    std::string message = "run-time error " + std::to_string(record.number) + " (" +
                          record.description + ") at " + record.step;
    if (record.has_source()) message += ": " + record.input + " is " + Shown(record.text);
    if (!position.is_none() && py::len(position) > 0) {
        message += ", element " + ElementName(position, labels);
    }
    py::object instance = py::reinterpret_borrow<py::object>(g_calculation_error)(message);
    const auto text_or_none = [&](const std::string& text) -> py::object {
        return record.has_source() ? py::object(py::str(text)) : py::none();
    };
    instance.attr("number") = record.number;
    instance.attr("description") = record.description;
    instance.attr("step") = record.step;
    instance.attr("input") = text_or_none(record.input);
    instance.attr("field") = text_or_none(record.input);
    instance.attr("box") = text_or_none(record.box);
    instance.attr("text") = text_or_none(record.text);
    instance.attr("index") = ElementIndex(position, labels);
    instance.attr("position") = std::move(position);
    instance.attr("report") = runtime::ReportText(error, false);
    PyErr_SetObject(g_calculation_error, instance.ptr());
    throw py::error_already_set();
}

void RaiseCalculationError(const calc::Evaluation& e, py::object position, py::object labels) {
    RaiseCalculationError(calc::RecordOf(e), std::move(position), *e.error, std::move(labels));
}

runtime::RuntimeError WithText(const runtime::RuntimeError& error, std::string text) {
    runtime::RuntimeError changed = error;
    if (auto source = error.source()) {
        source->text = std::move(text);
        changed.set_source(std::move(*source));
    }
    return changed;
}

void Warn(const std::string& message, int stacklevel) {
    if (PyErr_WarnEx(g_warning, message.c_str(), stacklevel) != 0) throw py::error_already_set();
}

}  // namespace r2mel_python
