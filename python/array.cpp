// SPDX-License-Identifier: GPL-3.0-or-later
#include "array.h"

#include <pybind11/eigen.h>
#include <pybind11/stl.h>

#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "calc/array_design.h"
#include "calc/array_layout.h"
#include "calc/electrothermal.h"
#include "calc/stability.h"
#include "runtime/errors.h"

namespace r2mel_python {

namespace {

py::dict Limit(const calc::array::Limit& limit, const calc::array::Layout& layout,
               const calc::array::Cells& cells) {
    py::dict out;
    out["mA"] = limit.total_A ? py::object(py::float_(*limit.total_A * 1000)) : py::none();
    out["why"] = limit.total_A ? py::object(py::none()) : py::object(py::str(limit.why));
    out["kind"] = limit.total_A ? py::object(py::str(calc::array::LimitKind(layout, cells, limit)))
                                : py::object(py::none());
    out["pattern"] = limit.pattern;
    return out;
}

py::dict Array(int rows, int columns, double pitch_x, double pitch_y, double emitter_width,
               double emitter_length, int stripes, double substrate, double conductivity,
               double extra_rth, double bump_rth, double alpha, double base_temperature,
               double source_resistance, const std::map<std::pair<int, int>, double>& spread,
               double Vce, double beta, double Re, double Rb, std::optional<double> at) {
    calc::array::ArrayDesign design;
    calc::array::Layout& layout = design.layout;
    layout.rows = rows;
    layout.columns = columns;
    layout.pitch_x = pitch_x;
    layout.pitch_y = pitch_y;
    layout.emitter_width = emitter_width;
    layout.emitter_length = emitter_length;
    layout.stripes = stripes;
    layout.slab = {substrate, conductivity};
    layout.extra_rth = extra_rth;
    layout.bump_rth = bump_rth;
    design.alpha = alpha;
    design.base_temperature = base_temperature;
    design.source_resistance = source_resistance;
    for (const auto& [cell, fraction] : spread) {
        const auto [row, column] = cell;
        if (row < 1 || row > rows || column < 1 || column > columns) {
            throw py::value_error("spread names a cell the array lacks");
        }
        design.spread.emplace_back((row - 1) * columns + (column - 1), fraction);
    }
    if (const auto problem = calc::array::DesignProblem(design)) throw py::value_error(*problem);
    for (double value : {Vce, beta, Re, Rb}) {
        if (!std::isfinite(value)) throw py::value_error("Vce, beta, Re and Rb must be finite");
    }
    if (at && !(*at > 0 && std::isfinite(*at))) {
        throw py::value_error("at must be a current above zero, in mA");
    }
    design.Vce = Vce;
    design.beta = beta;
    design.Re = Re;
    design.Rb = Rb;
    calc::array::Cells cells;
    try {
        cells = calc::array::CellsOf(design);
    } catch (const runtime::RuntimeError& error) {
        throw py::value_error(runtime::ReportText(error, false));
    }
    py::dict out;
    out["matrix"] = cells.R;
    const auto runaway = calc::array::RunawayLimit(cells);
    const auto collapse = calc::array::CollapseLimit(cells);
    out["runaway"] = Limit(runaway, layout, cells);
    out["collapse"] = Limit(collapse, layout, cells);
    if (at) {
        if (collapse.total_A && *at >= *collapse.total_A * 1000) {
            throw py::value_error("at is past the collapse limit");
        }
        const auto point = calc::array::Solve(cells, *at / 1000);
        if (!point.converged) throw py::value_error("no operating point at that current");
        py::dict state;
        state["currents_mA"] = Eigen::VectorXd(point.currents * 1000);
        state["rise_K"] = point.rise;
        out["at"] = state;
    }
    return out;
}

}  // namespace

void RegisterArray(py::module_& m) {
    m.def("array", &Array, py::arg("rows"), py::arg("columns"), py::arg("pitch_x"),
          py::arg("pitch_y"), py::arg("emitter_width"), py::arg("emitter_length"),
          py::arg("stripes"), py::arg("substrate"), py::arg("conductivity"), py::arg("extra_rth"),
          py::arg("bump_rth"), py::arg("alpha"), py::arg("base_temperature"),
          py::arg("source_resistance"), py::arg("spread"), py::arg("Vce"), py::arg("beta"),
          py::arg("Re"), py::arg("Rb"), py::arg("at"));
}

}  // namespace r2mel_python
