// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/array_map.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "io/array_states.h"
#include "plot/ticks.h"

namespace plot {

namespace {

// Paul Tol's YlOrBr: sequential, safe for colour-blind readers and in grey.
const QColor kScale[] = {
    QColor(0xff, 0xff, 0xe5), QColor(0xff, 0xf7, 0xbc), QColor(0xfe, 0xe3, 0x91),
    QColor(0xfe, 0xc4, 0x4f), QColor(0xfb, 0x9a, 0x29), QColor(0xec, 0x70, 0x14),
    QColor(0xcc, 0x4c, 0x02), QColor(0x99, 0x34, 0x04), QColor(0x66, 0x25, 0x06)};
constexpr int kScaleSteps = static_cast<int>(std::size(kScale)) - 1;

// `value` at three significant digits, without an exponent: 95.1, 0.0123, 1234.
QString Significant(double value) {
    if (value == 0 || !std::isfinite(value)) return QString::number(value);
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    return QString::number(value, 'f', std::max(0, 2 - magnitude));
}

// The cells whose rise is `value` but for the noise, named in order.
std::pair<QString, int> CellsAt(const ArrayStates& states, const std::vector<double>& rise,
                                double value, double noise) {
    QStringList names;
    for (std::size_t cell = 0; cell < rise.size(); ++cell) {
        if (std::fabs(rise[cell] - value) <= noise) {
            names << CellName(states, static_cast<int>(cell));
        }
    }
    const auto count = static_cast<int>(names.size());
    if (count > 4) return {names.front() + QStringLiteral(" and %1 others").arg(count - 1), count};
    if (count == 1) return {names.front(), count};
    const QString last = names.takeLast();
    return {names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last, count};
}

// What the colour scale spans: the map's own coolest to hottest cell, widened about their
// middle to the least width (not below zero where no cell is), or as fixed.
struct Scale {
    double low = 0;
    double high = 1;
    bool widened = false;
    bool fixed = false;
};

Scale ScaleOf(const Extremes& e, const std::optional<ScaleRange>& fixed) {
    if (fixed) return {fixed->low, fixed->high, false, true};
    if (e.high - e.low >= kLeastScaleK) return {e.low, e.high, false, false};
    double low = (e.low + e.high) / 2 - kLeastScaleK / 2;
    if (low < 0 && e.low >= 0) low = 0;
    return {low, low + kLeastScaleK, true, false};
}

// The ticks of the scale at round values within it, as many as `room` pixels hold at
// `pitch` pixels each, and the decimals they need.
std::pair<std::vector<double>, int> ScaleTicks(const Scale& scale, double room, double pitch) {
    const double span = scale.high - scale.low;
    const auto at_step = [&](double step) {
        std::vector<double> ticks;
        for (double k = std::ceil(scale.low / step - 1e-9); k * step <= scale.high + 1e-9 * span;
             ++k) {
            ticks.push_back(k * step);
        }
        return ticks;
    };
    // The round steps, 1, 2 and 5 times a power of ten, from one that gives a few ticks:
    // smaller while there are fewer than four and room for more, larger while they crowd.
    const auto leading = [](double step) {
        return static_cast<int>(
            std::lround(step / std::pow(10, std::floor(std::log10(step) + 1e-9))));
    };
    const auto smaller = [&](double step) {
        return step * (leading(step) == 2 ? 0.5 : leading(step) == 5 ? 0.4 : 0.5);
    };
    const auto larger = [&](double step) { return step * (leading(step) == 2 ? 2.5 : 2); };
    double step = RoundStep(span);
    std::vector<double> ticks = at_step(step);
    const auto fits = [&](const std::vector<double>& t) {
        return static_cast<double>(t.size()) * pitch <= room;
    };
    while (ticks.size() < 4 && fits(at_step(smaller(step)))) {
        step = smaller(step);
        ticks = at_step(step);
    }
    while (ticks.size() > 2 && !fits(ticks)) {
        step = larger(step);
        ticks = at_step(step);
    }
    const int decimals = std::clamp(-static_cast<int>(std::floor(std::log10(step) + 1e-9)), 0, 12);
    return {ticks, decimals};
}

}  // namespace

QColor ScaleColour(double t) {
    t = std::clamp(t, 0.0, 1.0) * kScaleSteps;
    const int i = std::min(static_cast<int>(t), kScaleSteps - 1);
    const double f = t - i;
    const QColor& a = kScale[i];
    const QColor& b = kScale[i + 1];
    return QColor::fromRgbF(static_cast<float>(a.redF() + f * (b.redF() - a.redF())),
                            static_cast<float>(a.greenF() + f * (b.greenF() - a.greenF())),
                            static_cast<float>(a.blueF() + f * (b.blueF() - a.blueF())));
}

QString CellName(const ArrayStates& states, int cell) {
    return QString::fromStdString(
        io::StatesCellName(cell / states.columns + 1, cell % states.columns + 1));
}

double Noise(double high) { return 1e-9 * std::max(std::fabs(high), 1.0); }

Extremes ExtremesAt(const ArrayStates& states, std::size_t row) {
    const auto& rise = states.rises_K[row];
    Extremes e;
    e.hottest = static_cast<int>(std::max_element(rise.begin(), rise.end()) - rise.begin());
    e.coolest = static_cast<int>(std::min_element(rise.begin(), rise.end()) - rise.begin());
    e.low = rise[static_cast<std::size_t>(e.coolest)];
    e.high = rise[static_cast<std::size_t>(e.hottest)];
    const double noise = Noise(e.high);
    e.alike = e.high - e.low <= noise;
    std::tie(e.hottest_cells, e.hottest_count) = CellsAt(states, rise, e.high, noise);
    std::tie(e.coolest_cells, e.coolest_count) = CellsAt(states, rise, e.low, noise);
    return e;
}

std::size_t PeakRow(const ArrayStates& states) {
    return static_cast<std::size_t>(
        std::max_element(states.totals_mA.begin(), states.totals_mA.end()) -
        states.totals_mA.begin());
}

bool AfterCollapse(const ArrayStates& states, std::size_t row) {
    const std::size_t peak = PeakRow(states);
    return row > peak && states.totals_mA[row] < states.totals_mA[peak];
}

bool Followed(const ArrayStates& states) { return PeakRow(states) + 1 < states.totals_mA.size(); }

double CollapseOf(const ArrayStates& states) {
    return states.facts.collapse_mA.value_or(states.totals_mA[PeakRow(states)]);
}

QString LimitText(double mA) {
    if (!std::isfinite(mA) || mA <= 0) return QString::number(mA);
    const int magnitude = static_cast<int>(std::floor(std::log10(mA)));
    const int decimals = std::max(0, 3 - magnitude);
    QString text = QString::number(mA, 'f', decimals);
    // Rounded up: one step of the last digit down, which is below the limit.
    if (text.toDouble() > mA)
        text = QString::number(text.toDouble() - std::pow(10, -decimals), 'f', decimals);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    return text;
}

std::optional<std::size_t> RowNear(const std::vector<double>& totals_mA, double at_mA) {
    std::optional<std::size_t> best;
    for (std::size_t row = 0; row < totals_mA.size(); ++row) {
        const double off = std::fabs(totals_mA[row] - at_mA);
        if (off <= kAtTolerance * std::fabs(at_mA) &&
            (!best || off < std::fabs(totals_mA[*best] - at_mA))) {
            best = row;
        }
    }
    return best;
}

void PaintMap(QPainter& painter, const QRect& area, const ArrayStates& states, std::size_t row,
              const std::optional<MapGeometry>& to_scale, const std::optional<ScaleRange>& fixed) {
    const Extremes e = ExtremesAt(states, row);
    const Scale scale = ScaleOf(e, fixed);
    const auto& rise = states.rises_K[row];
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, Qt::white);
    QFont font(QStringLiteral("Liberation Sans"));
    // Smaller in a small picture, so that the grid keeps some room beside the texts.
    font.setPointSizeF(std::clamp(std::min(area.width() / 50.0, area.height() / 30.0), 7.0, 11.0));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int margin = metrics.height();

