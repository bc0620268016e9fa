// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/array_chart.h"

#include <QAreaSeries>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "plot/chart.h"

namespace plot {

namespace {

// The most of the plot's width and height the legend may take; more, and it is left out.
constexpr qreal kMostLegend = 0.6;

}  // namespace

std::unique_ptr<QChart> BuildCurrentsChart(const ArrayStates& states) {
    auto chart = std::make_unique<QChart>();
    const std::size_t last = states.totals_mA.size() - 1;
    const Extremes e = ExtremesAt(states, last);
    const double span = e.high - e.low > Noise(e.high) ? e.high - e.low : 1;
    auto* x_axis = new QValueAxis;
    auto* y_axis = new QValueAxis;
    x_axis->setTitleText(QStringLiteral("total current (mA)"));
    y_axis->setTitleText(QStringLiteral("each cell's current (mA)"));
    chart->addAxis(x_axis, Qt::AlignBottom);
    chart->addAxis(y_axis, Qt::AlignLeft);
    double highest = 0;
    // The cells in order of their rise at the end, so that the hottest is drawn on top.
    std::vector<int> order(static_cast<std::size_t>(states.cells()));
    for (int i = 0; i < states.cells(); ++i) order[static_cast<std::size_t>(i)] = i;
    std::ranges::sort(order, [&](int a, int b) {
        return states.rises_K[last][static_cast<std::size_t>(a)] <
               states.rises_K[last][static_cast<std::size_t>(b)];
    });
    std::vector<QLineSeries*> cells;
    for (int cell : order) {
        auto* series = new QLineSeries;
        for (std::size_t r = 0; r < states.totals_mA.size(); ++r) {
            const double current = states.currents_mA[r][static_cast<std::size_t>(cell)];
            series->append(states.totals_mA[r], current);
            highest = std::max(highest, current);
        }
        // Light colours of the scale would vanish on white: its darker two thirds.
        const double rise = states.rises_K[last][static_cast<std::size_t>(cell)];
        const double t = e.alike ? 0.675 : 0.35 + 0.65 * (rise - e.low) / span;
        QPen pen(ScaleColour(t));
        pen.setWidthF(cell == e.hottest ? 2.5 : 1.5);
        series->setPen(pen);
        if (e.alike) {
            if (cell == e.hottest) series->setName(QStringLiteral("every cell alike"));
        } else if (cell == e.hottest) {
            series->setName(e.hottest_cells + QStringLiteral(", the hottest"));
        } else if (cell == e.coolest) {
            series->setName(e.coolest_cells + QStringLiteral(", the coolest"));
        }
        cells.push_back(series);
    }
    // The cells between the coolest and the hottest have one entry for all of them: drawn
    // without a name, they read as no cell of the legend's.
    const double noise = Noise(e.high);
    for (std::size_t k = 0; k < cells.size() && !e.alike; ++k) {
        const double rise = states.rises_K[last][static_cast<std::size_t>(order[k])];
        if (rise > e.low + noise && rise < e.high - noise) {
            cells[k]->setName(QStringLiteral("the other cells, coloured by their rise between"));
            break;
        }
    }
    // A branch followed past the collapse turns back: the axis runs to its highest total.
    const double most = *std::max_element(states.totals_mA.begin(), states.totals_mA.end());
    x_axis->setRange(0, most);
    y_axis->setRange(0, highest * 1.05);
    x_axis->applyNiceNumbers();
    y_axis->applyNiceNumbers();
    // Past the runaway limit the even states hold under current drive only: shaded first,
    // under the lines.
    const std::optional<double> runaway = states.facts.runaway_mA;
    if (runaway && *runaway < most) {
        auto* upper = new QLineSeries;
        auto* lower = new QLineSeries;
        upper->append(*runaway, y_axis->max());
        // To the last even state: past the collapse there is none, under any drive.
        upper->append(most, y_axis->max());
        lower->append(*runaway, 0);
        lower->append(most, 0);
        auto* area = new QAreaSeries(upper, lower);
        // An area series does not own its edges.
        upper->setParent(area);
        lower->setParent(area);
        area->setName(
            QStringLiteral("current drive only (runaway %1 mA)").arg(LimitText(*runaway)));
        area->setBrush(QColor(0x55, 0x77, 0xaa, 40));
        QPen edge(QColor(0x55, 0x77, 0xaa));
        edge.setStyle(Qt::DashDotLine);
        edge.setWidthF(1);
        area->setPen(edge);
        chart->addSeries(area);
        area->attachAxis(x_axis);
        area->attachAxis(y_axis);
        for (QLegendMarker* marker : chart->legend()->markers(area)) {
            marker->setShape(QLegend::MarkerShapeRectangle);
            marker->setBrush(QColor(0x55, 0x77, 0xaa, 90));
        }
    }
    for (QLineSeries* series : cells) {
        chart->addSeries(series);
        series->attachAxis(x_axis);
        series->attachAxis(y_axis);
        // Left out of the legend, marked so that FitLegend counts only what is in it.
        if (series->name().isEmpty()) {
            for (QLegendMarker* marker : chart->legend()->markers(series)) {
                marker->setVisible(false);
                marker->setProperty("r2mel-left-out", true);
            }
        }
    }
    auto* share = new QLineSeries;
    share->setName(QStringLiteral("the equal share, total / %1").arg(states.cells()));
    share->append(0, 0);
    share->append(most, most / states.cells());
    QPen dashed(QColor(0x44, 0x44, 0x44));
    dashed.setStyle(Qt::DashLine);
    dashed.setWidthF(1.5);
    share->setPen(dashed);
    chart->addSeries(share);
    share->attachAxis(x_axis);
    share->attachAxis(y_axis);
    for (QValueAxis* axis : {x_axis, y_axis}) {
        LabelsForStep(*axis, (axis->max() - axis->min()) / (axis->tickCount() - 1));
    }
    QString title =
        QStringLiteral("Each cell's current, %1 × %2 array, ").arg(states.rows).arg(states.columns);
    if (Followed(states)) {
        title += QStringLiteral(
                     "followed past the collapse at %1 mA, where states of current drive "
                     "only go on")
                     .arg(LimitText(CollapseOf(states)));
    } else {
        title += QStringLiteral("up to %1 mA").arg(LimitText(most));
    }
    if (!states.facts.complete) {
        title += QStringLiteral(", cut short: the branch was lost after %1 mA")
                     .arg(LimitText(states.totals_mA[last]));
    }
    SetTitle(*chart, title);
    UseOneFace(*chart);
    // The legend inside the plot's top left corner, one entry a line: there the lines never
    // are (each cell's current starts near the equal share, below the diagonal of the plot),
    // and a row of entries under a narrow chart would cut their names short.
    QLegend* legend = chart->legend();
    legend->detachFromChart();
    legend->setAlignment(Qt::AlignLeft);
    legend->setBackgroundVisible(true);
    legend->setBrush(QColor(255, 255, 255, 230));
    legend->setPen(QPen(QColor(0xbb, 0xbb, 0xbb)));
    QObject::connect(chart.get(), &QChart::plotAreaChanged, legend, [legend](const QRectF& area) {
        const QFontMetricsF metrics(legend->font());
        qreal widest = 0;
        int shown = 0;
        for (QLegendMarker* marker : legend->markers()) {
            if (marker->property("r2mel-left-out").toBool()) continue;
            widest = std::max(widest, metrics.horizontalAdvance(marker->label()));
            ++shown;
        }
        const qreal inset = std::min(10.0, area.width() / 50);
        // Qt's marker, spacing and margins; narrower than that it shortens the names.
        const QSizeF size(std::min(widest + 4 * metrics.height(), area.width() - 2 * inset),
                          shown * (metrics.height() + 8) + 24);
        legend->setGeometry(QRectF(area.topLeft() + QPointF(inset, inset), size));
        // A plot too small for it would be all legend: the lines matter more.
        legend->setVisible(size.width() <= kMostLegend * area.width() &&
                           size.height() <= kMostLegend * area.height());
        legend->update();
    });
    return chart;
}

}  // namespace plot
