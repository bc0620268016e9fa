// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel._r2mel: the compiled part of the r2mel package. The package's __init__.py gives it
// its signatures, defaults and pandas support; every number comes from calc's evaluation.
#include <pybind11/pybind11.h>

#include "array.h"
#include "design.h"
#include "errors.h"
#include "imax.h"
#include "transient.h"

namespace py = pybind11;

PYBIND11_MODULE(_r2mel, m) {
    m.doc() = "The compiled core of the r2mel package.";
    r2mel_python::RegisterErrors(m);
    m.def("imax", &r2mel_python::Imax, py::arg("numbers"), py::arg("masks"), py::arg("mounting"),
          py::arg("categories"), py::arg("errors"), py::arg("limit"));
    m.def("imax_of_scalars", &r2mel_python::ImaxOfScalars, py::arg("cell"), py::arg("N"),
          py::arg("Rb"), py::arg("beta"), py::arg("Re"), py::arg("Vce"), py::arg("mounting"),
          py::arg("limit"));
    r2mel_python::RegisterDesign(m);
    r2mel_python::RegisterArray(m);
    r2mel_python::RegisterTransient(m);
    m.attr("__version__") = R2MEL_VERSION;
}
