// SPDX-License-Identifier: GPL-3.0-or-later
// What the package takes as a number and as a mounting, one rule for every function: a
// real number (int, float, numpy's integers and floats, Fraction, Decimal) or an array of
// them; never a truth value, a text, a complex number, a date or a duration (TypeError).
// None, pandas' NA or a masked element inside data is a missing value (error 13).
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrays.h"

namespace r2mel_python {

namespace py = pybind11;

// One numeric argument: its values as stored (a numeric dtype in the machine's byte order,
// read with `load`), where it is missing (a bool array of its shape, or None), and the
// user's own object array where it was one, for the text of a failing element.
struct NumberArgument {
    py::array values;
    Load load = Load::kFloat64;
    py::object mask = py::none();
    py::object original = py::none();
};

// The rule applied to `value` (a number, a sequence, an array; `mask` the missing elements
// the wrapper found, or None). `name` names it in a refusal.
NumberArgument ReadNumbers(py::handle value, py::handle mask, std::string_view name);

// The values as float64 and the missing elements (a bool array, or None): for functions
// that take numbers one design at a time (solve, result_text).
py::tuple NumbersOf(py::handle value, py::handle mask, const std::string& name);

// One value by the rule, for a function of one design: its number, or nullopt for a missing
// one (None, NA, the module's NA). Raises TypeError naming `name` for what is no number.
std::optional<double> NumberOf(py::handle value, std::string_view name);

// The module's missing value, r2mel._r2mel.NA: what a masked element is passed on as.
py::object MissingValue();

// A scalar given as a plain Python float or int, or a numpy float64, float32, int64 or
// int32 scalar: its value, false for anything else (which the general rule then reads).
// An int beyond the double range is left to the general rule.
bool PlainNumber(PyObject* value, double& out);

// The user's element as a message quotes it: an int's digits, a float's shortest text,
// "None", "NA".
std::string ElementText(py::handle element);

// The element of an argument of `shape` at a position of the broadcast shape (numpy's rule:
// an axis of extent one repeats).
py::tuple ArgumentIndex(const py::tuple& position, const py::array& argument);

enum Flag : std::uint8_t { kFlipChip = 0, kSvia = 1, kBadMounting = 2 };

Flag FlagNamed(std::string_view name);

// How a mounting element is read: a flag (bool: True for SVIA), a code (0 SVIA, 1
// FlipChip, or an index into a table of flags for a categorical), or a name in a
// fixed-width numpy string.
class MountingReader {
public:
    enum class Kind { kFlag, kCode, kUnicode, kBytes };

    MountingReader(Kind kind, Load load, py::ssize_t itemsize, std::vector<Flag> table);

    Flag Read(const char* p) const;
    // The same for `count` elements `step` bytes apart, into `out`.
    void ReadRow(const char* p, py::ssize_t step, py::ssize_t count, std::uint8_t* out) const;

private:
    Flag Name(const char* p) const;

    Kind kind_;
    Load load_;
    py::ssize_t itemsize_;
    std::vector<Flag> table_;
    std::vector<std::pair<std::string, Flag>> stored_;
};

// The mounting argument: an array, its reader, its missing elements and the user's values
// for the text of a bad one. `categories` is a categorical's categories (with its codes as
// `mounting`), or None.
struct MountingArgument {
    py::array array;
    std::optional<MountingReader> reader;
    py::object mask = py::none();
    py::object original = py::none();
    py::object categories = py::none();
    // The one flag of a scalar mounting; nullopt for an array.
    std::optional<Flag> scalar;
};

MountingArgument ReadMounting(py::handle mounting, py::handle mask, py::handle categories);

// The user's text of a mounting element at the broadcast position (its name, its code,
// "NA" where it is missing).
std::string MountingText(const MountingArgument& mounting, const py::tuple& position);

// Whether a plain Python object is a mounting the scalar path takes (a str), with its flag.
bool PlainMounting(PyObject* value, Flag& flag);

}  // namespace r2mel_python
