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

std::string LimitKind(const Layout& layout, const Cells& cells, const Limit& limit) {
    const Eigen::Index n = cells.count();
    if (limit.pattern.size() != n) return "fold";
    const double scale = cells.R.cwiseAbs().maxCoeff();
    const auto spread = [&](Eigen::Index i) {
        return cells.is_spread.size() == 0 ? 0.0 : cells.is_spread(i);
    };
    // The mirrors: across the middle column, the middle row, and both (a half turn).
    for (const auto& mirror : {std::pair{true, false}, {false, true}, {true, true}}) {
        // Plain copies: a lambda may not capture structured bindings in every compiler.
        const bool flip_x = mirror.first;
        const bool flip_y = mirror.second;
        const auto image = [&](Eigen::Index i) {
            const Eigen::Index row = i / layout.columns;
            const Eigen::Index column = i % layout.columns;
            return (flip_y ? layout.rows - 1 - row : row) * layout.columns +
                   (flip_x ? layout.columns - 1 - column : column);
        };
        bool same = true;
        for (Eigen::Index i = 0; i < n && same; ++i) {
            same = spread(image(i)) == spread(i);
            for (Eigen::Index j = 0; j < n && same; ++j) {
                same = std::fabs(cells.R(image(i), image(j)) - cells.R(i, j)) <= 1e-12 * scale;
            }
        }
        if (!same) continue;
        bool odd = true;
        for (Eigen::Index i = 0; i < n && odd; ++i) {
            odd = std::fabs(limit.pattern(image(i)) + limit.pattern(i)) <= 1e-6;
        }
        if (odd) return "symmetry-breaking";
    }
    return "fold";
}

}  // namespace calc::array
