// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/continuation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "calc/operating_point.h"

namespace calc::array {

namespace {

// The even branch starts this fraction of its first step up: far below any limit, where
// equal currents are the solution's close neighbours.
constexpr double kBranchStart = 1e-3;
// A step shorter than this fraction of the total finds no point Newton could not: the
// branch ends.
constexpr double kShortestStep = 1e-15;
// The hogging cell's branch starts where that cell carries a step over this, on the even
// branch at low current.
constexpr double kFollowStartDivisor = 10;
// A stride shorter than this fraction of a step finds no point a longer one could not: the
// branch cannot be followed.
constexpr double kShortestStride = 1e-6;
// K: a cell this far above the base has run away, whatever share it carries.
constexpr double kHottest = 500;

}  // namespace

double Moved(const OperatingPoint& from, const OperatingPoint& to, double floor) {
    const Eigen::VectorXd expected = from.currents * (to.total_A / from.total_A);
    return ((to.currents - expected).cwiseAbs().array() /
            to.currents.array().max(floor * to.total_A))
        .maxCoeff();
}

std::vector<OperatingPoint> Branch(const Cells& cells, double to_A, int points) {
    std::vector<OperatingPoint> branch;
    branch.reserve(static_cast<std::size_t>(points));
    const double widest = to_A / points;
    double step = widest;
    OperatingPoint last = Solve(cells, widest * kBranchStart);
    for (int k = 1; k <= points && last.converged; ++k) {
        const double total = k == points ? to_A : to_A * k / points;
        while (last.total_A < total) {
            const double next = std::min(total, last.total_A + step);
            OperatingPoint point = Solve(cells, next, &last);
            if (point.converged && Moved(last, point, kNegligibleShare) <= kBranchMostMoved) {
                last = std::move(point);
                step = std::min(widest, 2 * step);
            } else if (step > kShortestStep * total) {
                step /= 2;
            } else {
                point.converged = false;
                last = std::move(point);
                break;
            }
        }
        branch.push_back(last);
    }
    return branch;
}

OperatingPoint Walk(const Cells& cells, OperatingPoint from, double to_A) {
    double step = to_A - from.total_A;
    while (from.converged && from.total_A != to_A) {
        const double next =
            step > 0 ? std::min(to_A, from.total_A + step) : std::max(to_A, from.total_A + step);
        OperatingPoint point = Solve(cells, next, &from);
        if (point.converged && Moved(from, point, kNegligibleShare) <= kBranchMostMoved) {
            from = std::move(point);
            step *= 2;
        } else if (std::fabs(step) > kShortestStep * std::fabs(to_A)) {
            step /= 2;
        } else {
            point.converged = false;
            return point;
        }
    }
    return from;
}

std::vector<OperatingPoint> FollowCell(const Cells& cells, Eigen::Index cell, double step_A,
                                       double share, int most) {
    std::vector<OperatingPoint> branch;
    OperatingPoint last =
        Solve(cells, step_A / kFollowStartDivisor * static_cast<double>(cells.count()));
    if (!last.converged) return {last};
    double carried = step_A;
    double stride = step_A;  // shorter where Newton needs it
    while (static_cast<int>(branch.size()) < most) {
        OperatingPoint point = SolveWithCell(cells, cell, carried, last);
        if (!point.converged || Moved(last, point) > kFollowMostMoved) {
            if (stride < step_A * kShortestStride) {
                point.converged = false;
                branch.push_back(point);
                break;
            }
            // Halfway from the last point reached, then on to the step's point.
            stride /= 2;
            const OperatingPoint middle =
                SolveWithCell(cells, cell, last.currents(cell) + stride, last);
            if (middle.converged && Moved(last, middle) <= kFollowMostMoved) last = middle;
            continue;
        }
        branch.push_back(point);
        last = point;
        stride = step_A;
        if (point.currents(cell) >= share * point.total_A || point.rise(cell) >= kHottest) break;
        carried += step_A;
    }
    return branch;
}

}  // namespace calc::array
