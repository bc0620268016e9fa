// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace r2mel_python {

namespace py = pybind11;

// The model's Imax (or, with `limit`, +inf where the array never runs away) for each design
// of the broadcast arguments: `numbers` are cell, N, Rb, beta, Re and Vce by the package's
// rule (numbers.h), `masks` for each None or the elements that are missing; `mounting` a
// name, a flag or a code or an array of them (with `mounting_mask` its missing elements), or
// with `categories` a categorical's codes. errors "raise" raises at the first failing
// element in C order; "nan" gives NaN there and returns the error numbers too. `labels` is
// a Series' index, which the error names the element by. Inputs no real design has are
// warned of as r2mel-cli warns (R2melWarning, at `stacklevel`).
py::object Imax(const py::sequence& numbers, const py::sequence& masks, const py::object& mounting,
                const py::object& mounting_mask, const py::object& categories,
                const std::string& errors, bool limit, const py::object& labels, int stacklevel);

// The same for one design of plain numbers (float, int, numpy's float64, float32, int64,
// int32) and a mounting's name, when it has a result and nothing to warn of; NotImplemented
// otherwise, for the general path to say why.
py::object ImaxOfScalars(py::handle cell, py::handle N, py::handle Rb, py::handle beta,
                         py::handle Re, py::handle Vce, py::handle mounting, bool limit);

}  // namespace r2mel_python
