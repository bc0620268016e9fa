// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of a sweep or a boundary, built with Qt Charts from what the CSV held.
#pragma once

#include <QChart>
#include <memory>
#include <optional>
#include <vector>

#include "plot/plot_data.h"

namespace plot {

// Where a curve meets the operating current: the x of each crossing, as the model has it
// between the two rows either side.
std::vector<double> Crossings(const PlotData& data, double at_mA);

// A sweep: Imax (mA, logarithmic) against the swept input, one line per series, the ranges
// stable at any current shaded and labelled "SAFE", failed rows marked at the bottom, and
// with `at_mA` a horizontal line with each crossing marked and labelled. A boundary: the
// answer against the swept input, its stable side shaded and labelled. Axis titles carry
// units; the title names the inputs held fixed and the mounting.
std::unique_ptr<QChart> BuildChart(const PlotData& data, std::optional<double> at_mA);

// A line of many points as the pixels can show it: the points split into `columns` equal
// ranges of x, and of each the first, the lowest, the highest and the last, in order. Every
// extreme of every column stays; a line of no more than 4 `columns` points is as it is.
std::vector<Point> Thin(const std::vector<Point>& line, std::size_t columns);

// Every text of the chart in Liberation Sans, which the package depends on.
void UseOneFace(QChart& chart);

}  // namespace plot
