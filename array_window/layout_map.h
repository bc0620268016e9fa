// SPDX-License-Identifier: GPL-3.0-or-later
// The array's layout drawn to scale, each cell coloured by its rise at the chosen total: the
// map r2mel-plot draws, from the same painter.
#pragma once

#include <QWidget>
#include <optional>

#include "plot/array_map.h"
#include "plot/plot_data.h"

namespace array_window {

class LayoutMap : public QWidget {
public:
    explicit LayoutMap(QWidget* parent = nullptr);

    // The states to draw, at their last row until setRow.
    void setStates(plot::ArrayStates states, plot::MapGeometry geometry);
    // No states: `why` in their place.
    void clear(const QString& why);
    void setRow(std::size_t row);

    bool hasStates() const { return states_.has_value(); }
    std::size_t row() const { return row_; }
    const QString& placeholder() const { return placeholder_; }

    // The picture as it is drawn, into any painter (a file's).
    void paint(QPainter& painter, const QRect& area) const;

    QSize sizeHint() const override { return {460, 340}; }
    QSize minimumSizeHint() const override { return {200, 150}; }  // as the charts'

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<plot::ArrayStates> states_;
    plot::MapGeometry geometry_;
    std::size_t row_ = 0;
    QString placeholder_;
};

}  // namespace array_window
