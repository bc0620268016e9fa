// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace r2mel_python {

namespace py = pybind11;

// The model's Imax (or, with `limit`, +inf where the array never runs away) for each design
// of the broadcast arguments: `numbers` are cell, N, Rb, beta, Re and Vce as arrays of any
// numeric dtype, `masks` for each None or the elements that are missing; `mounting` a name
// or an array of names, flags (True: SVIA) or codes (0 SVIA, 1 FlipChip), or with
// `categories` a categorical's codes. errors "raise" raises at the first failing element in
// C order; "nan" gives NaN there and returns the error numbers too.
py::object Imax(const py::sequence& numbers, const py::sequence& masks, const py::object& mounting,
                const py::object& categories, const std::string& errors, bool limit);

// The same for one design of Python numbers, raising: the path of a scalar call.
py::object ImaxOfScalars(double cell, double N, double Rb, double beta, double Re, double Vce,
                         const std::string& mounting, bool limit);

}  // namespace r2mel_python
