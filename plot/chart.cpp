// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/chart.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QFontMetricsF>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "calc/evaluate.h"
#include "calc/inputs.h"
#include "calc/solve.h"
#include "calc/sweep_boundary.h"

namespace plot {

namespace {

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString AxisTitle(calc::InputBox box) {
    const calc::InputInfo& info = calc::Info(box);
    return info.unit.empty()
               ? Q(info.label)
               : Q(info.label) + QStringLiteral(" (") + Q(info.unit) + QStringLiteral(")");
}

// The swept input's axis title and its unit (" V"), a layout's as its file names it.
QString XTitle(const PlotData& data) {
    if (!data.layout) return AxisTitle(data.x_input);
    return data.x_unit.empty()
               ? Q(data.x_label)
               : Q(data.x_label) + QStringLiteral(" (") + Q(data.x_unit) + QStringLiteral(")");
}
QString XUnit(const PlotData& data) {
    const std::string_view unit = data.layout ? data.x_unit : calc::Info(data.x_input).unit;
    return unit.empty() ? QString() : QStringLiteral(" ") + Q(unit);
}

// The curves' colours: Okabe and Ito's, told apart under the common colour-vision
// deficiencies (their yellow left out, too light on white); with a dash pattern of their
// own as well, so that no two series look alike even when the colours come round again.
const QColor kCurveColours[] = {QColor(0x00, 0x72, 0xb2), QColor(0xd5, 0x5e, 0x00),
                                QColor(0x00, 0x9e, 0x73), QColor(0xcc, 0x79, 0xa7),
                                QColor(0x56, 0xb4, 0xe9), QColor(0xe6, 0x9f, 0x00),
                                QColor(0x00, 0x00, 0x00)};
const Qt::PenStyle kCurveDashes[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                     Qt::DashDotDotLine};

QPen CurvePen(std::size_t colour, std::size_t dash) {
    QPen pen(kCurveColours[colour % std::size(kCurveColours)], 2);
    pen.setStyle(kCurveDashes[dash % std::size(kCurveDashes)]);
    return pen;
}
const QColor kSafeFill(0x2c, 0xa0, 0x2c, 60);
// Each series' SAFE strip's hatching, so that two strips differ without their colours.
const Qt::BrushStyle kStripPatterns[] = {Qt::SolidPattern, Qt::BDiagPattern,  Qt::CrossPattern,
                                         Qt::FDiagPattern, Qt::Dense5Pattern, Qt::HorPattern};
const QColor kNoBallastFill(0x88, 0x88, 0x88, 70);
// The stable side of a boundary, or of every one of several.
const QColor kStableFill(0x2c, 0xa0, 0x2c, 40);

using Interval = std::pair<double, double>;

// Where both sets of ranges hold.
std::vector<Interval> Intersection(const std::vector<Interval>& a, const std::vector<Interval>& b) {
    std::vector<Interval> both;
    for (const auto& [a_from, a_to] : a) {
        for (const auto& [b_from, b_to] : b) {
            const double from = std::max(a_from, b_from);
            const double to = std::min(a_to, b_to);
            if (from <= to) both.emplace_back(from, to);
        }
    }
    return both;
}

struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void Add(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    bool empty() const { return low > high; }
};

constexpr char kLeftOut[] = "r2mel-left-out";
constexpr char kTitleProperty[] = "r2mel-title";  // the title as given, before FitTitle
constexpr char kAnchor[] = "r2mel-anchor";        // a label's point, as given
// A crossing's label: its value, the side where the limit holds, and its unit.
constexpr char kCrossing[] = "r2mel-crossing";
constexpr char kHoldsBelow[] = "r2mel-holds-below";
constexpr char kUnit[] = "r2mel-unit";
// The line drawn from the model at this many points across the x axis at least: some three
// to a pixel column of the default picture's plot.
constexpr int kModelColumns = 2000;

// Over many decades a label every so many, for no more than a dozen.
int DecadesPerLabel(double low, double high) {
    return std::max(1, static_cast<int>(std::ceil(std::log10(high / low) / 12)));
}

// Leaves the series out of the legend, marked so that FitLegend counts only what is in it
// (a marker is not visible to Qt before its chart is shown).
void LeaveOutOfLegend(QChart* chart, QAbstractSeries* series) {
    QLegendMarker* marker = chart->legend()->markers(series).value(0);
    marker->setVisible(false);
    marker->setProperty(kLeftOut, true);
}

// The area between two lines of points, shaded, its entry in the legend or left out.
void AddArea(QChart* chart, QAbstractAxis* x_axis, QAbstractAxis* y_axis,
             const std::vector<Point>& one, const std::vector<Point>& other, const QString& name,
             const QBrush& fill, bool in_legend) {
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    for (const Point& p : one) upper->append(p.x, p.y);
    for (const Point& p : other) lower->append(p.x, p.y);
    auto* area = new QAreaSeries(upper, lower);
    // An area series does not own its edges.
    upper->setParent(area);
    lower->setParent(area);
    area->setName(name);
    area->setBrush(fill);
    area->setBorderColor(Qt::transparent);
    chart->addSeries(area);
    area->attachAxis(x_axis);
    area->attachAxis(y_axis);
    if (!in_legend) LeaveOutOfLegend(chart, area);
}

// A band from `from` to `to` in x between two heights.
void AddBand(QChart* chart, QAbstractAxis* x_axis, QAbstractAxis* y_axis, double from, double to,
             double bottom, double top, const QString& label, const QBrush& fill, bool first) {
    AddArea(chart, x_axis, y_axis, {{from, top}, {to, top}}, {{from, bottom}, {to, bottom}}, label,
            fill, first);
}

// A curve's value at `x`, straight between its points as it is drawn, and the segment it is
// on; none off its segments.
struct OnCurve {
    std::size_t segment;
    double y;
};
std::optional<OnCurve> ValueAt(const Curve& curve, double x) {
    for (std::size_t s = 0; s < curve.segments.size(); ++s) {
        const std::vector<Point>& segment = curve.segments[s];
        if (x < segment.front().x || x > segment.back().x) continue;
        const auto after = std::ranges::lower_bound(segment, x, {}, &Point::x);
        if (after->x == x) return OnCurve{s, after->y};
        const Point& before = *(after - 1);
        return OnCurve{s,
                       before.y + (after->y - before.y) * (x - before.x) / (after->x - before.x)};
    }
    return std::nullopt;
}

// Where every curve of a boundary has a value, the one farthest towards the stable side
// (the highest with `above`, else the lowest), at every x any curve has a point at: in runs,
// a new one wherever a curve has no value or goes on in another of its segments.
// Inputs no real design has are left out: a range of them is no stable side of anything.
std::vector<std::vector<Point>> FarthestOfAll(const std::vector<Curve>& curves, bool above) {
    std::vector<double> xs;
    const auto unreal = [&](double x) {
        return std::ranges::any_of(curves, [&](const Curve& curve) {
            return std::ranges::any_of(curve.unreal, [&](const auto& range) {
                return x >= range.first && x < range.second;
            });
        });
    };
    for (const Curve& curve : curves) {
        for (const auto& segment : curve.segments) {
            for (const Point& p : segment) xs.push_back(p.x);
        }
    }
    std::erase_if(xs, unreal);
    std::ranges::sort(xs);
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<std::vector<Point>> runs{{}};
    std::vector<std::size_t> segments(curves.size());  // each curve's, in the run so far
    for (double x : xs) {
        bool every = true;  // curve has a value here
        bool same_segments = true;
        double farthest = above ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity();
        for (std::size_t c = 0; c < curves.size(); ++c) {
            const auto on = ValueAt(curves[c], x);
            every = on.has_value();
            if (!on) break;
            same_segments = same_segments && on->segment == segments[c];
            segments[c] = on->segment;
            farthest = above ? std::max(farthest, on->y) : std::min(farthest, on->y);
        }
        if (!runs.back().empty() && (!every || !same_segments)) runs.emplace_back();
        if (every) runs.back().push_back({x, farthest});
    }
    std::erase_if(runs, [](const auto& run) { return run.empty(); });
    return runs;
}

// A text at a point of the chart, placed by PlaceLabels.
QScatterSeries* AddLabel(QChart* chart, QAbstractAxis* x_axis, QAbstractAxis* y_axis, double x,
                         double y, const QString& text,
                         const QColor& colour = QColor(0x1b, 0x5e, 0x20)) {
    auto* mark = new QScatterSeries;
    mark->append(x, y);
    mark->setProperty(kAnchor, QPointF(x, y));
    mark->setMarkerSize(1);
    mark->setColor(Qt::transparent);
    mark->setBorderColor(Qt::transparent);
    mark->setPointLabelsFormat(text);
    mark->setPointLabelsVisible(true);
    mark->setPointLabelsClipping(false);  // PlaceLabels keeps it inside the plot
    mark->setPointLabelsColor(colour);
    QFont font = mark->pointLabelsFont();
    font.setBold(true);
    mark->setPointLabelsFont(font);
    chart->addSeries(mark);
    mark->attachAxis(x_axis);
    mark->attachAxis(y_axis);
    LeaveOutOfLegend(chart, mark);
    return mark;
}

// A boundary segment's runs of points but for its pieces where no ballast is needed at both
// ends: there the curve's own strip says so, and every value holds.
std::vector<std::vector<Point>> OutsideNoBallast(const std::vector<Point>& segment,
                                                 const Curve& curve) {
    const auto needless = [&](const Point& p) {
        return std::ranges::any_of(curve.no_ballast, [&](const auto& range) {
            return p.x >= range.first && p.x <= range.second;
        });
    };
    std::vector<std::vector<Point>> runs{{}};
    for (std::size_t i = 1; i < segment.size(); ++i) {
        if (needless(segment[i - 1]) && needless(segment[i])) {
            if (!runs.back().empty()) runs.emplace_back();
            continue;
        }
        if (runs.back().empty()) runs.back().push_back(segment[i - 1]);
        runs.back().push_back(segment[i]);
    }
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

// A sweep's line next to a SAFE range runs on to the range's edge, where the limit grows
// without bound: the model's points between the edge and the line's first (or last) row,
// closing in on the edge (calc::LimitTowardsEdge), up to the first above `ceiling`. With
// `clip`, that one is put where the model's limit meets the ceiling (calc::CrossingBetween):
// drawn past the top of the axis, the line would run across the title.
std::vector<Point> ToTheEdges(const std::vector<Point>& segment, const Curve& curve, double ceiling,
                              bool clip) {
    if (!curve.design || segment.empty()) return segment;
    const auto approach = [&](double edge, const Point& row) {
        std::vector<Point> points;  // from the row towards the edge
        for (const calc::LimitSample& s :
             calc::LimitTowardsEdge(*curve.design, edge, row.x, ceiling)) {
            if (s.imax_mA > ceiling && clip) {
                const Point last = points.empty() ? row : points.back();
                const calc::Found top = calc::CrossingBetween(*curve.design, ceiling, s.x, last.x);
                points.push_back({top.value, ceiling});
                break;
            }
            points.push_back({s.x, s.imax_mA});
        }
        return points;
    };
    // No row of the curve between the range and the line: neither a failed row nor another
    // range.
    const auto clear = [&](double a, double b) {
        return std::ranges::none_of(curve.errors, [&](double e) { return e > a && e < b; }) &&
               std::ranges::none_of(curve.safe, [&](const auto& r) {
                   return (r.first > a && r.first < b) || (r.second > a && r.second < b);
               });
    };
    std::vector<Point> out = segment;
    for (const auto& [from, to] : curve.safe) {
        if (to < segment.front().x && clear(to, segment.front().x)) {
            std::vector<Point> before = approach(to, segment.front());
            std::ranges::reverse(before);
            out.insert(out.begin(), before.begin(), before.end());
        }
        if (from > segment.back().x && clear(segment.back().x, from)) {
            const std::vector<Point> after = approach(from, segment.back());
            out.insert(out.end(), after.begin(), after.end());
        }
    }
    return out;
}

// A sweep's line between its points from the model, a point at every `step` of x, so that
// it is the model's curve at the picture's resolution and not a chord above it (the limit
// against V_CE is convex). Where the model has no limit between two points, or one above
// `ceiling` (a SAFE range, or its pole, that no row fell in), the line is broken there.
std::vector<std::vector<Point>> FromTheModel(const std::vector<Point>& line, const Curve& curve,
                                             double step, double ceiling) {
    if (!curve.design || !(step > 0)) return {line};
    std::vector<std::vector<Point>> runs{{}};
    for (std::size_t i = 0; i < line.size(); ++i) {
        runs.back().push_back(line[i]);
        if (i + 1 == line.size()) break;
        const Point a = line[i];
        const Point b = line[i + 1];
        const double gap = b.x - a.x;
        if (!(gap > step)) continue;
        const auto pieces = static_cast<std::size_t>(std::ceil(gap / step));
        for (std::size_t k = 1; k < pieces; ++k) {
            const double x = a.x + gap * static_cast<double>(k) / static_cast<double>(pieces);
            const std::optional<double> imax = calc::LimitAt(*curve.design, x);
            if (imax && *imax > 0 && *imax <= ceiling) {
                runs.back().push_back({x, *imax});
            } else if (!runs.back().empty()) {
                runs.emplace_back();
            }
        }
    }
    std::erase_if(runs, [](const auto& run) { return run.empty(); });
    return runs;
}

// A label as a power of ten: "2e-5", "1e6", "1.5e6".
QString PowerOfTen(double value) {
    int exponent = static_cast<int>(std::floor(std::log10(value)));
    QString mantissa = QString::number(value / std::pow(10, exponent), 'g', 6);
    if (mantissa == QStringLiteral("10")) {
        mantissa = QStringLiteral("1");
        ++exponent;
    }
    return mantissa + QStringLiteral("e") + QString::number(exponent);
}

// The labels of a logarithmic axis are a category axis of its logarithm beside it (its own
// labels hidden): Qt labels a logarithmic axis at its powers only. The labels follow the
// logarithmic axis through every zoom and pan.
void LabelLogAxis(QChart* chart, QLogValueAxis* log_axis, const QString& title) {
    auto* labels = new QCategoryAxis;
    labels->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    labels->setLineVisible(false);
    labels->setTitleText(title);
    log_axis->setLabelsVisible(false);
    log_axis->setTitleVisible(false);
    chart->addAxis(labels, Qt::AlignLeft);
    const auto follow = [labels](qreal low, qreal high) {
        for (const QString& label : labels->categoriesLabels()) labels->remove(label);
        labels->setRange(std::log10(low), std::log10(high));
        labels->setStartValue(std::log10(low));
        for (const auto& [value, text] : LogAxisLabels(low, high)) {
            labels->append(text, std::log10(value));
        }
    };
    follow(log_axis->min(), log_axis->max());
    QObject::connect(log_axis, &QLogValueAxis::rangeChanged, labels, follow);
}

// The chart's two axes, and the value axis's bottom and top, which the shades reach.
struct Axes {
    QValueAxis* x = nullptr;
    QAbstractAxis* y = nullptr;
    double bottom = 0;
    double top = 0;
};

// What the axes must show: every point, SAFE edge and failed row, and a sweep's operating
// current.
std::pair<Range, Range> Extent(const PlotData& data, std::optional<double> at_mA) {
    Range x_range;
    Range y_range;
    for (const Curve& curve : data.curves) {
        for (const auto& segment : curve.segments) {
            for (const Point& p : segment) {
                x_range.Add(p.x);
                y_range.Add(p.y);
            }
        }
        for (const auto& [from, to] : curve.safe) {
            x_range.Add(from);
            x_range.Add(to);
        }
        for (double x : curve.errors) x_range.Add(x);
    }
    // The operating current's line a little inside the axis, not on its edge under the title.
    if (at_mA && data.kind == Kind::kSweep) {
        y_range.Add(*at_mA * 1.05);
        y_range.Add(*at_mA / 1.05);
    }
    if (y_range.empty()) y_range = {1, 10};
    // A single point in the middle of a range of its own scale: one a unit wide would be no
    // range at all at 1e300.
    if (x_range.low == x_range.high) {
        const double half = std::max(std::fabs(x_range.low) * 0.1, 1.0);
        x_range = {x_range.low - half, x_range.high + half};
    }
    return {x_range, y_range};
}

// A sweep's limit on a logarithmic axis: out to powers of ten, or over less than three
// decades to 1, 2 or 5 times one.
QLogValueAxis* LimitAxis(Range y_range) {
    auto* log_axis = new QLogValueAxis;
    log_axis->setBase(10);
    double bottom = std::pow(10, std::floor(std::log10(y_range.low)));
    double top = std::pow(10, std::ceil(std::log10(y_range.high)));
    if (top / bottom < 1e3) {
        bottom = Round125(y_range.low, false);
        top = Round125(y_range.high, true);
    }
    if (top <= bottom) top = Round125(bottom * 1.5, true);
    log_axis->setRange(bottom, top);
    // Its grid at the powers labelled, and between them at each 2, 3, ..., 9 or, over many
    // decades, at each decade.
    const int every = DecadesPerLabel(bottom, top);
    log_axis->setBase(std::pow(10, every));
    log_axis->setMinorTickCount(every == 1 ? 8 : every <= 10 ? every - 1 : 0);
    return log_axis;
}

// The axis from `low` to `high` out to round ticks, labelled as they need. Qt's own rounding
// overflows near the ends of the double range (a point at 1e300 would leave no axis at all):
// there, the multiples of a round step.
void NiceRange(QValueAxis& axis, double low, double high) {
    axis.setRange(low, high);
    axis.applyNiceNumbers();
    if (std::isfinite(axis.min()) && std::isfinite(axis.max()) && axis.max() > axis.min() &&
        axis.tickCount() > 1) {
        LabelsForStep(axis, (axis.max() - axis.min()) / (axis.tickCount() - 1));
        return;
    }
    const double step = RoundStep(high - low);
    const double from = std::floor(low / step) * step;
    const double to = std::ceil(high / step) * step;
    axis.setRange(from, to);
    axis.setTickCount(static_cast<int>(std::lround((to - from) / step)) + 1);
    LabelsForStep(axis, step);
}

// A boundary's answer on a value axis with a margin; a resistance's starts at zero.
QValueAxis* AnswerAxis(Range y_range, calc::InputBox unknown) {
    auto* value_axis = new QValueAxis;
    const double margin = std::max((y_range.high - y_range.low) * 0.1, 1e-3);
    double bottom = y_range.low - margin;
    const double top = y_range.high + margin;
    if (unknown != calc::InputBox::Vce) bottom = std::max(bottom, 0.0);
    NiceRange(*value_axis, bottom, top);
    return value_axis;
}

Axes AddAxes(QChart* chart, const PlotData& data, std::optional<double> at_mA,
             const QString& y_title) {
    const auto [x_range, y_range] = Extent(data, at_mA);
    Axes axes;
    axes.x = new QValueAxis;
    axes.x->setTitleText(XTitle(data));
    NiceRange(*axes.x, x_range.low, x_range.high);
    QLogValueAxis* log_axis = nullptr;
    if (data.kind == Kind::kSweep) {
        log_axis = LimitAxis(y_range);
        axes.y = log_axis;
        axes.bottom = log_axis->min();
        axes.top = log_axis->max();
    } else {
        QValueAxis* value_axis = AnswerAxis(y_range, *data.unknown);
        axes.y = value_axis;
        axes.bottom = value_axis->min();
        axes.top = value_axis->max();
    }
    axes.y->setTitleText(y_title);
    chart->addAxis(axes.x, Qt::AlignBottom);
    chart->addAxis(axes.y, Qt::AlignLeft);
    if (log_axis) LabelLogAxis(chart, log_axis, y_title);
    return axes;
}

// A sweep's SAFE ranges: full height only where every series is stable at any current;
// where only some are, a strip along the top in each one's colour, so that no band covers a
// design that runs away.
void AddSafeBands(QChart* chart, const Axes& axes, const PlotData& data) {
    const bool several = data.curves.size() > 1;
    std::vector<Interval> common =
        data.curves.empty() ? std::vector<Interval>{} : data.curves.front().safe;
    for (const Curve& curve : data.curves) common = Intersection(common, curve.safe);
    bool first_band = true;
    for (const auto& [from, to] : common) {
        AddBand(chart, axes.x, axes.y, from, to, axes.bottom, axes.top,
                several ? QStringLiteral("SAFE: every series stable at any current")
                        : QStringLiteral("SAFE: stable at any current"),
                kSafeFill, first_band);
        first_band = false;
        AddLabel(chart, axes.x, axes.y, (from + to) / 2, std::sqrt(axes.bottom * axes.top),
                 QStringLiteral("SAFE"));
    }
    // The strips: each 4 % of the logarithmic axis, stacked down from its top so that none
    // hides another, each hatched its own way so that they differ in greyscale too.
    int stacked = 0;
    for (std::size_t c = 0; several && c < data.curves.size(); ++c) {
        const Curve& curve = data.curves[c];
        if (curve.safe == common || curve.safe.empty() || !curve.owns_safe) continue;
        QColor colour = kCurveColours[(data.layout ? curve.colour : c) % std::size(kCurveColours)];
        colour.setAlpha(170);
        const QBrush brush(colour, kStripPatterns[c % std::size(kStripPatterns)]);
        const double upper = axes.top * std::pow(axes.bottom / axes.top, 0.04 * stacked);
        const double lower = axes.top * std::pow(axes.bottom / axes.top, 0.04 * (stacked + 1));
        ++stacked;
        const bool throughout = curve.segments.empty() && curve.errors.empty();
        bool named = false;
        for (const auto& [from, to] : curve.safe) {
            AddBand(
                chart, axes.x, axes.y, from, to, lower, upper,
                Q(curve.safe_label.empty() ? curve.label : curve.safe_label) +
                    (throughout ? QStringLiteral(": SAFE throughout") : QStringLiteral(": SAFE")),
                brush, !named);
            named = true;
        }
    }
}

// Where a curve's inputs are of no real design (a negative resistance, no cells): hatched
// grey over the whole height, named with the CLI's warning, never SAFE.
void AddUnrealBands(QChart* chart, const Axes& axes, const PlotData& data) {
    std::vector<Interval> drawn;
    for (const Curve& curve : data.curves) {
        for (const Interval& range : curve.unreal) {
            if (std::ranges::find(drawn, range) != drawn.end()) continue;
            AddBand(chart, axes.x, axes.y, range.first, range.second, axes.bottom, axes.top,
                    QStringLiteral("no real design (") + Q(calc::BoxLabel(curve.unreal_input)) +
                        QStringLiteral(")"),
                    QBrush(QColor(0x55, 0x55, 0x55, 150), Qt::BDiagPattern), drawn.empty());
            drawn.push_back(range);
        }
    }
}

// Where a boundary needs no ballast: a grey strip along the bottom, labelled once; with
// several series one strip for each, in its colour, stacked from the axis up, so that each
// says whose it is.
void AddNoBallastStrips(QChart* chart, const Axes& axes, const PlotData& data) {
    const bool several = data.curves.size() > 1;
    bool labelled = false;
    const double height = (several ? 0.03 : 0.05) * (axes.top - axes.bottom);
    const auto stacked = static_cast<double>(std::ranges::count_if(
        data.curves, [](const Curve& curve) { return !curve.no_ballast.empty(); }));
    double low = axes.bottom;
    for (std::size_t c = 0; c < data.curves.size(); ++c) {
        const Curve& curve = data.curves[c];
        if (curve.no_ballast.empty()) continue;
        QColor fill = kNoBallastFill;
        if (several) {
            fill = kCurveColours[c % std::size(kCurveColours)];
            fill.setAlpha(110);
        }
        bool named = false;
        for (const auto& [from, to] : curve.no_ballast) {
            AddBand(chart, axes.x, axes.y, from, to, low, low + height,
                    several ? Q(curve.label) + QStringLiteral(": no ballast needed")
                            : QStringLiteral("no ballast needed"),
                    fill, !named);
            named = true;
            if (!labelled) {
                AddLabel(chart, axes.x, axes.y, (from + to) / 2, axes.bottom + stacked * height,
                         QStringLiteral("no ballast needed"), QColor(0x44, 0x44, 0x44));
            }
            labelled = true;
        }
        if (several) low += height;
    }
}

// A boundary's stable side: more ballast (above) for Re and Rb, less voltage (below).
bool StableAbove(const PlotData& data) {
    return data.unknown && *data.unknown != calc::InputBox::Vce;
}

// A boundary's stable side shaded in full only where every series holds: beyond the farthest
// of the curves. With a limit solved for, the side holds only that limit.
void AddStableSide(QChart* chart, const Axes& axes, const PlotData& data) {
    const QString stable_side =
        data.at_mA ? QStringLiteral("limit above %1 mA").arg(QString::number(*data.at_mA, 'g', 6))
                   : QStringLiteral("stable at any current");
    const bool above = StableAbove(data);
    const double far = above ? axes.top : axes.bottom;
    const QString holds =
        data.curves.size() > 1 ? QStringLiteral("every series: ") + stable_side : stable_side;
    bool first_band = true;
    for (const std::vector<Point>& run : FarthestOfAll(data.curves, above)) {
        std::vector<Point> beyond = run;
        for (Point& p : beyond) p.y = far;
        AddArea(chart, axes.x, axes.y, run, beyond, holds, kStableFill, first_band);
        if (first_band) {
            const Point mid = run[run.size() / 2];
            AddLabel(chart, axes.x, axes.y, mid.x, (mid.y + far) / 2, holds);
        }
        first_band = false;
    }
}

// The stable side of each of several boundaries only as a strip along its line in its
// colour: a shade reaching across would cover designs of another series that do not hold.
void AddStableStrip(QChart* chart, const Axes& axes, const std::vector<Point>& segment,
                    const Curve& curve, QColor fill, bool above) {
    fill.setAlpha(60);
    for (const std::vector<Point>& run : OutsideNoBallast(segment, curve)) {
        std::vector<Point> strip = run;
        for (Point& p : strip) {
            p.y = std::clamp(p.y + (above ? 0.03 : -0.03) * (axes.top - axes.bottom), axes.bottom,
                             axes.top);
        }
        AddArea(chart, axes.x, axes.y, run, strip, QString(), fill, false);
    }
}

// A curve's failed rows, marked at the bottom of the axis.
void AddErrorMarks(QChart* chart, const Axes& axes, const Curve& curve, const QColor& colour) {
    if (curve.errors.empty()) return;
    auto* marks = new QScatterSeries;
    marks->setName(QStringLiteral("error") +
                   (curve.label.empty() ? QString() : QStringLiteral(", ") + Q(curve.label)));
    marks->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    marks->setMarkerSize(7);
    marks->setColor(colour);
    marks->setBorderColor(Qt::black);
    for (double x : curve.errors) marks->append(x, axes.bottom);
    chart->addSeries(marks);
    marks->attachAxis(axes.x);
    marks->attachAxis(axes.y);
}

// A boundary's answer at `x` as its rows give it: the solved value where it holds, zero where
// no ballast is needed; none where the solver has no value.
std::optional<double> AnswerAt(const PlotData& data, const calc::SweptDesign& design, double x) {
    calc::StabilityInputs inputs = design.inputs;
    calc::InputValue(inputs, design.swept) = x;
    const std::optional<calc::Unknown> unknown = calc::UnknownNamed(calc::FieldName(*data.unknown));
    if (!unknown) return std::nullopt;
    const calc::Solution s = calc::SolveInputs(inputs, *unknown, data.at_mA);
    const bool ballast = *data.unknown != calc::InputBox::Vce;
    if (ballast && (s.status == calc::SolveStatus::kStableWithoutBallast ||
                    s.status == calc::SolveStatus::kNegativeLimitAboveTarget ||
                    s.status == calc::SolveStatus::kNegativeStableWithoutBallast)) {
        return 0.0;
    }
    if (s.status == calc::SolveStatus::kHolds) return s.value;
    return std::nullopt;
}

// A boundary's line between its rows from the solver, a point at every `step` of x, as a
// sweep's is from the model: broken where the solver has no value between two rows.
std::vector<std::vector<Point>> BoundaryFromTheModel(const PlotData& data,
                                                     const std::vector<Point>& rows,
                                                     const Curve& curve, double step) {
    if (!curve.design || !data.unknown || !(step > 0)) return {rows};
    std::vector<std::vector<Point>> runs{{}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        runs.back().push_back(rows[i]);
        if (i + 1 == rows.size()) break;
        const double gap = rows[i + 1].x - rows[i].x;
        if (!(gap > step)) continue;
        const auto pieces = static_cast<std::size_t>(std::ceil(gap / step));
        for (std::size_t k = 1; k < pieces; ++k) {
            const double x = rows[i].x + gap * static_cast<double>(k) / static_cast<double>(pieces);
            if (const std::optional<double> y = AnswerAt(data, *curve.design, x)) {
                runs.back().push_back({x, *y});
            } else if (!runs.back().empty()) {
                runs.emplace_back();
            }
        }
    }
    std::erase_if(runs, [](const auto& run) { return run.empty(); });
    return runs;
}

// A line of rows without a model between them as no more than they say: between two rows
// the lower of the two, rising or falling at the row, so that no chord claims more.
std::vector<Point> LowerOfNeighbours(const std::vector<Point>& rows) {
    std::vector<Point> line;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        line.push_back(rows[i]);
        if (i + 1 == rows.size()) break;
        const double lower = std::min(rows[i].y, rows[i + 1].y);
        if (rows[i].y != lower) line.push_back({rows[i].x, lower});
        if (rows[i + 1].y != lower) line.push_back({rows[i + 1].x, lower});
    }
    return line;
}

// A curve's rows, each marked where there are few enough to tell apart (a line of as many
// rows as pixel columns is its rows), and a row alone always: a line of one point draws
// nothing.
void AddRowMarks(QChart* chart, const Axes& axes, const Curve& curve, const QColor& colour,
                 int columns) {
    std::size_t rows = 0;
    for (const auto& segment : curve.segments) rows += segment.size();
    const bool alone = std::ranges::any_of(curve.segments,
                                           [](const auto& segment) { return segment.size() == 1; });
    if (rows == 0 || (rows > static_cast<std::size_t>(columns) / 6 && !alone)) return;
    auto* marks = new QScatterSeries;
    marks->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    marks->setMarkerSize(rows > 40 ? 3 : 6);
    marks->setColor(colour);
    marks->setBorderColor(colour);
    for (const auto& segment : curve.segments) {
        for (const Point& p : segment) {
            if (rows <= static_cast<std::size_t>(columns) / 6 || segment.size() == 1) {
                marks->append(p.x, p.y);
            }
        }
    }
    chart->addSeries(marks);
    marks->attachAxis(axes.x);
    marks->attachAxis(axes.y);
    LeaveOutOfLegend(chart, marks);
}

// Each curve's lines (a sweep's from the model between its rows, run on to its SAFE edges),
// in the legend once, its rows marked, and its failed rows.
void AddCurves(QChart* chart, const Axes& axes, const PlotData& data, const QString& y_title,
               int columns, const std::vector<QString>& crossed) {
    const bool sweep = data.kind == Kind::kSweep;
    const bool several = data.curves.size() > 1;
    const double step = (axes.x->max() - axes.x->min()) / columns;
    for (std::size_t c = 0; c < data.curves.size(); ++c) {
        const Curve& curve = data.curves[c];
        const QColor colour =
            kCurveColours[(data.layout ? curve.colour : c) % std::size(kCurveColours)];
        bool named = false;
        for (const auto& drawn : curve.segments) {
            std::vector<std::vector<Point>> runs{drawn};
            if (curve.steps) {
                runs = {LowerOfNeighbours(drawn)};
            } else if (!sweep) {
                runs = BoundaryFromTheModel(data, drawn, curve, step);
            } else if (sweep) {
                runs =
                    FromTheModel(ToTheEdges(drawn, curve, axes.top, true), curve, step, axes.top);
            }
            for (const std::vector<Point>& segment : runs) {
                if (!sweep && several) {
                    AddStableStrip(chart, axes, segment, curve, colour, StableAbove(data));
                }
                auto* line = new QLineSeries;
                // No more points than a wide picture has pixel columns to show them in.
                for (const Point& p : Thin(segment, static_cast<std::size_t>(columns))) {
                    line->append(p.x, p.y);
                }
                line->setPen(curve.steps || data.layout ? CurvePen(curve.colour, curve.dash)
                                                        : CurvePen(c, c));
                line->setName((curve.label.empty() ? y_title : Q(curve.label)) + crossed[c]);
                chart->addSeries(line);
                line->attachAxis(axes.x);
                line->attachAxis(axes.y);
                if (named) LeaveOutOfLegend(chart, line);
                named = true;
            }
        }
        AddRowMarks(chart, axes, curve, colour, columns);
        AddErrorMarks(chart, axes, curve, colour);
    }
}

// A crossing's value to the resolution of an axis of `per_pixel` units a pixel and to four
// significant digits of its own, whichever has more decimals, rounded towards the side where
// the limit holds (down with `holds_below`): a label never claims more than the model does.
QString CrossingValue(double x, bool holds_below, double per_pixel) {
    int decimals = x != 0 ? 3 - static_cast<int>(std::floor(std::log10(std::fabs(x)))) : 3;
    if (per_pixel > 0) {
        decimals = std::max(decimals, static_cast<int>(std::ceil(-std::log10(per_pixel))));
    }
    decimals = std::clamp(decimals, 0, 15);
    const double scale = std::pow(10.0, decimals);
    double n = holds_below ? std::floor(x * scale) : std::ceil(x * scale);
    // The decimal, not the double it is nearest to, decides: one step more where the
    // product's rounding carried it past the value.
    for (int k = 0; k < 2; ++k) {
        const double shown = QString::number(n / scale, 'f', decimals).toDouble();
        if (holds_below ? shown <= x : shown >= x) break;
        n += holds_below ? -1 : 1;
    }
    return QString::number(n / scale, 'f', decimals);
}

// Each curve's crossings for its legend entry, ": 5.452, 6.677 V", where it has any and a
// name: none is lost where labels cannot be set apart. A single curve's are the crossings'
// entry's instead.
std::vector<QString> CrossedAt(const PlotData& data, const std::vector<CrossingAt>& found,
                               double per_pixel) {
    std::vector<QString> crossed(data.curves.size());
    if (data.curves.size() == 1 && data.curves[0].label.empty()) return crossed;
    for (std::size_t curve = 0; curve < data.curves.size(); ++curve) {
        QStringList values;
        for (const CrossingAt& c : found) {
            if (c.curve == curve) values << CrossingValue(c.x, c.holds_below, per_pixel);
        }
        if (!values.isEmpty()) {
            crossed[curve] = QStringLiteral(": ") + values.join(QStringLiteral(", ")) + XUnit(data);
        }
    }
    return crossed;
}

// A sweep's operating current: a dashed line across, each crossing marked and labelled where
// its label fits (PlaceLabels).
void AddOperatingCurrent(QChart* chart, const Axes& axes, const PlotData& data, double at_mA,
                         const std::vector<CrossingAt>& found, double per_pixel) {
    auto* level = new QLineSeries;
    level->append(axes.x->min(), at_mA);
    level->append(axes.x->max(), at_mA);
    QPen pen(Qt::black, 1.5, Qt::DashLine);
    level->setPen(pen);
    level->setName(QStringLiteral("%1 mA").arg(at_mA));
    chart->addSeries(level);
    level->attachAxis(axes.x);
    level->attachAxis(axes.y);
    auto* crossings = new QScatterSeries;
    const QString unit = XUnit(data);
    QString name = QStringLiteral("crossings");
    if (data.curves.size() == 1 && data.curves[0].label.empty() && !found.empty()) {
        QStringList values;
        for (const CrossingAt& c : found) values << CrossingValue(c.x, c.holds_below, per_pixel);
        name += QStringLiteral(": ") + values.join(QStringLiteral(", ")) + unit;
    }
    crossings->setName(name);
    crossings->setMarkerSize(9);
    crossings->setColor(Qt::black);
    for (const CrossingAt& c : found) crossings->append(c.x, at_mA);
    chart->addSeries(crossings);
    crossings->attachAxis(axes.x);
    crossings->attachAxis(axes.y);
    for (const CrossingAt& c : found) {
        QScatterSeries* label =
            AddLabel(chart, axes.x, axes.y, c.x, at_mA,
                     CrossingValue(c.x, c.holds_below, per_pixel) + unit, Qt::black);
        label->setProperty(kCrossing, c.x);
        label->setProperty(kHoldsBelow, c.holds_below);
        label->setProperty(kUnit, unit);
    }
}

// The legend on the right, each entry drawn as its series is: a line with its dashes, a
// dot, a filled box.
void ArrangeLegend(QChart* chart) {
    chart->legend()->setAlignment(Qt::AlignRight);
    UseOneFace(*chart);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    for (QLegendMarker* marker : chart->legend()->markers()) {
        if (marker->type() == QLegendMarker::LegendMarkerTypeArea) {
            marker->setShape(QLegend::MarkerShapeRectangle);
            marker->setBrush(static_cast<QAreaSeries*>(marker->series())->brush());
        }
    }
}

}  // namespace

void LabelsForStep(QValueAxis& axis, double step) {
    const double largest = std::max(std::fabs(axis.min()), std::fabs(axis.max()));
    if (largest >= 1e7 || (largest > 0 && step < 1e-6)) {
        // Beyond plain numbers: the significant digits the step needs, as powers of ten.
        const int digits =
            std::clamp(static_cast<int>(std::ceil(std::log10(largest / step) + 1e-9)) + 1, 1, 15);
        axis.setLabelFormat(QStringLiteral("%.") + QString::number(digits) + QStringLiteral("g"));
        return;
    }
    const int decimals = std::clamp(-static_cast<int>(std::floor(std::log10(step) + 1e-9)), 0, 12);
    axis.setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f"));
}

void TicksAtStep(QValueAxis& axis, double step) {
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(0);
    axis.setTickInterval(step);
    LabelsForStep(axis, step);
}

std::vector<std::pair<double, QString>> LogAxisLabels(double low, double high) {
    if (!(low > 0) || !(high > low) || !std::isfinite(high)) return {};
    std::vector<double> values;
    const int first = static_cast<int>(std::floor(std::log10(low)));
    const int last = static_cast<int>(std::ceil(std::log10(high)));
    // Within the range, but for the last bits of the powers' rounding.
    const auto inside = [&](double v) { return v >= low * (1 - 1e-12) && v <= high * (1 + 1e-12); };
    const auto pick = [&](std::initializer_list<double> mantissas) {
        values.clear();
        for (int k = first; k <= last; ++k) {
            for (double m : mantissas) {
                const double v = m * std::pow(10, k);
                if (inside(v)) values.push_back(v);
            }
        }
        return values.size();
    };
    const bool decades = std::log10(high / low) >= 3 && pick({1}) >= 3;
    if (decades) {
        const int every = DecadesPerLabel(low, high);
        std::erase_if(values, [&](double v) {
            return static_cast<int>(std::lround(std::log10(v))) % every != 0;
        });
    }
    if (!decades && pick({1, 2, 5}) < 3 && pick({1, 2, 3, 4, 5, 6, 7, 8, 9}) < 3) {
        const double step = RoundStep(high - low);
        values.clear();
        for (double n = std::ceil(low / step); n * step <= high * (1 + 1e-12); ++n) {
            values.push_back(n * step);
        }
    }
    // One format for the axis: plain while every label fits in six digits.
    const bool plain = std::ranges::all_of(values, [](double v) { return v >= 1e-4 && v < 1e6; });
    std::vector<std::pair<double, QString>> labels;
    for (double v : values) {
        labels.emplace_back(v, plain ? QString::number(v, 'g', 6) : PowerOfTen(v));
    }
    return labels;
}

std::vector<Point> Thin(const std::vector<Point>& line, std::size_t columns) {
    if (line.size() <= 4 * columns || columns == 0) return line;
    const double from = line.front().x;
    const double width = line.back().x - from;
    std::vector<Point> thinned;
    thinned.reserve(4 * columns);
    std::size_t start = 0;
    while (start < line.size()) {
        // The points of this column: up to where the next one starts.
        const auto column = [&](double x) {
            return width > 0 ? std::min(columns - 1,
                                        static_cast<std::size_t>((x - from) / width * columns))
                             : 0;
        };
        const std::size_t c = column(line[start].x);
        std::size_t end = start + 1;
        while (end < line.size() && column(line[end].x) == c) ++end;
        std::size_t low = start;
        std::size_t high = start;
        for (std::size_t i = start; i < end; ++i) {
            if (line[i].y < line[low].y) low = i;
            if (line[i].y > line[high].y) high = i;
        }
        std::size_t pushed = line.size();  // none yet of this column
        for (std::size_t i : {start, std::min(low, high), std::max(low, high), end - 1}) {
            if (i != pushed) thinned.push_back(line[i]);
            pushed = i;
        }
        start = end;
    }
    return thinned;
}

void SetTitle(QChart& chart, const QString& title) {
    chart.setProperty(kTitleProperty, title);
    chart.setTitle(title.toHtmlEscaped());
}

QString TitleOf(const QChart& chart) {
    const QVariant title = chart.property(kTitleProperty);
    return title.isValid() ? title.toString() : chart.title();
}

int FitTitle(QChart& chart, qreal width) {
    const QString title = TitleOf(chart);
    const QFontMetricsF metrics(chart.titleFont());
    // The pieces: up to and with each ", " and " — ".
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < title.size(); ++i) {
        const bool comma = title.mid(i, 2) == QStringLiteral(", ");
        const bool dash = title.mid(i, 3) == QStringLiteral(" \u2014 ");
        if (comma || dash) {
            const qsizetype end = i + (comma ? 2 : 3);
            pieces << title.mid(start, end - start);
            start = end;
            i = end - 1;
        }
    }
    pieces << title.mid(start);
    QStringList lines{QString()};
    for (const QString& piece : pieces) {
        if (!lines.back().isEmpty() &&
            metrics.horizontalAdvance(lines.back() + piece.trimmed()) > width) {
            lines.back() = lines.back().trimmed();
            lines << QString();
        }
        lines.back() += piece;
    }
    QStringList html;
    for (const QString& line : lines) html << line.trimmed().toHtmlEscaped();
    chart.setTitle(lines.size() == 1
                       ? html.front()
                       : QStringLiteral("<div align=\"center\">") +
                             html.join(QStringLiteral("<br>")) + QStringLiteral("</div>"));
    return static_cast<int>(lines.size());
}

