// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel.CalculationError: the error record of calc/, as a Python exception; and
// r2mel.R2melWarning, r2mel-cli's warnings.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "calc/error_record.h"
#include "calc/steps.h"

namespace r2mel_python {

namespace py = pybind11;

// Creates the exception and warning classes in `module`.
void RegisterErrors(py::module_& module);

// Raises it with the record's fields as attributes, under the JSON's names. `position` is
// the element's index tuple (empty for one design) or None; `labels` a Series' index, whose
// label at the position is then the error's `index`. str() is the record in one plain line.
[[noreturn]] void RaiseCalculationError(const calc::ErrorRecord& record, py::object position,
                                        const runtime::RuntimeError& error,
                                        py::object labels = py::none());
[[noreturn]] void RaiseCalculationError(const calc::Evaluation& e, py::object position,
                                        py::object labels = py::none());

// The same error naming another text for its input: the user's own (an int's digits, "NA")
// where the number it gave says less.
runtime::RuntimeError WithText(const runtime::RuntimeError& error, std::string text);

// Where an element is, as the messages name it: the label of a Series (its repr), or the
// index tuple.
std::string ElementName(const py::object& position, const py::object& labels);
// The label of a Series at a position, or the position itself.
py::object ElementIndex(const py::object& position, const py::object& labels);

// Issues an r2mel.R2melWarning (raising what a filter turned it into).
void Warn(const std::string& message, int stacklevel);

}  // namespace r2mel_python
