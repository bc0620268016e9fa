// SPDX-License-Identifier: GPL-3.0-or-later
#include "transient.h"

#include <cmath>
#include <string>
#include <vector>

#include "array.h"
#include "calc/array_design.h"
#include "calc/transient.h"

namespace r2mel_python {

namespace {

using calc::array::ArrayInput;

// Z(t) of a layout: the keywords the layout and its heat capacity take, read and checked as
// r2mel.array reads them; the times in seconds, ascending (none: those of --zth).
py::dict Zth(int rows, int columns, const py::dict& inputs, std::vector<double> times) {
    if (times.empty()) times = calc::array::LogTimes(1e-9, 10, 100);  // --zth's
    // Inputs that are neither passed nor filled from the material below keep the values set here.
    calc::array::ArrayDesign design = calc::array::DefaultDesign();
    const double shape[2] = {static_cast<double>(rows), static_cast<double>(columns)};
    if (auto error = calc::array::SetNumbers(design, ArrayInput::kShape, shape)) {
        throw py::value_error(error->Message("rows, columns"));
    }
    // Indexed by the ArrayInput value. Only numbers set from a keyword are marked, so the material
    // loop below can tell them from defaults.
    std::array<bool, calc::array::kArrayInputCount> given{};
    for (const auto& [key, value] : inputs) {
        // None counts as not passed: the input stays unmarked.
        if (value.is_none()) continue;
        const std::string keyword = py::cast<std::string>(key);
        // Only the choice is stored here. Its values are read after the loop, so the order of the
        // keywords in the dict does not matter.
        if (keyword == calc::array::Info(ArrayInput::kMaterial).keyword) {
            design.material = MaterialOf(value);
            continue;
        }
        std::optional<ArrayInput> input;
        for (ArrayInput candidate :
             {ArrayInput::kPitch, ArrayInput::kEmitter, ArrayInput::kStripes,
              ArrayInput::kSubstrate, ArrayInput::kConductivity, ArrayInput::kExtraRth,
              ArrayInput::kDensity, ArrayInput::kSpecificHeat}) {
            if (calc::array::Info(candidate).keyword == keyword) input = candidate;
        }
        if (!input)
            throw py::type_error("zth() got an unexpected keyword argument '" + keyword + "'");
        std::vector<double> values;
        // A Python str is a sequence too; without the second test it would be taken apart into
        // characters. A lone number becomes a list of one, so SetNumbers serves both.
        if (py::isinstance<py::sequence>(value) && !py::isinstance<py::str>(value)) {
            for (const auto& item : py::reinterpret_borrow<py::sequence>(value)) {
                values.push_back(py::cast<double>(item));
            }
        } else {
            values.push_back(py::cast<double>(value));
        }
        if (auto error = calc::array::SetNumbers(design, *input, values)) {
            throw py::value_error(error->Message(keyword));
        }
        given[static_cast<std::size_t>(*input)] = true;
    }
    // Runs after the loop, once the material is final, and skips marked inputs, which would
    // otherwise lose the caller's values.
    for (ArrayInput input : calc::array::kMaterialInputs) {
        if (!given[static_cast<std::size_t>(input)]) calc::array::SetFromMaterial(design, input);
    }
    // Checked last, on the completed design; the error itself tells which input to name.
    if (auto error = calc::array::DesignProblem(design)) {
        throw py::value_error(error->Message(calc::array::Info(error->input).keyword));
    }
    // The comparisons are negated so that NaN, for which each is false, is rejected as well. Equal
    // neighbours fail too: 0.1, 0.1 raises.
    for (std::size_t k = 0; k < times.size(); ++k) {
        // An infinity is no time (R is the steady matrix, r2mel.array's "matrix").
        if (!(times[k] > 0) || !std::isfinite(times[k]) || (k > 0 && !(times[k] > times[k - 1]))) {
            throw py::value_error("times must be finite, above zero and ascending");
        }
    }
    calc::array::ImpedanceTable table;
    {
        // Other Python threads may run during the calculation, so this block must touch no Python
        // object. The lock is back before the dict is built.
        py::gil_scoped_release release;
        table = calc::array::ImpedanceTableOf(design.layout, design.capacity, times);
    }
    py::dict out;
    out["times_s"] = table.times_s;
    out["names"] = table.names;
    out["K_per_W"] = table.values;
    return out;
}

}  // namespace

void RegisterTransient(py::module_& m) {
    // No argument has a default: the caller passes the keywords as one dict, and an empty list for
    // the default times.
    m.def("zth", &Zth, py::arg("rows"), py::arg("columns"), py::arg("inputs"), py::arg("times"));
}

}  // namespace r2mel_python