    QString title =
        e.alike
            ? QStringLiteral("Rise above the base at %1 mA: every cell %2 K")
                  .arg(LimitText(states.totals_mA[row]), Significant(e.high))
            : QStringLiteral(
                  "Rise above the base at %1 mA: the hottest %2 %3 at %4 K, the coolest %5 at "
                  "%6 K")
                  .arg(LimitText(states.totals_mA[row]),
                       e.hottest_count == 1 ? QStringLiteral("cell") : QStringLiteral("cells"),
                       e.hottest_cells, Significant(e.high), e.coolest_cells, Significant(e.low));
    if (AfterCollapse(states, row)) {
        title += QStringLiteral(", on the branch after the collapse at %1 mA")
                     .arg(LimitText(CollapseOf(states)));
    } else if (states.facts.runaway_mA && states.totals_mA[row] > *states.facts.runaway_mA) {
        title += QStringLiteral(", above the runaway limit of %1 mA: a state of current drive only")
                     .arg(LimitText(*states.facts.runaway_mA));
    }
    if (!states.facts.complete && row + 1 == states.totals_mA.size()) {
        title += QStringLiteral(", the last state found before the branch was lost");
    }
    // What the colour scale spans, under the grid.
    QString note;
    if (scale.fixed) {
        int above = 0, below = 0;
        for (double value : rise) {
            above += value > scale.high;
            below += value < scale.low;
        }
        note = QStringLiteral("Colour scale fixed at %1 to %2 K")
                   .arg(QString::number(scale.low), QString::number(scale.high));
        const auto cells = [](int n) {
            return n == 1 ? QStringLiteral("1 cell") : QStringLiteral("%1 cells").arg(n);
        };
        if (above > 0) note += QStringLiteral(", %1 above it drawn at its top").arg(cells(above));
        if (below > 0) {
            note += QStringLiteral(", %1 below it drawn at its bottom").arg(cells(below));
        }
        note += QStringLiteral(".");
    } else if (scale.widened) {
        note = (e.alike
                    ? QStringLiteral("The cells are alike")
                    : QStringLiteral("The cells differ by %1 K").arg(Significant(e.high - e.low))) +
               QStringLiteral(": the colour scale is its least width, %1 K.")
                   .arg(QString::number(kLeastScaleK));
    } else {
        note = QStringLiteral("Colour scale from the coolest cell to the hottest (at least %1 K).")
                   .arg(QString::number(kLeastScaleK));
    }
    // As many lines as the picture's width needs, never cut; a small picture takes the room
    // from the grid, which shrinks first.
    const int title_width = std::max(area.width() - 2 * margin, margin);
    const int title_height =
        metrics.boundingRect(QRect(0, 0, title_width, 0), Qt::TextWordWrap, title).height();
    const QRect title_box(area.left() + margin, area.top() + margin / 2, title_width,
                          title_height + margin / 2);
    painter.setPen(Qt::black);
    painter.drawText(title_box, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, title);
    const int note_height =
        metrics.boundingRect(QRect(0, 0, title_width, 0), Qt::TextWordWrap, note).height();
    const QRect note_box(area.left() + margin, area.bottom() - margin / 2 - note_height,
                         title_width, note_height);
    painter.drawText(note_box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, note);

