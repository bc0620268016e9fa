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

#include "calc/inputs.h"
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

// The curves' colours: Okabe and Ito's, told apart under the common colour-vision
// deficiencies (their yellow left out, too light on white); with a dash pattern of their
// own as well, so that no two series look alike even when the colours come round again.
const QColor kCurveColours[] = {QColor(0x00, 0x72, 0xb2), QColor(0xd5, 0x5e, 0x00),
                                QColor(0x00, 0x9e, 0x73), QColor(0xcc, 0x79, 0xa7),
                                QColor(0x56, 0xb4, 0xe9), QColor(0xe6, 0x9f, 0x00),
                                QColor(0x00, 0x00, 0x00)};
const Qt::PenStyle kCurveDashes[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                     Qt::DashDotDotLine};

QPen CurvePen(std::size_t c) {
    QPen pen(kCurveColours[c % std::size(kCurveColours)], 2);
    pen.setStyle(kCurveDashes[c % std::size(kCurveDashes)]);
    return pen;
}
const QColor kSafeFill(0x2c, 0xa0, 0x2c, 60);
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
             const QColor& fill, bool in_legend) {
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    for (const Point& p : one) upper->append(p.x, p.y);
    for (const Point& p : other) lower->append(p.x, p.y);
    auto* area = new QAreaSeries(upper, lower);
    // An area series does not own its edges.
    upper->setParent(area);
    lower->setParent(area);
    area->setName(name);
    area->setColor(fill);
    area->setBorderColor(Qt::transparent);
    chart->addSeries(area);
    area->attachAxis(x_axis);
    area->attachAxis(y_axis);
    if (!in_legend) LeaveOutOfLegend(chart, area);
}

