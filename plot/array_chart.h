// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of an array's states: each cell's current against the total, and a map of
// the cells coloured by how far each runs above the base.
#pragma once

#include <QChart>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <optional>

#include "plot/plot_data.h"

namespace plot {

// One line per cell, coloured by its rise at the last row; the hottest and the coolest cell
// in the legend, beside the equal share every cell would carry alone.
std::unique_ptr<QChart> BuildCurrentsChart(const ArrayStates& states);

// What a map drawn to scale needs of the layout: the cells' pitch and their emitters.
struct MapGeometry {
    double pitch_x = 0, pitch_y = 0;               // um, between cell centres
    double emitter_width = 0, emitter_length = 0;  // um, of each stripe
    int stripes = 1;                               // per cell, evenly over the pitch along x
};

// The cells as a grid, row 1 at the top, each filled by its rise at `row` on a sequential
// scale that reads in grey as well, its value written in it where it fits; the scale in
// degrees C beside it and a title naming the total and the hottest cell. With `to_scale`
// each cell is its pitch and shows its emitter stripes, a bar below giving the length.
void PaintMap(QPainter& painter, const QRect& area, const ArrayStates& states, std::size_t row,
              const std::optional<MapGeometry>& to_scale = std::nullopt);

// The map in a window.
class MapWidget : public QWidget {
public:
    MapWidget(ArrayStates states, std::size_t row, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArrayStates states_;
    std::size_t row_;
};

}  // namespace plot