    // The scale on the right, the grid in what is left, its cells square.
    const int scale_width = metrics.horizontalAdvance(QStringLiteral("000.00 K")) + 3 * margin;
    const QRect grid_box(area.left() + margin, title_box.bottom() + margin,
                         std::max(1, area.width() - 3 * margin - scale_width),
                         std::max(1, note_box.top() - title_box.bottom() - 2 * margin));
    // Square cells, or to scale each cell its pitch, with room below for the length bar.
    const double bar_room = to_scale ? 2.5 * metrics.height() : 0;
    double um = 0;  // pixels to the micrometre, to scale
    double cell_width = std::min(grid_box.width() / static_cast<double>(states.columns),
                                 grid_box.height() / static_cast<double>(states.rows));
    double cell_height = cell_width;
    if (to_scale) {
        um = std::min(
            grid_box.width() / (states.columns * to_scale->pitch_x),
            std::max(0.0, grid_box.height() - bar_room) / (states.rows * to_scale->pitch_y));
        cell_width = um * to_scale->pitch_x;
        cell_height = um * to_scale->pitch_y;
    }
    const double side = std::min(cell_width, cell_height);
    const QPointF origin(
        grid_box.left() + (grid_box.width() - cell_width * states.columns) / 2,
        grid_box.top() + (grid_box.height() - bar_room - cell_height * states.rows) / 2);
    const double span = scale.high - scale.low;
    // Cells drawn to scale touch, as their pitch has them; square ones stand apart.
    const double gap = to_scale ? 1.0 : std::max(1.0, side * 0.06);
    QFont small = font;
    double points = side / 5;
    if (to_scale) {
        // Small enough to stand below the stripes, where that is not too small to read.
        const double below = (cell_height - gap - um * to_scale->emitter_length) / 2;
        points = std::min(points, std::max(6.0, (below - 3) / 1.6));
    }
    small.setPointSizeF(std::clamp(points, 6.0, 11.0));
    const QFontMetrics small_metrics(small);
    painter.setFont(small);
    for (int cell = 0; cell < states.cells(); ++cell) {
        const double value = rise[static_cast<std::size_t>(cell)];
        const double t = std::clamp((value - scale.low) / span, 0.0, 1.0);
        const QRectF box(origin.x() + (cell % states.columns) * cell_width + gap / 2,
                         origin.y() + (cell / states.columns) * cell_height + gap / 2,
                         cell_width - gap, cell_height - gap);
        painter.fillRect(box, ScaleColour(t));
        painter.setPen(QColor(0x88, 0x88, 0x88));
        painter.drawRect(box);
        const QColor ink = t > 0.55 ? Qt::white : Qt::black;
        QRectF label_box = box;
        if (to_scale) {
            // The stripes side by side over the pitch, centred on the cell; the value below
            // them where it fits, else over them.
            const QPointF centre = box.center();
            const double stripe_pitch = cell_width / to_scale->stripes;
            const double width = um * to_scale->emitter_width;
            const double length = um * to_scale->emitter_length;
            QColor fill = ink;
            fill.setAlpha(60);
            painter.setPen(QPen(ink, 1));
            for (int i = 0; i < to_scale->stripes; ++i) {
                const double x = centre.x() + (i - (to_scale->stripes - 1) / 2.0) * stripe_pitch;
                const QRectF stripe(x - width / 2, centre.y() - length / 2, width, length);
                painter.fillRect(stripe, fill);
                painter.drawRect(stripe);
            }
            const QRectF below(box.left(), centre.y() + length / 2, box.width(),
                               box.bottom() - (centre.y() + length / 2));
            if (small_metrics.height() < below.height() - 2) label_box = below;
        }
        const QString label = Significant(value);
        if (small_metrics.horizontalAdvance(label) < label_box.width() - 4 &&
            small_metrics.height() < label_box.height() - (to_scale ? 2 : 4)) {
            if (to_scale && label_box == box) {
                // Over the stripes: on the cell's own colour, so that the value reads.
                const QRectF behind = painter.boundingRect(label_box, Qt::AlignCenter, label);
                painter.fillRect(behind.adjusted(-1, 0, 1, 0), ScaleColour(t));
            }
            painter.setPen(ink);
            painter.drawText(label_box, Qt::AlignCenter, label);
        }
    }
    if (to_scale) {
        // One pitch along x, as a bar below the first column.
        painter.setFont(font);
        painter.setPen(Qt::black);
        const double y = origin.y() + cell_height * states.rows + 0.75 * metrics.height();
        const double left = origin.x();
        const double right = left + cell_width;
        painter.drawLine(QPointF(left, y), QPointF(right, y));
        painter.drawLine(QPointF(left, y - margin / 4.0), QPointF(left, y + margin / 4.0));
        painter.drawLine(QPointF(right, y - margin / 4.0), QPointF(right, y + margin / 4.0));
        const QString pitch =
            QStringLiteral("pitch %1 × %2 µm")
                .arg(QString::number(to_scale->pitch_x), QString::number(to_scale->pitch_y));
        // Beside the bar where the grid's width leaves room, else below it.
        if (right + margin / 2.0 + metrics.horizontalAdvance(pitch) <= grid_box.right()) {
            painter.drawText(QPointF(right + margin / 2.0, y + metrics.ascent() / 2.0 - 1), pitch);
        } else {
            painter.drawText(QPointF(left, y + margin / 4.0 + metrics.ascent()), pitch);
        }
    }

