// SPDX-License-Identifier: GPL-3.0-or-later
// An array's layout as a designer gives it: rows x columns of cells at a pitch, each with
// its emitter stripes, on a slab; and the cells' thermal matrix from it.
#pragma once

#include <Eigen/Dense>
#include <optional>
#include <string>
#include <vector>

#include "calc/thermal_matrix.h"

namespace calc::array {

struct Layout {
    int rows = 1;
    int columns = 8;             // along x
    double pitch_x = 30;         // um, between cell centres
    double pitch_y = 40;         // um
    double emitter_width = 3;    // um, along x
    double emitter_length = 20;  // um, along y
    int stripes = 1;             // per cell, side by side along x, evenly over the cell's pitch
    Slab slab;
    double extra_rth = 0;  // K/W added to each cell's own term, to match a measured one
    // Flip-chip: each cell's own path to the heat sink through its bump, K/W, in parallel
    // with the substrate; 0 for none (through-substrate vias only).
    double bump_rth = 0;

    int cells() const { return rows * columns; }
};

// Why no array has this layout ("the stripes overlap: ..."), or nullopt. Checked before
// anything is allocated: the matrices the analysis holds at once beyond `max_bytes` included
// (the stripes' (cells x stripes)^2 while it builds the cells' matrix, 16 of the cells' size
// while it solves). What passes is analysed in time bounded by its stripes' number.
std::optional<std::string> LayoutProblem(const Layout& layout, double max_bytes = 2.0 * (1 << 30));

// The same with the part of the layout to blame, for a front end to point at.
enum class LayoutPart {
    kShape,
    kPitch,
    kEmitter,
    kStripes,
    kSubstrate,
    kConductivity,
    kExtraRth,
    kBumpRth
};
struct LayoutIssue {
    LayoutPart part;
    std::string why;
};
std::optional<LayoutIssue> LayoutIssueOf(const Layout& layout, double max_bytes = 2.0 * (1 << 30));

// Every stripe of every cell, cell by cell in rows (row 0 first, column 0 first).
std::vector<Rectangle> Stripes(const Layout& layout);

// The cells' thermal matrix (K/W): the mean rise over cell i's stripes per watt shared
// equally by cell j's, plus the extra resistance on the diagonal; with bumps, the network
// in which each cell also loses heat through its own: (R^-1 + I / R_bump)^-1.
Eigen::MatrixXd CellThermalMatrix(const Layout& layout);

}  // namespace calc::array
