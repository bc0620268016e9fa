// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV of an array's states along its current (r2mel-cli --array --states), described
// once for the writer and for r2mel-plot:
//
//   total_mA, I_r1c1_mA, ..., I_rRcC_mA, dT_r1c1_K, ..., dT_rRcC_K
//
// the cells row by row from 1, each cell's current then each cell's rise.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace io {

inline constexpr std::string_view kTotalColumn = "total_mA";

// "r2c3" for the cell of row 2, column 3 (from 1).
std::string StatesCellName(int row, int column);

// The header line, line break included.
std::string StatesHeaderLine(int rows, int columns);

// One row, line break included, each value in its shortest text that reads back exactly.
void AppendStatesRow(std::string& out, double total_mA, std::span<const double> currents_mA,
                     std::span<const double> rises_K);

struct StatesShape {
    int rows = 0;
    int columns = 0;
    int cells() const { return rows * columns; }
};

// The array a header describes; nullopt with `why` for one that is not this layout.
std::optional<StatesShape> ReadStatesHeader(std::span<const std::string_view> header,
                                            std::string& why);

}  // namespace io
