// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of a sweep or a boundary, built with Qt Charts from what the CSV held.
#pragma once

#include <QChart>
#include <QSize>
#include <QValueAxis>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "plot/plot_data.h"
#include "plot/ticks.h"

namespace plot {

// A crossing of the operating current: where, on which curve (its index), and whether the
// limit holds (is at or above the current) below it in x or above.
struct CrossingAt {
    double x;
    std::size_t curve;
    bool holds_below;
};

// Where the curves meet the operating current, along the line as it is drawn: between rows,
// between a row and the model's points closing in on a SAFE edge, and between the model's
// points between rows, each as the model has it between the two either side
// (calc::CrossingsOf); where it does not (no design, a row exactly at the current), straight
// on the logarithmic axis as the line is drawn.
std::vector<CrossingAt> CrossingMarks(const PlotData& data, double at_mA);
// Their x alone.
std::vector<double> Crossings(const PlotData& data, double at_mA);

// A sweep: Imax (mA, logarithmic) against the swept input, one line per series, the ranges
// stable at any current shaded and labelled "SAFE", failed rows marked at the bottom, and
// with `at_mA` a horizontal line with each crossing marked and labelled. A boundary: the
// answer against the swept input, its stable side shaded and labelled. Axis titles carry
// units; the title names the inputs held fixed and the mounting.
// `size` is the picture's, for the model's points to draw between rows (at least one per
// pixel column) and the labels' decimals.
std::unique_ptr<QChart> BuildChart(const PlotData& data, std::optional<double> at_mA,
                                   QSize size = QSize(900, 560));

// Each label of the chart where it belongs after a layout, a zoom or a pan: shown only where
// its point is in the plot and its text fits there without overprinting another (a label
// near the top goes under its point), a crossing's value given again to the axis's new
// resolution.
void PlaceLabels(QChart& chart);

// A line of many points as the pixels can show it: the points split into `columns` equal
// ranges of x, and of each the first, the lowest, the highest and the last, in order. Every
// extreme of every column stays; a line of no more than 4 `columns` points is as it is.
std::vector<Point> Thin(const std::vector<Point>& line, std::size_t columns);

// The labels of a logarithmic axis from `low` to `high` (above zero): at each power of ten
// where the range spans three decades or more, at 1, 2 and 5 times one where less, and at
// round steps where even those would leave fewer than three; every label in one format, plain
// (0.002, 500, 100000) or, where a label would need more than six digits, powers of ten
// (1e+06, 2e-05).
std::vector<std::pair<double, QString>> LogAxisLabels(double low, double high);

// The nearest of 1, 2 and 5 times a power of ten at or below `value` (above it with `up`):
// a logarithmic axis's ends.
double Round125(double value, bool up);

// Every label of `axis` with the decimals its ticks' `step` needs ("5.0", "5.2"; "3", "4"):
// one number format for the whole axis.
void LabelsForStep(QValueAxis& axis, double step);

// Ticks on `axis` at the multiples of `step`, labelled as above.
void TicksAtStep(QValueAxis& axis, double step);

// Sets the chart's title, kept as given for FitTitle.
void SetTitle(QChart& chart, const QString& title);
// The title as given.
QString TitleOf(const QChart& chart);

// The title in as many lines as `width` pixels need, broken after its commas and its dash,
// never cut: Qt Charts would elide a long one from its end, and the inputs held fixed are
// what the reader needs from it. Returns the number of lines.
int FitTitle(QChart& chart, qreal width);

// The legend's text made smaller, down to 6 points, where its entries would not all fit in
// `height` pixels: Qt Charts would leave the last ones off.
void FitLegend(QChart& chart, qreal height);

// Both, for a chart drawn at `size` pixels.
void FitToSize(QChart& chart, QSizeF size);

// Every text of the chart in Liberation Sans, which the package depends on.
void UseOneFace(QChart& chart);

}  // namespace plot
