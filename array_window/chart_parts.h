// SPDX-License-Identifier: GPL-3.0-or-later
// The window's pictures on Qt Charts, from a module loaded when the first of them is drawn:
// Qt Charts and the libraries it brings (OpenGL, SVG) were a tenth of the window's start-up,
// and the window opens with no chart to draw.
#pragma once

#include <QPainter>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "plot/plot_data.h"

namespace array_window {

class ChartParts {
public:
    // Raised whenever this interface changes: a module of another build is refused, not run.
    static constexpr int kVersion = 2;

    virtual ~ChartParts() = default;

    // Each cell's current against the total as r2mel-plot draws it, in a view that zooms and
    // pans, with a dotted line across it at the total markTotal chooses.
    virtual QWidget* currentsChart(const plot::ArrayStates& states, QWidget* parent) const = 0;
    // Moves that line of a currentsChart's view to `total_mA`.
    virtual void markTotal(QWidget* view, double total_mA) const = 0;
    // The layout's Z_th(t) as r2mel-plot draws it, in a view.
    virtual QWidget* zthChart(const plot::ZthData& data, QWidget* parent) const = 0;
    // The currents chart as r2mel-plot writes it (without the line) into a PNG or SVG file
    // of `size` pixels; why not, as plot::WriteChart says it.
    virtual std::optional<QString> writeCurrentsChart(const plot::ArrayStates& states,
                                                      const QString& path, QSize size) const = 0;
    // The Z_th chart as r2mel-plot writes it, likewise.
    virtual std::optional<QString> writeZthChart(const plot::ZthData& data, const QString& path,
                                                 QSize size) const = 0;
    // A picture painted by `paint` into a PNG or SVG file, as plot::WritePainting writes it.
    virtual std::optional<QString> writePainting(
        const QString& path, QSize size, const QString& title,
        const std::function<void(QPainter&)>& paint) const = 0;
};

// The parts, the module loaded on the first call; or null, with `why` it could not be.
const ChartParts* LoadChartParts(QString* why);

}  // namespace array_window

// The module's one entry point: its parts, or null when `version` is not its own.
extern "C" const array_window::ChartParts* r2mel_chart_parts(int version);
