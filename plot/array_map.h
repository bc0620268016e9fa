// SPDX-License-Identifier: GPL-3.0-or-later
// The map of an array's cells coloured by how far each runs above the base, and what it
// shares with the chart of their currents: painted with QPainter alone, so that a window
// draws it without loading Qt Charts.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <vector>

#include "plot/plot_data.h"

namespace plot {

// A limit's digits that hold, four significant ones at most and never rounded up:
// 250.607 is "250.6", 92.785 "92.78", 40 "40".
QString LimitText(double mA);

// The colour scale's least width: cells within it of one another are rounding noise or
// differences no map should make look large, drawn in nearly one colour.
inline constexpr double kLeastScaleK = 1;

// A colour scale fixed by the reader (r2mel-plot --scale), K of rise; cells outside are
// drawn at its ends and counted under the map.
struct ScaleRange {
    double low = 0;
    double high = 0;
};

// The row of `totals_mA` nearest `at_mA` within `kAtTolerance` of it, relative, or nullopt.
inline constexpr double kAtTolerance = 1e-3;
std::optional<std::size_t> RowNear(const std::vector<double>& totals_mA, double at_mA);

// What a map drawn to scale needs of the layout: the cells' pitch and their emitters.
struct MapGeometry {
    double pitch_x = 0, pitch_y = 0;               // um, between cell centres
    double emitter_width = 0, emitter_length = 0;  // um, of each stripe
    int stripes = 1;                               // per cell, evenly over the pitch along x
};

// The cells as a grid, row 1 at the top, each filled by its rise at `row` on a sequential
// scale that reads in grey as well, its value written in it where it fits; the scale in K
// of rise beside it, from the coolest to the hottest cell but at least kLeastScaleK wide (or
// `fixed`), said under the grid; a title naming the total and the hottest cells, and where
// the row is past the runaway or the collapse or the branch's last before it was lost. With
// `to_scale` each cell is its pitch and shows its emitter stripes, a bar below giving the
// length.
void PaintMap(QPainter& painter, const QRect& area, const ArrayStates& states, std::size_t row,
              const std::optional<MapGeometry>& to_scale = std::nullopt,
              const std::optional<ScaleRange>& fixed = std::nullopt);

// The map in a window.
class MapWidget : public QWidget {
public:
    MapWidget(ArrayStates states, std::size_t row, std::optional<ScaleRange> fixed = std::nullopt,
              QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArrayStates states_;
    std::size_t row_;
    std::optional<ScaleRange> fixed_;
};

// What the map and the currents chart both say of the cells.

// The colour at `t` from 0 to 1 along the map's sequential scale (Paul Tol's YlOrBr).
QColor ScaleColour(double t);
QString CellName(const ArrayStates& states, int cell);
// Rises this close are one: the branch's solver leaves the last bits of equal cells apart.
double Noise(double high);

struct Extremes {
    int hottest = 0;
    int coolest = 0;
    double low = 0;
    double high = 0;
    bool alike = false;  // every cell at one rise but for the noise
    // Every cell at the highest and at the lowest rise: a symmetric layout has its mirror
    // images tied ("r1c4 and r1c5"); with more than four, the first and how many others.
    QString hottest_cells;
    QString coolest_cells;
    int hottest_count = 0;
    int coolest_count = 0;
};

Extremes ExtremesAt(const ArrayStates& states, std::size_t row);
// Where the branch turns back: the row of the highest total. Rows after it, at lower
// totals, are on the branch past the collapse (r2mel-cli --follow).
std::size_t PeakRow(const ArrayStates& states);
bool AfterCollapse(const ArrayStates& states, std::size_t row);
// The total turned back: the rows go on past the collapse.
bool Followed(const ArrayStates& states);
// The collapse a followed branch passed: as the file has it, else where its total turned.
double CollapseOf(const ArrayStates& states);

}  // namespace plot