void FitLegend(QChart& chart, qreal height) {
    QLegend* legend = chart.legend();
    // The size it was given, kept: a window made larger again gets it back.
    constexpr char kSize[] = "r2mel-legend-points";
    if (!legend->property(kSize).isValid()) legend->setProperty(kSize, legend->font().pointSizeF());
    const auto shown = std::ranges::count_if(
        legend->markers(), [](const QLegendMarker* m) { return !m->property(kLeftOut).toBool(); });
    QFont font = legend->font();
    font.setPointSizeF(legend->property(kSize).toDouble());
    // An entry is its text's height and some 9 pixels of margins and spacing.
    while (font.pointSizeF() > 6 &&
           static_cast<qreal>(shown) * (QFontMetricsF(font).height() + 10) > height) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    if (font != legend->font()) legend->setFont(font);
}

void FitToSize(QChart& chart, QSizeF size) {
    // The title's room: the picture but for the chart's margins and the title's own, which
    // Qt Charts elides a line to.
    const int lines = FitTitle(chart, size.width() - 80);
    // The legend has the height but for the title's lines and the chart's margins.
    const qreal title = lines * QFontMetricsF(chart.titleFont()).lineSpacing();
    FitLegend(chart, size.height() - 55 - title);
}

void UseOneFace(QChart& chart) {
    // A face the package installs (fonts-liberation): an SVG names its family, and a viewer
    // without it would substitute one of other widths, gaps opening inside words.
    const auto face = [](QFont font) {
        font.setFamily(QStringLiteral("Liberation Sans"));
        return font;
    };
    chart.setTitleFont(face(chart.titleFont()));
    chart.legend()->setFont(face(chart.legend()->font()));
    for (QAbstractAxis* axis : chart.axes()) {
        axis->setLabelsFont(face(axis->labelsFont()));
        axis->setTitleFont(face(axis->titleFont()));
    }
    for (QAbstractSeries* series : chart.series()) {
        if (auto* xy = qobject_cast<QXYSeries*>(series)) {
            xy->setPointLabelsFont(face(xy->pointLabelsFont()));
        }
    }
}