    // The scale, bottom to top, its ticks at round values.
    painter.setFont(font);
    const QRectF bar(grid_box.right() + 2 * margin, grid_box.top() + margin / 2.0, margin,
                     std::max(1.0, grid_box.height() - 1.0 * margin));
    QLinearGradient gradient(bar.bottomLeft(), bar.topLeft());
    for (int i = 0; i <= kScaleSteps; ++i) {
        gradient.setColorAt(static_cast<double>(i) / kScaleSteps, kScale[i]);
    }
    painter.fillRect(bar, gradient);
    painter.setPen(QColor(0x88, 0x88, 0x88));
    painter.drawRect(bar);
    painter.setPen(Qt::black);
    const auto [ticks, decimals] = ScaleTicks(scale, bar.height(), 1.5 * metrics.height());
    for (double tick : ticks) {
        const double y = bar.bottom() - (tick - scale.low) / span * bar.height();
        painter.drawLine(QPointF(bar.right(), y), QPointF(bar.right() + margin / 3.0, y));
        const QString label = QString::number(tick, 'f', decimals) + QStringLiteral(" K");
        painter.drawText(QPointF(bar.right() + margin / 2.0, y + metrics.ascent() / 2.0 - 1),
                         label);
    }
    painter.restore();
}

MapWidget::MapWidget(ArrayStates states, std::size_t row, std::optional<ScaleRange> fixed,
                     QWidget* parent)
    : QWidget(parent), states_(std::move(states)), row_(row), fixed_(fixed) {
    setWindowTitle(QStringLiteral("R2MEL array map"));
}

void MapWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintMap(painter, rect(), states_, row_, std::nullopt, fixed_);
}

}  // namespace plot
