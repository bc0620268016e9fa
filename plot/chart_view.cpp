// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/chart_view.h"

#include <QKeyEvent>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>

namespace plot {

namespace {

QAbstractAxis* Axis(const QChart* chart, Qt::Orientation orientation) {
    const auto axes = chart->axes(orientation);
    return axes.isEmpty() ? nullptr : axes.first();
}

std::pair<double, double> RangeOf(const QAbstractAxis* axis) {
    if (const auto* value = qobject_cast<const QValueAxis*>(axis)) {
        return {value->min(), value->max()};
    }
    if (const auto* log = qobject_cast<const QLogValueAxis*>(axis)) return {log->min(), log->max()};
    return {0, 1};
}

void SetRange(QAbstractAxis* axis, double min, double max) {
    if (auto* value = qobject_cast<QValueAxis*>(axis)) value->setRange(min, max);
    if (auto* log = qobject_cast<QLogValueAxis*>(axis)) log->setRange(min, max);
}

// A round step for about six ticks over `span`: 1, 2 or 5 times a power of ten.
double RoundStep(double span) {
    const double raw = span / 6;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10 * power;
}

}  // namespace

ChartView::ChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
    start_ = ranges();
    roundTicks();
}

ChartView::Ranges ChartView::ranges() const {
    const auto [x_min, x_max] = RangeOf(Axis(chart(), Qt::Horizontal));
    const auto [y_min, y_max] = RangeOf(Axis(chart(), Qt::Vertical));
    return {x_min, x_max, y_min, y_max};
}

void ChartView::setRanges(const Ranges& r) {
    SetRange(Axis(chart(), Qt::Horizontal), r.x_min, r.x_max);
    SetRange(Axis(chart(), Qt::Vertical), r.y_min, r.y_max);
    roundTicks();
}

void ChartView::roundTicks() {
    for (QAbstractAxis* axis : chart()->axes()) {
        if (auto* value = qobject_cast<QValueAxis*>(axis)) {
            value->setTickType(QValueAxis::TicksDynamic);
            value->setTickAnchor(0);
            value->setTickInterval(RoundStep(value->max() - value->min()));
            value->setLabelFormat(QStringLiteral("%g"));
        }
    }
}

void ChartView::remember() { history_.push_back(ranges()); }

void ChartView::zoomAbout(QPointF at, double factor) {
    const QRectF area = chart()->plotArea();
    if (!area.contains(at) || !(factor > 0)) return;
    remember();
    // The point under the cursor stays where it is: the rectangle shrinks towards it.
    const double w = area.width() / factor;
    const double h = area.height() / factor;
    const QRectF zoomed(at.x() - (at.x() - area.left()) / factor,
                        at.y() - (at.y() - area.top()) / factor, w, h);
    chart()->zoomIn(zoomed);
    roundTicks();
}

void ChartView::pan(QPointF by) {
    chart()->scroll(-by.x(), by.y());
    roundTicks();
}

void ChartView::back() {
    if (history_.empty()) return;
    setRanges(history_.back());
    history_.pop_back();
}

void ChartView::home() {
    if (ranges() == start_) return;
    remember();
    setRanges(start_);
}

void ChartView::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) zoomAbout(event->position(), std::pow(1.25, steps));
    event->accept();
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        back();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        remember();
        setRubberBand(QChartView::RectangleRubberBand);
        QChartView::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        remember();
        panning_ = true;
        last_ = event->position();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    if (panning_) {
        pan(event->position() - last_);
        last_ = event->position();
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (panning_ && event->button() == Qt::LeftButton) {
        panning_ = false;
        if (!history_.empty() && history_.back() == ranges()) history_.pop_back();  // a click
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
    setRubberBand(QChartView::NoRubberBand);
    roundTicks();
}

void ChartView::keyPressEvent(QKeyEvent* event) {
    const QRectF area = chart()->plotArea();
    const double dx = area.width() / 10;
    const double dy = area.height() / 10;
    switch (event->key()) {
        case Qt::Key_Left:
            remember();
            pan({dx, 0});
            break;
        case Qt::Key_Right:
            remember();
            pan({-dx, 0});
            break;
        case Qt::Key_Up:
            remember();
            pan({0, dy});
            break;
        case Qt::Key_Down:
            remember();
            pan({0, -dy});
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomAbout(area.center(), 1.25);
            break;
        case Qt::Key_Minus:
            zoomAbout(area.center(), 1 / 1.25);
            break;
        case Qt::Key_Backspace:
            back();
            break;
        case Qt::Key_Home:
            home();
            break;
        default:
            QChartView::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace plot
