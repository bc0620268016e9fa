// SPDX-License-Identifier: GPL-3.0-or-later
// One design at a time: the window's action on texts, the result text, the solver.
#pragma once

#include <pybind11/pybind11.h>

namespace r2mel_python {

namespace py = pybind11;

void RegisterDesign(py::module_& module);

}  // namespace r2mel_python
