// SPDX-License-Identifier: GPL-3.0-or-later
#include "array_window/layout_map.h"

#include <QPainter>

namespace array_window {

LayoutMap::LayoutMap(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Layout map"));
}

void LayoutMap::setStates(plot::ArrayStates states, plot::MapGeometry geometry) {
    row_ = states.totals_mA.size() - 1;
    states_ = std::move(states);
    geometry_ = geometry;
    placeholder_.clear();
    update();
}

void LayoutMap::clear(const QString& why) {
    states_.reset();
    placeholder_ = why;
    setAccessibleDescription(why);
    update();
}

void LayoutMap::setRow(std::size_t row) {
    if (!states_ || row >= states_->totals_mA.size() || row == row_) return;
    row_ = row;
    update();
}

void LayoutMap::paint(QPainter& painter, const QRect& area) const {
    if (states_) plot::PaintMap(painter, area, *states_, row_, geometry_);
}

void LayoutMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (states_) {
        paint(painter, rect());
        return;
    }
    // In the window's own colours, which a dark palette keeps legible.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                     placeholder_);
}

}  // namespace array_window
