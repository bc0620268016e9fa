// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors.h"

#include <string>

#include "runtime/errors.h"

namespace r2mel_python {

namespace {

PyObject* g_calculation_error = nullptr;

}  // namespace

void RegisterErrors(py::module_& module) {
    g_calculation_error = PyErr_NewExceptionWithDoc(
        "r2mel.CalculationError",
        "A run-time error of the calculation, as the window reports it. Attributes: number "
        "(5, 6, 11 or 13), description, step (the step that failed), input, box and text (for "
        "a value that is not a number a box can hold), index (the element's index, for arrays) "
        "and report (the window's message). field is the old name of input.",
        PyExc_ArithmeticError, nullptr);
    module.attr("CalculationError") = py::handle(g_calculation_error);
}

void RaiseCalculationError(const calc::ErrorRecord& record, py::object index,
                           const runtime::RuntimeError& error) {
    std::string message = "run-time error " + std::to_string(record.number) + " (" +
                          record.description + ") at " + record.step;
    if (record.has_source()) {
        message += ": " + record.input + " is " + runtime::QuotedText(record.text, false);
    }
    if (!index.is_none() && py::len(index) > 0) {
        message += ", element " + std::string(py::str(index));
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
    instance.attr("index") = std::move(index);
    instance.attr("report") = runtime::ReportText(error, false);
    PyErr_SetObject(g_calculation_error, instance.ptr());
    throw py::error_already_set();
}

void RaiseCalculationError(const calc::Evaluation& e, py::object index) {
    RaiseCalculationError(calc::RecordOf(e), std::move(index), *e.error);
}

}  // namespace r2mel_python
