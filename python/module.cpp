// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel._r2mel: the compiled part of the r2mel package. The package's __init__.py gives it
// its signatures, defaults and pandas support; every number comes from calc's evaluation.
#include <pybind11/pybind11.h>

#include "array.h"
#include "design.h"
#include "errors.h"
#include "imax.h"
#include "numbers.h"
#include "transient.h"

namespace py = pybind11;

PYBIND11_MODULE(_r2mel, m) {
    m.doc() = "The compiled core of the r2mel package.";
    r2mel_python::RegisterErrors(m);
    m.def("imax", &r2mel_python::Imax, py::arg("numbers"), py::arg("masks"), py::arg("mounting"),
          py::arg("mounting_mask"), py::arg("categories"), py::arg("errors"), py::arg("limit"),
          py::arg("labels"), py::arg("stacklevel"));
    m.def("imax_of_scalars", &r2mel_python::ImaxOfScalars, py::arg("cell"), py::arg("N"),
          py::arg("Rb"), py::arg("beta"), py::arg("Re"), py::arg("Vce"), py::arg("mounting"),
          py::arg("limit"));
    m.def("numbers", &r2mel_python::NumbersOf, py::arg("value"), py::arg("mask"), py::arg("name"));
    m.def(
        "locate",
        [](py::object error, py::object position, py::object labels) {
            // An error of one design of many, named by its element as imax names it.
            const std::string where = r2mel_python::ElementName(position, labels);
            error.attr("index") = r2mel_python::ElementIndex(position, labels);
            error.attr("position") = position;
            error.attr("args") =
                py::make_tuple(py::str(error.attr("args")[py::int_(0)]).cast<std::string>() +
                               ", element " + where);
            return error;
        },
        py::arg("error"), py::arg("position"), py::arg("labels"));
    m.attr("NA") = r2mel_python::MissingValue();
    r2mel_python::RegisterDesign(m);
    r2mel_python::RegisterArray(m);
    r2mel_python::RegisterTransient(m);
    m.attr("__version__") = R2MEL_VERSION;
}
