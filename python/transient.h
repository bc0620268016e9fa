// SPDX-License-Identifier: GPL-3.0-or-later
// The layout's thermal impedance in time, Z(t), for r2mel.zth.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace r2mel_python {

namespace py = pybind11;

void RegisterTransient(py::module_& module);

}  // namespace r2mel_python
