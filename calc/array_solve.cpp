// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/array_solve.h"

#include <cmath>
#include <limits>
#include <utility>

#include "runtime/format.h"

namespace calc::array {

namespace {

// The answer to this fraction of itself; a limit put back agrees with the target to
// kHoldsWithin.
constexpr double kValueTolerance = 1e-12;
constexpr double kHoldsWithin = 1e-9;
// How far the bracket is widened from the design's own value: each step by this factor, at
// most this many times (a value 2^60 times the design's is no design).
constexpr double kWiden = 2;
constexpr int kMostWidenings = 60;
// A pitch a thousand times the design's leaves the cells apart: its limit is theirs alone.
constexpr int kMostPitchWidenings = 10;
constexpr int kMostSteps = 200;

constexpr std::string_view kNames[] = {"Re", "Rb", "Vce", "pitch-x", "pitch-y"};

double& ValueIn(ArrayDesign& d, ArrayUnknown unknown) {
    switch (unknown) {
        case ArrayUnknown::kRe:
            return d.Re;
        case ArrayUnknown::kRb:
            return d.Rb;
        case ArrayUnknown::kVce:
            return d.Vce;
        case ArrayUnknown::kPitchX:
            return d.layout.pitch_x;
        case ArrayUnknown::kPitchY:
            return d.layout.pitch_y;
    }
    return d.Re;
}

// More of it raises the limit (ballast, pitch); more V_CE lowers it.
bool Raises(ArrayUnknown unknown) { return unknown != ArrayUnknown::kVce; }

// The lowest value the input may take, where the design still is one.
double Lowest(const ArrayDesign& d, ArrayUnknown unknown) {
    switch (unknown) {
        case ArrayUnknown::kRe:
        case ArrayUnknown::kRb:
            return 0;
        case ArrayUnknown::kVce:
            return std::numeric_limits<double>::denorm_min();
        case ArrayUnknown::kPitchX:
            return d.layout.emitter_width * d.layout.stripes;
        case ArrayUnknown::kPitchY:
            return d.layout.emitter_length;
    }
    return 0;
}

std::string_view Unit(ArrayUnknown unknown) {
    switch (unknown) {
        case ArrayUnknown::kRe:
        case ArrayUnknown::kRb:
            return " Ω per cell";
        case ArrayUnknown::kVce:
            return " V";
        default:
            break;
    }
    return " um";
}

struct Point {
    double value = 0;
    double limit_mA = 0;  // +inf where there is none
    std::optional<ArrayReport> report;
    std::optional<std::string> failure;
};

}  // namespace

std::optional<ArrayUnknown> ArrayUnknownNamed(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        if (EqualsIgnoringCase(name, kNames[i])) return static_cast<ArrayUnknown>(i);
    }
    return std::nullopt;
}

std::string_view ArrayUnknownName(ArrayUnknown unknown) {
    return kNames[static_cast<std::size_t>(unknown)];
}

std::string ArrayUnknownList() { return "Re, Rb, Vce, pitch-x or pitch-y"; }

std::string_view ArraySolveStatusName(ArraySolveStatus status) {
    switch (status) {
        case ArraySolveStatus::kHolds:
            return "holds";
        case ArraySolveStatus::kAlreadyHolds:
            return "already_holds";
        case ArraySolveStatus::kUnreachable:
            return "unreachable";
        case ArraySolveStatus::kFailed:
            break;
    }
    return "failed";
}