std::vector<CrossingAt> CrossingMarks(const PlotData& data, double at_mA) {
    std::vector<CrossingAt> found;
    const Range x_range = Extent(data, at_mA).first;
    const double step = (x_range.high - x_range.low) / kModelColumns;
    std::vector<calc::LimitSample> line;
    for (std::size_t c = 0; c < data.curves.size(); ++c) {
        const Curve& curve = data.curves[c];
        const calc::SweptDesign* design = curve.design ? &*curve.design : nullptr;
        for (const auto& segment : curve.segments) {
            const std::vector<Point> drawn = ToTheEdges(segment, curve, at_mA, false);
            for (const std::vector<Point>& run :
                 FromTheModel(drawn, curve, step, std::numeric_limits<double>::infinity())) {
                line.clear();
                for (const Point& p : run) line.push_back({p.x, p.y});
                for (const calc::Crossing& cross : calc::CrossingsOf(design, line, at_mA)) {
                    const calc::LimitSample a = cross.before;
                    const calc::LimitSample b = cross.after;
                    const bool holds_below = a.imax_mA >= at_mA;
                    if (curve.steps) {  // where the line drawn steps, at the row that holds
                        found.push_back({cross.x.value, c, holds_below});
                        continue;
                    }
                    if (cross.x.found) {
                        found.push_back({cross.x.value, c, holds_below});
                        continue;
                    }
                    // Where the model does not have it between the points (no design, or a
                    // row exactly at the current), straight on the logarithmic axis it is
                    // drawn on.
                    const double t = (std::log(at_mA) - std::log(a.imax_mA)) /
                                     (std::log(b.imax_mA) - std::log(a.imax_mA));
                    found.push_back({a.x + t * (b.x - a.x), c, holds_below});
                }
            }
        }
    }
    return found;
}

