// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis of an array's layout: its thermal matrix, limits and cells.
#pragma once

#include <pybind11/pybind11.h>

namespace r2mel_python {

namespace py = pybind11;

void RegisterArray(py::module_& module);

}  // namespace r2mel_python
