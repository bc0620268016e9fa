// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/sweep_boundary.h"

#include "calc/bisect.h"

namespace calc {

namespace {

// -1, 0 or 1 as `imax` is below, at or above `target`: a product of the differences could
// underflow to zero between two limits just above a tiny target.
int Side(double imax, double target) { return (imax > target) - (imax < target); }

// The edge of `holds` between `inside` and `outside`, where the model has them either side.
template <typename Holds>
Found EdgeWhereItChanges(double inside, double outside, Holds&& holds) {
    if (!holds(inside) || holds(outside)) return {inside, false};
    return {EdgeBetween(inside, outside, holds), true};
}

}  // namespace

std::optional<SweptDesign> SweptDesignOf(const DesignTexts& texts, InputBox swept) {
    const Evaluation e = Evaluate(texts);
    if (!e.ok()) return std::nullopt;
    return SweptDesign{e.inputs, swept};
}

std::optional<double> LimitAt(const SweptDesign& design, double x) {
    return ImaxWith(design.inputs, design.swept, x);
}

Found CrossingBetween(const SweptDesign& design, double target_mA, double at_or_above,
                      double below) {
    return EdgeWhereItChanges(at_or_above, below, [&](double x) {
        const auto imax = LimitAt(design, x);
        return imax && *imax >= target_mA;
    });
}

Found SafeEdgeBetween(const SweptDesign& design, double stable, double unstable) {
    return EdgeWhereItChanges(stable, unstable, [&](double x) {
        const auto imax = LimitAt(design, x);
        return imax && *imax < 0;
    });
}

std::vector<Crossing> CrossingsOf(const SweptDesign* design, std::span<const LimitSample> line,
                                  double target_mA) {
    std::vector<Crossing> crossings;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const LimitSample a = line[i - 1];
        const LimitSample b = line[i];
        const int a_side = Side(a.imax_mA, target_mA);
        const int b_side = Side(b.imax_mA, target_mA);
        if (a_side * b_side > 0 || a.imax_mA == b.imax_mA) continue;
        // A sample at the target ends one pair and starts the next: it is counted with the
        // next, but at the line's end.
        if (b_side == 0 && i + 1 < line.size()) continue;
        const bool a_above = a_side >= 0;
        const double at_or_above = a_above ? a.x : b.x;
        const double below = a_above ? b.x : a.x;
        crossings.push_back({a, b,
                             design ? CrossingBetween(*design, target_mA, at_or_above, below)
                                    : Found{at_or_above, false}});
    }
    return crossings;
}

std::vector<SafeRange> SafeRangesOf(const SweptDesign* design,
                                    std::span<const StabilitySample> samples) {
    std::vector<SafeRange> ranges;
    // The range being read, from row to row, and the last sample outside any range.
    std::optional<std::pair<double, double>> open;
    double outside = NAN;
    const auto edge = [&](double inside, double beyond) {
        return std::isnan(beyond) || !design ? Found{inside, false}
                                             : SafeEdgeBetween(*design, inside, beyond);
    };
    const auto close = [&](double after) {
        if (!open) return;
        ranges.push_back({edge(open->first, outside), edge(open->second, after)});
        open.reset();
    };
    for (const StabilitySample& s : samples) {
        if (s.stable) {
            if (!open) open = std::pair{s.x, s.x};
            open->second = s.x;
        } else {
            close(s.x);
            outside = s.x;
        }
    }
    close(NAN);
    return ranges;
}

std::vector<LimitSample> LimitTowardsEdge(const SweptDesign& design, double edge, double from,
                                          double ceiling_mA) {
    std::vector<LimitSample> points;
    for (int k = 1; k <= 60; ++k) {
        const double x = edge + (from - edge) * std::ldexp(1.0, -k);
        const auto imax = LimitAt(design, x);
        if (!imax || !(*imax > 0)) break;
        points.push_back({x, *imax});
        if (*imax > ceiling_mA) break;
    }
    return points;
}

}  // namespace calc