// A band from `from` to `to` in x between two heights.
void AddBand(QChart* chart, QAbstractAxis* x_axis, QAbstractAxis* y_axis, double from, double to,
             double bottom, double top, const QString& label, const QColor& fill, bool first) {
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
std::vector<std::vector<Point>> FarthestOfAll(const std::vector<Curve>& curves, bool above) {
    std::vector<double> xs;
    for (const Curve& curve : curves) {
        for (const auto& segment : curve.segments) {
            for (const Point& p : segment) xs.push_back(p.x);
        }
    }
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

void AddLabel(QChart* chart, QAbstractAxis* x_axis, QAbstractAxis* y_axis, double x, double y,
              const QString& text, const QColor& colour = QColor(0x1b, 0x5e, 0x20)) {
    auto* mark = new QScatterSeries;
    mark->append(x, y);
    mark->setMarkerSize(1);
    mark->setColor(Qt::transparent);
    mark->setBorderColor(Qt::transparent);
    mark->setPointLabelsFormat(text);
    mark->setPointLabelsVisible(true);
    mark->setPointLabelsClipping(false);  // a label at the edge shows whole
    mark->setPointLabelsColor(colour);
    QFont font = mark->pointLabelsFont();
    font.setBold(true);
    mark->setPointLabelsFont(font);
    chart->addSeries(mark);
    mark->attachAxis(x_axis);
    mark->attachAxis(y_axis);
    LeaveOutOfLegend(chart, mark);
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
// closing in on the edge (calc::LimitTowardsEdge), until the limit meets the top of the axis.
std::vector<Point> ToTheEdges(const std::vector<Point>& segment, const Curve& curve, double top) {
    if (!curve.design || segment.empty()) return segment;
    const auto approach = [&](double edge, const Point& row) {
        std::vector<Point> points;  // from the row towards the edge
        for (const calc::LimitSample& s : calc::LimitTowardsEdge(*curve.design, edge, row.x, top)) {
            if (s.imax_mA > top) {
                // The line ends where it meets the top of the axis (straight on the
                // logarithmic axis from the model's last point below it): drawn past it, it
                // would run across the title.
                const Point last =
                    points.empty()
                        ? Point{row.x, calc::LimitAt(*curve.design, row.x).value_or(row.y)}
                        : points.back();
                const double t =
                    (std::log(top) - std::log(last.y)) / (std::log(s.imax_mA) - std::log(last.y));
                points.push_back({last.x + t * (s.x - last.x), top});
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

// The nearest of 1, 2 and 5 times a power of ten at or below `value` (above it with `up`).
double Round125(double value, bool up) {
    const double power = std::pow(10, std::floor(std::log10(value)));
    double best = up ? 10 * power : power;
    for (double m : {1.0, 2.0, 5.0}) {
        const double v = m * power;
        if (up ? v >= value && v < best : v <= value && v > best) best = v;
    }
    return best;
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
    if (at_mA && data.kind == Kind::kSweep) y_range.Add(*at_mA);
    if (y_range.empty()) y_range = {1, 10};
    if (x_range.low == x_range.high) x_range = {x_range.low - 1, x_range.high + 1};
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

// A boundary's answer on a value axis with a margin; a resistance's starts at zero.
QValueAxis* AnswerAxis(Range y_range, calc::InputBox unknown) {
    auto* value_axis = new QValueAxis;
    const double margin = std::max((y_range.high - y_range.low) * 0.1, 1e-3);
    double bottom = y_range.low - margin;
    const double top = y_range.high + margin;
    if (unknown != calc::InputBox::Vce) bottom = std::max(bottom, 0.0);
    value_axis->setRange(bottom, top);
    value_axis->applyNiceNumbers();
    LabelsForStep(*value_axis,
                  (value_axis->max() - value_axis->min()) / (value_axis->tickCount() - 1));
    return value_axis;
}

Axes AddAxes(QChart* chart, const PlotData& data, std::optional<double> at_mA,
             const QString& y_title) {
    const auto [x_range, y_range] = Extent(data, at_mA);
    Axes axes;
    axes.x = new QValueAxis;
    axes.x->setTitleText(AxisTitle(data.x_input));
    axes.x->setRange(x_range.low, x_range.high);
    axes.x->applyNiceNumbers();
    LabelsForStep(*axes.x, (axes.x->max() - axes.x->min()) / (axes.x->tickCount() - 1));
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
    // The strip: the top 4 % of the logarithmic axis.
    const double strip = axes.top * std::pow(axes.bottom / axes.top, 0.04);
    for (std::size_t c = 0; several && c < data.curves.size(); ++c) {
        const Curve& curve = data.curves[c];
        if (curve.safe == common) continue;
        QColor colour = kCurveColours[c % std::size(kCurveColours)];
        colour.setAlpha(150);
        const bool throughout = curve.segments.empty() && curve.errors.empty();
        bool named = false;
        for (const auto& [from, to] : curve.safe) {
            AddBand(chart, axes.x, axes.y, from, to, strip, axes.top,
                    Q(curve.label) + (throughout ? QStringLiteral(": SAFE throughout")
                                                 : QStringLiteral(": SAFE")),
                    colour, !named);
            named = true;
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

// Each curve's lines (a sweep's run on to its SAFE edges), in the legend once, and its
// failed rows.
void AddCurves(QChart* chart, const Axes& axes, const PlotData& data, const QString& y_title) {
    const bool sweep = data.kind == Kind::kSweep;
    const bool several = data.curves.size() > 1;
    for (std::size_t c = 0; c < data.curves.size(); ++c) {
        const Curve& curve = data.curves[c];
        const QColor colour = kCurveColours[c % std::size(kCurveColours)];
        bool named = false;
        for (const auto& drawn : curve.segments) {
            const std::vector<Point> segment = sweep ? ToTheEdges(drawn, curve, axes.top) : drawn;
            if (!sweep && several) {
                AddStableStrip(chart, axes, segment, curve, colour, StableAbove(data));
            }
            auto* line = new QLineSeries;
            // No more points than a wide picture has pixel columns to show them in.
            for (const Point& p : Thin(segment, 2000)) line->append(p.x, p.y);
            line->setPen(CurvePen(c));
            line->setName(curve.label.empty() ? y_title : Q(curve.label));
            chart->addSeries(line);
            line->attachAxis(axes.x);
            line->attachAxis(axes.y);
            if (named) LeaveOutOfLegend(chart, line);
            named = true;
        }
        AddErrorMarks(chart, axes, curve, colour);
    }
}

// The labels of the crossings, each value with its unit, all with the decimals that give the
// largest four significant digits ("5.453 V", "5.530 V"); one too near the last one labelled
// keeps its mark but not a label that would overprint.
void LabelCrossings(QChart* chart, const Axes& axes, calc::InputBox x_input, double at_mA,
                    std::vector<double> xs) {
    std::ranges::sort(xs);
    double largest = 0;
    for (double x : xs) largest = std::max(largest, std::fabs(x));
    const int decimals =
        largest > 0 ? std::clamp(3 - static_cast<int>(std::floor(std::log10(largest))), 0, 12) : 3;
    const double room = 0.14 * (axes.x->max() - axes.x->min());
    const calc::InputInfo& info = calc::Info(x_input);
    const QString unit = info.unit.empty() ? QString() : QStringLiteral(" ") + Q(info.unit);
    double last = -std::numeric_limits<double>::infinity();
    for (double x : xs) {
        if (x - last < room) continue;
        AddLabel(chart, axes.x, axes.y, x, at_mA, QString::number(x, 'f', decimals) + unit,
                 Qt::black);
        last = x;
    }
}

// A sweep's operating current: a dashed line across, each crossing marked and labelled.
void AddOperatingCurrent(QChart* chart, const Axes& axes, const PlotData& data, double at_mA) {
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
    crossings->setName(QStringLiteral("crossings"));
    crossings->setMarkerSize(9);
    crossings->setColor(Qt::black);
    const std::vector<double> xs = Crossings(data, at_mA);
    for (double x : xs) crossings->append(x, at_mA);
    chart->addSeries(crossings);
    crossings->attachAxis(axes.x);
    crossings->attachAxis(axes.y);
    LabelCrossings(chart, axes, data.x_input, at_mA, xs);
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

double RoundStep(double span) {
    const double raw = span / 6;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10 * power;
}

void LabelsForStep(QValueAxis& axis, double step) {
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
    const int lines = FitTitle(chart, size.width() - 40);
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

std::vector<double> Crossings(const PlotData& data, double at_mA) {
    std::vector<double> xs;
    std::vector<calc::LimitSample> line;
    for (const Curve& curve : data.curves) {
        const calc::SweptDesign* design = curve.design ? &*curve.design : nullptr;
        for (const auto& segment : curve.segments) {
            line.clear();
            for (const Point& p : segment) line.push_back({p.x, p.y});
            for (const calc::Crossing& c : calc::CrossingsOf(design, line, at_mA)) {
                if (c.x.found) {
                    xs.push_back(c.x.value);
                    continue;
                }
                // Where the model does not have it between the rows (no design, or a row
                // exactly at the current), straight on the logarithmic axis it is drawn on.
                const calc::LimitSample a = c.before;
                const calc::LimitSample b = c.after;
                const double t = (std::log(at_mA) - std::log(a.imax_mA)) /
                                 (std::log(b.imax_mA) - std::log(a.imax_mA));
                xs.push_back(a.x + t * (b.x - a.x));
            }
        }
    }
    return xs;
}

std::unique_ptr<QChart> BuildChart(const PlotData& data, std::optional<double> at_mA) {
    auto owned = std::make_unique<QChart>();
    QChart* chart = owned.get();
    const bool sweep = data.kind == Kind::kSweep;
    const QString y_title = sweep ? QStringLiteral("I max (mA)") : AxisTitle(*data.unknown);
    SetTitle(*chart,
             (sweep ? QStringLiteral("I max against ") : y_title + QStringLiteral(" against ")) +
                 Q(calc::BoxLabel(data.x_input)) + QStringLiteral(" \u2014 ") + Q(data.held_fixed));
    const Axes axes = AddAxes(chart, data, at_mA, y_title);
    if (sweep) {
        AddSafeBands(chart, axes, data);
    } else {
        AddNoBallastStrips(chart, axes, data);
        AddStableSide(chart, axes, data);
    }
    AddCurves(chart, axes, data, y_title);
    if (at_mA && sweep) AddOperatingCurrent(chart, axes, data, *at_mA);
    ArrangeLegend(chart);
    return owned;
}

}  // namespace plot
