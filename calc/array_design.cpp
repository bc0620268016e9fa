// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/array_design.h"

#include <cmath>

#include "calc/stability.h"

namespace calc::array {

std::optional<std::string> DesignProblem(const ArrayDesign& d) {
    if (auto problem = LayoutProblem(d.layout)) return problem;
    if (!std::isfinite(d.source_resistance) || d.source_resistance < 0) {
        return "the source resistance must not be negative";
    }
    if (!std::isfinite(d.alpha) || d.alpha < 0 || d.alpha > 10) {
        return "the conductivity's exponent must be from 0 to 10";
    }
    if (!std::isfinite(d.base_temperature) || !(d.base_temperature > 0)) {
        return "the base temperature must be above zero kelvin";
    }
    for (std::size_t a = 0; a < d.spread.size(); ++a) {
        const auto& [cell, fraction] = d.spread[a];
        for (std::size_t b = 0; b < a; ++b) {
            if (d.spread[b].first == cell) return "the spread names a cell twice";
        }
        if (cell < 0 || cell >= d.layout.cells()) return "the spread names a cell the array lacks";
        if (!std::isfinite(fraction) || !(fraction > -1)) {
            return "a cell's saturation current cannot fall by all of it or more";
        }
    }
    return std::nullopt;
}

Cells CellsOf(const ArrayDesign& d) {
    Cells cells;
    cells.R = CellThermalMatrix(d.layout);
    cells.Vce = d.Vce;
    cells.Reff = EffectiveEmitterResistance(d.Rb, d.beta, d.Re);
    cells.drive_resistance = d.source_resistance / (d.beta + 1);
    cells.alpha = d.alpha;
    cells.base_temperature = d.base_temperature;
    if (!d.spread.empty()) {
        cells.is_spread = Eigen::VectorXd::Zero(d.layout.cells());
        for (const auto& [cell, fraction] : d.spread) cells.is_spread(cell) += fraction;
    }
    return cells;
}

}  // namespace calc::array