std::vector<double> Crossings(const PlotData& data, double at_mA) {
    std::vector<double> xs;
    for (const CrossingAt& c : CrossingMarks(data, at_mA)) xs.push_back(c.x);
    return xs;
}

void PlaceLabels(QChart& chart) {
    const QRectF area = chart.plotArea();
    const auto* x_axis = qobject_cast<const QValueAxis*>(chart.axes(Qt::Horizontal).value(0));
    const double per_pixel =
        x_axis && area.width() > 0 ? (x_axis->max() - x_axis->min()) / area.width() : 0;
    std::vector<QRectF> taken;
    for (QAbstractSeries* series : chart.series()) {
        auto* mark = qobject_cast<QScatterSeries*>(series);
        if (!mark || !mark->property(kAnchor).isValid()) continue;
        const QPointF anchor = mark->property(kAnchor).toPointF();
        if (mark->property(kCrossing).isValid()) {
            mark->setPointLabelsFormat(CrossingValue(mark->property(kCrossing).toDouble(),
                                                     mark->property(kHoldsBelow).toBool(),
                                                     per_pixel) +
                                       mark->property(kUnit).toString());
        }
        const QPointF at = chart.mapToPosition(anchor, mark);
        const QFontMetricsF metrics(mark->pointLabelsFont());
        const QString text = mark->pointLabelsFormat();
        const qreal width = metrics.horizontalAdvance(text);
        const qreal height = metrics.height();
        // Qt sets a point's label centred above it.
        QRectF box(at.x() - width / 2, at.y() - height - 4, width, height);
        QPointF drawn_at = at;
        if (box.top() < area.top()) {
            box.moveTop(at.y() + 6);
            drawn_at.ry() = at.y() + 6 + height + 4;
        }
        const bool inside =
            area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(at) && area.contains(box) &&
            std::ranges::none_of(taken, [&](const QRectF& other) { return other.intersects(box); });
        const QPointF point = inside ? chart.mapToValue(drawn_at, mark) : anchor;
        if (mark->at(0) != point) mark->replace(0, point);
        mark->setPointLabelsVisible(inside);
        if (inside) taken.push_back(box.adjusted(-4, 0, 4, 0));
    }
}

