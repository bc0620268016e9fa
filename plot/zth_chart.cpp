// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/zth_chart.h"

#include <QCategoryAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QScatterSeries>
#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/chart.h"
#include "runtime/format.h"

namespace plot {

namespace {

// Paul Tol's bright scheme, safe for colour-blind readers, then its muted for more lines.
const QColor kColours[] = {QColor(0x44, 0x77, 0xaa), QColor(0xee, 0x66, 0x77),
                           QColor(0x22, 0x88, 0x33), QColor(0xcc, 0xbb, 0x44),
                           QColor(0x66, 0xcc, 0xee), QColor(0xaa, 0x33, 0x77),
                           QColor(0x88, 0x22, 0x55), QColor(0x33, 0x22, 0x88)};

QColor ColourOf(std::size_t i) { return kColours[i % std::size(kColours)]; }

// A time as a designer reads it: "1 ns", "200 \u00b5s", "10 s".
QString TimeLabel(double seconds) {
    const int exponent = static_cast<int>(std::floor(std::log10(seconds) + 1e-9));
    static const char* const kPrefixes[] = {"p", "n", "\u00b5", "m", ""};
    const int group = std::clamp(static_cast<int>(std::floor(exponent / 3.0)) + 4, 0, 4);
    return QString::number(seconds / std::pow(10, 3 * (group - 4)), 'g', 6) + QStringLiteral(" ") +
           QString::fromUtf8(kPrefixes[group]) + QStringLiteral("s");
}

struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void Add(double v) {
        if (v > 0 && std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
};

// A logarithmic axis whose labels are a category axis beside it, at LogAxisLabels' values,
// a time's with its prefix: Qt labels a logarithmic axis at its powers only, and in one
// format.
QLogValueAxis* LogAxis(QChart& chart, Qt::Alignment side, double low, double high,
                       const QString& title, bool time) {
    auto* axis = new QLogValueAxis;
    axis->setBase(10);
    axis->setRange(low, high);
    axis->setLabelsVisible(false);
    axis->setTitleVisible(false);
    axis->setMinorTickCount(time ? 0 : 8);
    chart.addAxis(axis, side);
    auto* labels = new QCategoryAxis;
    labels->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    labels->setLineVisible(false);
    labels->setGridLineVisible(false);
    labels->setTitleText(title);
    // The labels follow the axis through every zoom and pan.
    const auto follow = [labels, time](qreal from, qreal to) {
        for (const QString& label : labels->categoriesLabels()) labels->remove(label);
        labels->setRange(std::log10(from), std::log10(to));
        labels->setStartValue(std::log10(from));
        for (const auto& [value, text] : LogAxisLabels(from, to)) {
            labels->append(time ? TimeLabel(value) : text, std::log10(value));
        }
    };
    follow(low, high);
    QObject::connect(axis, &QLogValueAxis::rangeChanged, labels, follow);
    chart.addAxis(labels, side);
    return axis;
}

QLineSeries* Line(QChart& chart, const QString& name, const QColor& colour, qreal width,
                  Qt::PenStyle style) {
    auto* line = new QLineSeries;
    line->setName(name);
    QPen pen(colour);
    pen.setWidthF(width);
    pen.setStyle(style);
    line->setPen(pen);
    chart.addSeries(line);
    return line;
}

void Attach(QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
    series->attachAxis(x);
    series->attachAxis(y);
}

QString DutyText(double duty) {
    return QStringLiteral("D = ") + QString::fromStdString(runtime::ShortestText(duty));
}

}  // namespace

std::vector<std::string> NearestNeighbours(const ZthData& data) {
    std::vector<std::string> found;
    for (const char* name : {"r1c1-r1c2", "r1c1-r2c1"}) {
        if (std::ranges::find(data.names, name) != data.names.end()) found.emplace_back(name);
    }
    return found;
}

std::unique_ptr<QChart> BuildZthChart(const ZthData& data) {
    auto chart = std::make_unique<QChart>();
    const std::vector<double>& own = data.values.front();
    const std::vector<std::string> neighbours = NearestNeighbours(data);
    Range y;
    for (double v : own) y.Add(v);
    for (const auto& column : data.family) {
        for (double v : column) y.Add(v);
    }
    // A coupling from a hundredth of the own term's top: before that its heat has barely
    // arrived, and a logarithmic axis would run down decades of nothing.
    const double floor = y.high * 1e-2;
    for (const std::string& name : neighbours) {
        const auto i =
            static_cast<std::size_t>(std::ranges::find(data.names, name) - data.names.begin());
        for (double v : data.values[i]) {
            if (v >= floor) y.Add(v);
        }
        // One that stays below it (a thin substrate's) is drawn to its top, not left out.
        const double most = *std::ranges::max_element(data.values[i]);
        if (most > 0 && most < floor) y.Add(most / 10);
    }
    const double bottom = std::pow(10, std::floor(std::log10(y.low)));
    const double top = Round125(y.high * 1.05, true);
    const double first = data.times_s.front();
    const double last = data.times_s.back();
    QLogValueAxis* x_axis = LogAxis(*chart, Qt::AlignBottom, first, last,
                                    QStringLiteral("time, or the pulse's width t_p"), true);
    QLogValueAxis* y_axis = LogAxis(*chart, Qt::AlignLeft, bottom, top,
                                    QStringLiteral("thermal impedance Z_th (K/W)"), false);
    const auto add_column = [&](QLineSeries* line, const std::vector<double>& values) {
        for (std::size_t k = 0; k < data.times_s.size(); ++k) {
            // Points below the axis, and zeros, have no place on it: a line rising through
            // the bottom starts where its segment crosses it (straight on log-log axes), so
            // that nothing is drawn below the axis whether or not a picture's painter clips.
            if (!(values[k] > 0) || !std::isfinite(values[k])) continue;
            if (values[k] < bottom) {
                if (k + 1 < values.size() && values[k + 1] >= bottom) {
                    const double f =
                        std::log(bottom / values[k]) / std::log(values[k + 1] / values[k]);
                    line->append(
                        data.times_s[k] * std::pow(data.times_s[k + 1] / data.times_s[k], f),
                        bottom);
                }
                continue;
            }
            line->append(data.times_s[k], values[k]);
        }
        Attach(line, x_axis, y_axis);
    };
    add_column(
        Line(*chart,
             QString::fromStdString(data.names.front()) + QStringLiteral(" own, single pulse"),
             QColor(0x22, 0x22, 0x22), 2.5, Qt::SolidLine),
        own);
    for (std::size_t d = 0; d < data.duties.size(); ++d) {
        add_column(Line(*chart, DutyText(data.duties[d]), ColourOf(d), 1.5, Qt::DashLine),
                   data.family[d]);
    }
    for (std::size_t n = 0; n < neighbours.size(); ++n) {
        const auto i = static_cast<std::size_t>(std::ranges::find(data.names, neighbours[n]) -
                                                data.names.begin());
        add_column(Line(*chart, QString::fromStdString(neighbours[n]) + QStringLiteral(" coupling"),
                        n == 0 ? QColor(0x55, 0x55, 0x55) : QColor(0x99, 0x99, 0x99), 2,
                        n == 0 ? Qt::DotLine : Qt::DashDotLine),
                   data.values[i]);
    }
    SetTitle(*chart,
             QStringLiteral("Thermal impedance of the layout: ") +
                 QString::fromStdString(data.names.front()) +
                 QStringLiteral("'s own term and its duty-cycle family") +
                 // A single cell has no other to be coupled to.
                 (neighbours.empty() ? QString() : QStringLiteral(", the nearest couplings")));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    UseOneFace(*chart);
    return chart;
}

std::vector<QPointF> LowerSteps(const std::vector<double>& widths_s,
                                const std::vector<double>& limits_mA) {
    std::vector<QPointF> points;
    for (std::size_t k = 0; k < widths_s.size(); ++k) {
        if (k > 0) {
            // From the last sample on at the lower of the two, to this one.
            const double lower = std::min(limits_mA[k - 1], limits_mA[k]);
            points.emplace_back(widths_s[k - 1], lower);
            points.emplace_back(widths_s[k], lower);
        }
        points.emplace_back(widths_s[k], limits_mA[k]);
    }
    return points;
}

std::unique_ptr<QChart> BuildPulsedLimitChart(const PulsedLimits& data) {
    auto chart = std::make_unique<QChart>();
    Range x, y;
    for (const PulsedCurve& c : data.curves) {
        for (double w : c.widths_s) x.Add(w);
        for (double w : c.failed_s) x.Add(w);
        for (double w : c.stable_s) x.Add(w);
        for (double v : c.limits_mA) y.Add(v);
    }
    if (!std::isfinite(y.low)) y = {1, 10};
    if (!std::isfinite(x.low)) x = {1e-6, 1e-3};
    const double left = std::pow(10, std::floor(std::log10(x.low) + 1e-9));
    const double right = std::pow(10, std::ceil(std::log10(x.high) - 1e-9));
    double bottom = Round125(y.low / 1.05, false);
    double top = Round125(y.high * 1.05, true);
    if (top <= bottom) top = Round125(bottom * 1.5, true);
    QLogValueAxis* x_axis =
        LogAxis(*chart, Qt::AlignBottom, left, right == left ? left * 10 : right,
                QStringLiteral("pulse width t_p"), true);
    QLogValueAxis* y_axis =
        LogAxis(*chart, Qt::AlignLeft, bottom, top, QStringLiteral("pulsed limit (mA)"), false);
    for (std::size_t i = 0; i < data.curves.size(); ++i) {
        const PulsedCurve& c = data.curves[i];
        const QString name = c.duty.empty() ? QStringLiteral("pulsed limit")
                             : c.duty == "0"
                                 ? QStringLiteral("single pulse")
                                 : QStringLiteral("D = ") + QString::fromStdString(c.duty);
        auto* line = Line(*chart, name, ColourOf(i), 2, Qt::SolidLine);
        for (const QPointF& p : LowerSteps(c.widths_s, c.limits_mA)) line->append(p);
        Attach(line, x_axis, y_axis);
        auto* marks = new QScatterSeries;
        marks->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        marks->setMarkerSize(6);
        marks->setColor(ColourOf(i));
        marks->setBorderColor(ColourOf(i));
        for (std::size_t k = 0; k < c.widths_s.size(); ++k)
            marks->append(c.widths_s[k], c.limits_mA[k]);
        chart->addSeries(marks);
        Attach(marks, x_axis, y_axis);
        for (QLegendMarker* m : chart->legend()->markers(marks)) m->setVisible(false);
        // A row that failed says nothing of its limit; a row without one is stable at any
        // current: never the same mark.
        const auto rows_without = [&](const std::vector<double>& widths, const QString& what,
                                      QScatterSeries::MarkerShape shape, double at) {
            if (widths.empty()) return;
            auto* marks_of = new QScatterSeries;
            marks_of->setName(what.arg(name));
            marks_of->setMarkerShape(shape);
            marks_of->setMarkerSize(7);
            marks_of->setColor(ColourOf(i));
            for (double w : widths) marks_of->append(w, at);
            chart->addSeries(marks_of);
            Attach(marks_of, x_axis, y_axis);
        };
        rows_without(c.failed_s, QStringLiteral("failed, see its error (%1)"),
                     QScatterSeries::MarkerShapeRectangle, bottom);
        rows_without(c.stable_s, QStringLiteral("stable at any current (%1)"),
                     QScatterSeries::MarkerShapeTriangle, top);
    }
    SetTitle(*chart, QStringLiteral("Pulsed limit against the pulse's width, at the pulse's end "
                                    "(quasi-static), a line per duty cycle D"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    UseOneFace(*chart);
    return chart;
}

}  // namespace plot
