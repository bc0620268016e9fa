// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the array analysis takes from a designer, checked once for every front end,
// and the cells it gives.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calc/array_layout.h"
#include "calc/electrothermal.h"

namespace calc::array {

struct ArrayDesign {
    Layout layout;
    double Vce = 5, beta = 100, Re = 0, Rb = 0;
    double source_resistance = 0;                // ohm, between the base drive and the common base
    double alpha = 0;                            // k(T) exponent; 0 for a constant conductivity
    double base_temperature = 300;               // K, where the conductivity is the layout's
    std::vector<std::pair<int, double>> spread;  // (cell, relative I_S), cells from 0
};

// Why the analysis cannot take this design (the layout's problem, an exponent or a base
// temperature out of range, a spread naming a cell the array does not have), or nullopt.
std::optional<std::string> DesignProblem(const ArrayDesign& design);

// The cells of a design DesignProblem passed: the thermal matrix, R_eff, the drive.
Cells CellsOf(const ArrayDesign& design);

// What a limit is: "symmetry-breaking" where the array is the same under one of the
// layout's mirrors and the unstable mode changes sign under it (the current parts where
// it was even: a pitchfork), otherwise "fold" (the branch turns back: under voltage drive
// the runaway always is).
std::string LimitKind(const Layout& layout, const Cells& cells, const Limit& limit);

}  // namespace calc::array
