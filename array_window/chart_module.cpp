// SPDX-License-Identifier: GPL-3.0-or-later
// The window's charts, built into a module of their own with r2mel-plot's chart code.
#include <QChart>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <memory>

#include "array_window/chart_parts.h"
#include "plot/array_chart.h"
#include "plot/chart_view.h"
#include "plot/render.h"
#include "plot/zth_chart.h"

namespace array_window {

namespace {

// Builds the Qt Charts pictures and hands them to the window through one exported entry point. The
// on-screen currents chart gets an extra line series, empty at first, which markTotal later finds
// by its object name and fills with two points. The file writers build a fresh chart from the
// data, so neither that line nor any zoom on screen reaches a file. Parts holds no state of its
// own; what must be remembered lives in the chart inside the view.
constexpr const char* kTotalLine = "r2mel-chosen-total";

// Gives null for a null view, a widget that is no QChartView, or a chart without the line. The
// static_cast relies on currentsChart giving this name to a QLineSeries alone.
QLineSeries* TotalLine(QWidget* view) {
    auto* chart_view = qobject_cast<QChartView*>(view);
    if (chart_view == nullptr) return nullptr;
    for (QAbstractSeries* series : chart_view->chart()->series()) {
        if (series->objectName() == QLatin1String(kTotalLine)) {
            return static_cast<QLineSeries*>(series);
        }
    }
    return nullptr;
}

class Parts final : public ChartParts {
public:
    QWidget* currentsChart(const plot::ArrayStates& states, QWidget* parent) const override {
        std::unique_ptr<QChart> chart = plot::BuildCurrentsChart(states);
        // The chosen total as a line across the chart, on the axes the chart chose.
        auto* x_axis = static_cast<QValueAxis*>(chart->axes(Qt::Horizontal).front());
        auto* y_axis = static_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
        // Read before the line joins and set again afterwards, so that attaching an empty series
        // cannot rescale the chart.
        const double x_min = x_axis->min(), x_max = x_axis->max();
        const double y_min = y_axis->min(), y_max = y_axis->max();
        auto* line = new QLineSeries;
        line->setObjectName(QLatin1String(kTotalLine));
        QPen pen(QColor(0x33, 0x33, 0x33));
        pen.setStyle(Qt::DotLine);
        pen.setWidthF(1.5);
        line->setPen(pen);
        chart->addSeries(line);
        line->attachAxis(x_axis);
        line->attachAxis(y_axis);
        x_axis->setRange(x_min, x_max);
        y_axis->setRange(y_min, y_max);
        for (QLegendMarker* legend : chart->legend()->markers(line)) legend->setVisible(false);
        return new plot::ChartView(chart.release(), parent);
    }

    void markTotal(QWidget* view, double total_mA) const override {
        QLineSeries* line = TotalLine(view);
        if (line == nullptr) return;
        // The last attached axis is the vertical one because currentsChart attaches x first, then
        // y; swapping those calls would break this.
        auto* y_axis = static_cast<QValueAxis*>(line->attachedAxes().back());
        // With a total of 700 and a y axis from 0 to 50, the points are (700, 0) and (700, 50).
        // The ends follow the axis range at the time of the call.
        line->replace(QList<QPointF>{{total_mA, y_axis->min()}, {total_mA, y_axis->max()}});
    }

    QWidget* zthChart(const plot::ZthData& data, QWidget* parent) const override {
        return new plot::ChartView(plot::BuildZthChart(data).release(), parent);
    }

    std::optional<QString> writeCurrentsChart(const plot::ArrayStates& states, const QString& path,
                                              QSize size) const override {
        const std::unique_ptr<QChart> chart = plot::BuildCurrentsChart(states);
        return plot::WriteChart(*chart, path, size);
    }

    std::optional<QString> writeZthChart(const plot::ZthData& data, const QString& path,
                                         QSize size) const override {
        const std::unique_ptr<QChart> chart = plot::BuildZthChart(data);
        return plot::WriteChart(*chart, path, size);
    }

    std::optional<QString> writePainting(
        const QString& path, QSize size, const QString& title,
        const std::function<void(QPainter&)>& paint) const override {
        return plot::WritePainting(path, size, title, paint);
    }
};

}  // namespace

}  // namespace array_window

// The parts are one static object of the module, so callers must not delete the pointer.
extern "C" Q_DECL_EXPORT const array_window::ChartParts* r2mel_chart_parts(int version) {
    static const array_window::Parts parts;
    return version == array_window::ChartParts::kVersion ? &parts : nullptr;
}