std::unique_ptr<QChart> BuildChart(const PlotData& data, std::optional<double> at_mA, QSize size) {
    auto owned = std::make_unique<QChart>();
    QChart* chart = owned.get();
    const bool sweep = data.kind == Kind::kSweep;
    const QString y_title = data.layout ? QStringLiteral("limit (mA)")
                            : sweep     ? QStringLiteral("I max (mA)")
                                        : AxisTitle(*data.unknown);
    SetTitle(*chart, data.layout ? Q(data.title)
                                 : (sweep ? QStringLiteral("I max against ")
                                          : y_title + QStringLiteral(" against ")) +
                                       Q(calc::BoxLabel(data.x_input)) +
                                       QStringLiteral(" \u2014 ") + Q(data.held_fixed));
    const Axes axes = AddAxes(chart, data, at_mA, y_title);
    AddUnrealBands(chart, axes, data);
    if (sweep) {
        AddSafeBands(chart, axes, data);
    } else {
        AddNoBallastStrips(chart, axes, data);
        AddStableSide(chart, axes, data);
    }
    const int columns = std::max(kModelColumns, size.width());
    // Until the chart is laid out, the plot's width guessed from the picture's.
    const double per_pixel = (axes.x->max() - axes.x->min()) / (0.6 * size.width());
    std::vector<CrossingAt> found;
    if (at_mA && sweep) {
        found = CrossingMarks(data, *at_mA);
        std::ranges::sort(found, {}, &CrossingAt::x);
    }
    AddCurves(chart, axes, data, y_title, columns, CrossedAt(data, found, per_pixel));
    if (at_mA && sweep) AddOperatingCurrent(chart, axes, data, *at_mA, found, per_pixel);
    ArrangeLegend(chart);
    return owned;
}

double Round125(double value, bool up) {
    const double power = std::pow(10, std::floor(std::log10(value)));
    double best = up ? 10 * power : power;
    for (double m : {1.0, 2.0, 5.0}) {
        const double v = m * power;
        if (up ? v >= value && v < best : v <= value && v > best) best = v;
    }
    return best;
}

}  // namespace plot