runtime::Result<ArraySolution, DesignError> SolveArray(const ArrayDesign& design,
                                                       ArrayUnknown unknown, double at_mA) {
    ArraySolution solution;
    solution.unknown = unknown;
    solution.at_mA = at_mA;
    // With the layout fixed the thermal matrix is too: it is built once.
    const bool layout_fixed = unknown != ArrayUnknown::kPitchX && unknown != ArrayUnknown::kPitchY;
    std::optional<Eigen::MatrixXd> matrix;
    std::optional<DesignError> refused;
    const auto at = [&](double value) {
        ArrayDesign d = design;
        ValueIn(d, unknown) = value;
        ++solution.analyses;
        Point point;
        point.value = value;
        if (auto problem = DesignProblem(d)) {
            point.failure = problem->why;
            return point;
        }
        auto report = layout_fixed && matrix ? AnalyseWith(d, *matrix, std::nullopt)
                                             : Analyse(d, std::nullopt);
        if (!report) {
            refused = report.error();
            point.failure = report.error().why;
            return point;
        }
        if (layout_fixed && !matrix) matrix = report->cells.R;
        point.failure = report->failure;
        point.limit_mA =
            report->limit_mA ? *report->limit_mA : std::numeric_limits<double>::infinity();
        // No limit because the current moves onto one cell is no array stable at any current:
        // that cell heats on without bound, and a junction's limit there may be above the
        // collapse a value nearby has, where the takeover comes to a fold. Such a design falls
        // short of any target, so that what is solved for is a limit the drive holds to.
        const bool counts_runaway = d.drive != Drive::kCurrent;
        const bool counts_collapse = d.drive != Drive::kVoltage;
        for (const auto& [limit, counts] : {std::pair{&report->runaway, counts_runaway},
                                            std::pair{&report->collapse, counts_collapse}}) {
            if (counts && MovesOntoOneCell(*limit)) {
                point.limit_mA = 0;
            }
        }
        // Under voltage drive the modes that keep the total are a part of all the modes, so
        // the lowest eigenvalue of all reaches zero first (Cauchy's interlacing): without a
        // source resistance the runaway is the lower limit, and a collapse the search could
        // not follow to does not change which it is. Only for a constant conductivity (which
        // keeps the Jacobian symmetric) and where no junction limit is asked, which would need
        // the branch up to the collapse.
        if (report->failure && d.drive != Drive::kCurrent && d.source_resistance == 0 &&
            d.alpha == 0 && !d.tj_max_C && report->runaway.status == LimitStatus::kFound &&
            report->collapse.status == LimitStatus::kFailed) {
            point.failure.reset();
            point.limit_mA = report->runaway.mA;
            report->limit_mA = report->runaway.mA;
            report->limited_by = "runaway";
        }
        point.report = std::move(*report);
        return point;
    };
    const std::string name(ArrayUnknownName(unknown));
    const std::string target = runtime::ShortestText(at_mA) + " mA";
    // f(value) = limit - target: below zero where the limit falls short.
    const auto fails = [&](const Point& p) { return p.failure.has_value(); };
    // An analysis on the way that found no limit: no answer, and why.
    const auto failed = [&](const Point& p) {
        solution.status = ArraySolveStatus::kFailed;
        solution.sentence = "No " + name + " could be found: at " + name + " " +
                            runtime::ShortestText(p.value) + ", " + *p.failure;
        return solution;
    };
    ArrayDesign given = design;
    const double start = ValueIn(given, unknown);
    const double lowest = Lowest(design, unknown);
    // The end at which the limit is lowest, and the other.
    Point short_of = at(Raises(unknown) ? lowest : std::max(start, lowest));
    if (fails(short_of)) {
        if (refused) return runtime::Fail(*refused);
        return failed(short_of);
    }
    if (Raises(unknown) && short_of.limit_mA >= at_mA) {
        solution.status = ArraySolveStatus::kAlreadyHolds;
        solution.value = lowest;
        solution.report = std::move(short_of.report);
        solution.sentence = "Even at " + name + " " + runtime::ShortestText(lowest) +
                            std::string(Unit(unknown)) + " the array's limit is above " + target +
                            ".";
        return solution;
    }
    // Widen until the limit passes the target.
    Point past = short_of;
    bool found = false;
    const int widenings = layout_fixed ? kMostWidenings : kMostPitchWidenings;
    for (int k = 0; k < widenings; ++k) {
        double next = 0;
        if (Raises(unknown)) {
            next = k == 0 ? std::max(start, 1.0) : past.value * kWiden;
            if (next <= past.value) next = past.value * kWiden + 1;
        } else {
            next = (k == 0 ? std::max(start, lowest) : past.value) / kWiden;
        }
        Point p = at(next);
        if (fails(p)) return failed(p);
        if (p.limit_mA >= at_mA) {
            past = std::move(p);
            found = true;
            break;
        }
        short_of = std::move(p);
        past = short_of;
    }
    if (!found) {
        solution.status = ArraySolveStatus::kUnreachable;
        solution.sentence = "No " + name + " puts the array's limit at " + target +
                            ": it stays below it out to " + name + " " +
                            runtime::ShortestText(past.value) + std::string(Unit(unknown)) + ".";
        return solution;
    }
    // Regula falsi (Illinois) between the two, on a finite limit, else bisection.
    double fa = short_of.limit_mA - at_mA;
    double fb = std::isfinite(past.limit_mA) ? past.limit_mA - at_mA : NAN;
    int side = 0;
    for (int step = 0; step < kMostSteps; ++step) {
        const double a = short_of.value;
        const double b = past.value;
        if (std::fabs(b - a) <= kValueTolerance * std::fabs(b)) break;
        double next = std::isfinite(fb) ? b - fb * (b - a) / (fb - fa) : a + (b - a) / 2;
        if (!(next > std::min(a, b) && next < std::max(a, b))) next = a + (b - a) / 2;
        Point p = at(next);
        if (fails(p)) return failed(p);
        const double fp = std::isfinite(p.limit_mA) ? p.limit_mA - at_mA : NAN;
        if (p.limit_mA >= at_mA) {
            past = std::move(p);
            fb = fp;
            if (side == 1 && std::isfinite(fa)) fa /= 2;
            side = 1;
        } else {
            short_of = std::move(p);
            fa = fp;
            if (side == -1 && std::isfinite(fb)) fb /= 2;
            side = -1;
        }
    }
    // The answer is the side that holds the target, put back and checked.
    Point check = at(past.value);
    if (fails(check) || !(std::fabs(check.limit_mA - at_mA) <= kHoldsWithin * at_mA)) {
        solution.status = ArraySolveStatus::kFailed;
        solution.sentence =
            "No " + name + " could be confirmed: put back, " + name + " " +
            runtime::ShortestText(check.value) + " gives " +
            (fails(check) ? *check.failure : runtime::ShortestText(check.limit_mA) + " mA") +
            ", not " + target + ".";
        return solution;
    }
    solution.status = ArraySolveStatus::kHolds;
    solution.value = check.value;
    solution.report = std::move(check.report);
    solution.sentence = name + (Raises(unknown) ? " of at least " : " of at most ") +
                        runtime::ShortestText(check.value) + std::string(Unit(unknown)) +
                        " keeps the array's limit at or above " + target + " (the " +
                        solution.report->limited_by + ").";
    return solution;
}

}  // namespace calc::array
