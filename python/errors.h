// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel.CalculationError: the error record of calc/, as a Python exception.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

#include "calc/error_record.h"
#include "calc/steps.h"

namespace r2mel_python {

namespace py = pybind11;

// Creates the exception class in `module` (an ArithmeticError).
void RegisterErrors(py::module_& module);

// Raises it with the record's fields as attributes, under the JSON's names, and `index`
// (the element's index tuple, or None). str() is the record in one plain line.
[[noreturn]] void RaiseCalculationError(const calc::ErrorRecord& record, py::object index,
                                        const runtime::RuntimeError& error);
[[noreturn]] void RaiseCalculationError(const calc::Evaluation& e, py::object index);

}  // namespace r2mel_python
