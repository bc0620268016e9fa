// SPDX-License-Identifier: GPL-3.0-or-later
// The chart in a window: the wheel zooms about the cursor, a drag pans (a drag with Shift
// zooms to its rectangle), the arrow keys pan and + and - zoom; every change goes on a
// history that right-click or Backspace steps back through, and Home goes back to the
// start. Ticks stay at round values whatever the range.
#pragma once

#include <QChartView>
#include <QPointF>
#include <vector>

namespace plot {

class ChartView : public QChartView {
public:
    explicit ChartView(QChart* chart, QWidget* parent = nullptr);

    // The axes' ranges, horizontal then vertical.
    struct Ranges {
        double x_min, x_max, y_min, y_max;
        bool operator==(const Ranges&) const = default;
    };
    Ranges ranges() const;
    std::size_t history() const { return history_.size(); }

    // Zooms by `factor` (above one zooms in) about a point of the plot, in view pixels.
    void zoomAbout(QPointF at, double factor);
    void pan(QPointF by);  // in view pixels
    void back();
    void home();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;  // title and legend fitted to the size

private:
    void remember();
    void setRanges(const Ranges& ranges);
    void roundTicks();

    Ranges start_;
    std::vector<Ranges> history_;
    bool panning_ = false;
    QPointF last_;
};

}  // namespace plot
