// SPDX-License-Identifier: GPL-3.0-or-later
// The limits as the total where a margin reaches zero: points along the even branch that
// close in on it from below, and the total extrapolated to a margin of zero through them.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calc/continuation.h"
#include "calc/dense/solvers.h"
#include "calc/electrothermal.h"
#include "calc/margins.h"
#include "calc/mirrors.h"
#include "runtime/format.h"

namespace calc::array {

namespace {

using Margin = double (*)(const Cells&, const OperatingPoint&);

// The search's first point, at this fraction of its scale: far below any limit, where the
// branch is the even one for certain.
constexpr double kFirstPoint = 1e-4;
// Before there is an estimate, the first step goes this fraction of the scale up.
constexpr double kFirstStep = 0.05;
// Before there is an estimate, the step is the margin left times the total, but no more
// than this times it (the total at most doubles).
constexpr double kLongestStep = 1.0;
// A limit this many times the uniform-coupling scale is beyond any the search is made for:
// an array whose limit is so far from its scale is taken to have none it can reach.
constexpr double kFarthest = 1e3;
// Enough for the dozen points a limit needs, and for bisecting the rest down to a double.
constexpr int kMostIterations = 200;
// Points no nearer than this margin: nearer, a mode about to go unstable is so soft that
// rounding moves the point along it (for a symmetric array, off the symmetric branch) by
// more than the extrapolation from there errs.
constexpr double kNearest = 1e-4;
// A point more that moved the estimate by no more than this fraction of the total: the
// polynomial already holds to the rounding of the points themselves.
constexpr double kStill = 1e-14;
// Where the estimate and the one from a point fewer are further apart than this fraction,
// the polynomial does not hold the limit to the search's 1e-12: seen only where the margin
// bends sharply next to the limit (a row of eight at 3.5 ohm: 3e-10; most layouts 1e-15).
constexpr double kDoubted = 1e-11;
// The polynomial goes through this many stable points nearest the limit: enough for the
// square root of a fold, few enough that the farther points do not make it swing.
constexpr std::size_t kPolynomialPoints = 5;
// Each new point goes where the polynomial puts this fraction of the last margin...
constexpr double kShrink = 0.5;
// ...or this one while the estimate has settled (moved by less than kSettledMove of what is
// left) and the margin is above kSettledMargin: so that the margin falls as fast on a
// fold, where it goes as the square root of the distance, as elsewhere, and the points
// nearest the limit lie close together, as the polynomial needs them.
constexpr double kSettledShrink = 0.1;
constexpr double kSettledMove = 0.05;
constexpr double kSettledMargin = 1e-2;
// After a lost point the next goes this fraction of the way to it.
constexpr double kAfterLost = 0.25;
// The march finds the limits it can in a few hundred steps (a row of eight at 3.8 ohm: 380);
// a branch it has not followed to one in 2000 it cannot follow.
constexpr int kMostMarchSteps = 2000;
// The march's step is halved down to this fraction of the total: shorter, no step reaches
// a point a longer one could not, and the branch turns back there.
constexpr double kShortestStep = 1e-15;
// The march aims this many times as far as the margin's fall, by its last two points, puts
// its zero: past it where the margin goes on falling so, for a point past the limit to
// close in on between the two, and short of where it turns back up instead.
constexpr double kPastZero = 2;
// Within kNearest of the limit the march aims past the polynomial's zero, and nearer it
// after each point lost, down to this fraction of the distance: lost so near, the branch
// turns back there.
constexpr double kLeastOvershoot = 1.0 / 16;

// Under a drive's resistance, the thermal feedback's strongest mode as the currents grow,
// in ohm: the largest eigenvalue of phi V_CE R - c 1 1^T, c = R_S / (beta + 1), which passes
// only what changes the total. Each cell's incremental resistance n V_T / I + R_eff is above
// R_eff, so the Jacobian G - phi V_CE R + c 1 1^T is positive definite at every current
// where R_eff outweighs this mode (with a constant conductivity), and fails to be as the
// currents grow where it does not. R_S holds an array's whole mode while one that moves
// current between cells runs away: the runaway is then no higher than the collapse.
double StrongestUnderDrive(const Cells& cells) {
    if (cells.mirrors) {
        // 1 1^T is the even block's w w^T, w the orbits' weights, and no other block's.
        double strongest = -std::numeric_limits<double>::infinity();
        for (const Mirrors::Block& block : cells.mirrors->blocks) {
            Eigen::MatrixXd feedback = kPhi * cells.Vce * block.R;
            if (&block == &cells.mirrors->blocks.front()) {
                feedback -= cells.drive_resistance * cells.mirrors->weight *
                            cells.mirrors->weight.transpose();
            }
            strongest =
                std::max(strongest, dense::SymmetricEigenOf(feedback, false).values.maxCoeff());
        }
        return strongest;
    }
    Eigen::MatrixXd feedback = kPhi * cells.Vce * cells.R;
    feedback.array() -= cells.drive_resistance;
    return dense::SymmetricEigenOf(feedback, false).values.maxCoeff();
}

// R's eigenvalues, ascending: with the layout's mirrors those of its blocks together.
Eigen::VectorXd ThermalModes(const Cells& cells) {
    if (!cells.mirrors) return dense::SymmetricEigenOf(cells.R, true).values;
    std::vector<double> values;
    for (const Mirrors::Block& block : cells.mirrors->blocks) {
        const Eigen::VectorXd of_block = dense::SymmetricEigenOf(block.R, false).values;
        values.insert(values.end(), of_block.begin(), of_block.end());
    }
    std::sort(values.begin(), values.end());
    return Eigen::Map<const Eigen::VectorXd>(values.data(),
                                             static_cast<Eigen::Index>(values.size()));
}

// The scale of the search, and whether there is a limit at all. The scale is the
// uniform-coupling limit of the mode whose thermal resistance is `eigenvalue`, against
// `ballast`. With a conductivity that falls as it warms the feedback grows without bound,
// and there is a limit whatever the ballast: then the current that warms the array by T0 at
// constant conductivity. Otherwise there is one where the strongest mode, `strongest` in
// ohm, outweighs R_eff, even where the uniform one does not; none where it does not.
std::optional<double> SearchScale(const Cells& cells, double eigenvalue, double ballast,
                                  double strongest) {
    const double n = static_cast<double>(cells.count());
    const double denominator = kPhi * cells.Vce * eigenvalue - ballast;
    if (denominator > 0) return n * kIdealityThermalVoltage / denominator;
    if (cells.alpha != 0) return n * cells.base_temperature / (cells.Vce * eigenvalue);
    if (strongest > cells.Reff) return n * kIdealityThermalVoltage / (strongest - cells.Reff);
    return std::nullopt;
}

// A current in the texts of a limit: mA, in the shortest text that reads back as it.
std::string Milliamps(double amps) { return runtime::ShortestText(amps * 1000) + " mA"; }

// A stable point of the branch and its margin.
struct StablePoint {
    double margin;
    double total;
};

// The margin is smooth in the total on the branch, or goes as the square root of the
// distance at a fold: the total as a polynomial in the margin through the stable points
// nearest the limit fits either. Its value at margin `m`, in Lagrange's form.
double TotalAtMargin(const std::vector<StablePoint>& stable, double m,
                     std::size_t points = kPolynomialPoints) {
    const std::size_t count = std::min(points, stable.size());
    double value = 0;
    for (std::size_t a = stable.size() - count; a < stable.size(); ++a) {
        double weight = 1;
        for (std::size_t b = stable.size() - count; b < stable.size(); ++b) {
            if (b != a) weight *= (stable[b].margin - m) / (stable[b].margin - stable[a].margin);
        }
        value += weight * stable[a].total;
    }
    return value;
}

// A point is stable, past the limit (its margin gone), or lost: Newton did not reach it
// from the last stable one, or reached another branch. Lost proves nothing (the step may
// have been too long for the branch's bend, or there is no branch beyond a fold): it only
// bounds the next step.
enum class Reached { kStable, kPast, kLost };

// What the search does next: try a total, or stop, with the limit or without.
struct Next {
    enum class Kind { kTry, kFound, kTooFar, kStuck } kind;
    double total = 0;
};

// Closes in on the limit from a stable point below it. From the second point on the
// polynomial says where to look; each new point goes part of the way from the last stable
// one towards its estimate, so that none is taken far past the limit, where the branch may
// be gone or another one near.
class LimitSearch {
public:
    // From `below`, the last of the stable points `stable` (nearest the limit last), with a
    // point past the limit at `high` and the last one lost at `ceiling` where known.
    LimitSearch(const Cells& cells, Margin margin, double scale, OperatingPoint below,
                std::vector<StablePoint> stable,
                double high = std::numeric_limits<double>::infinity(),
                double ceiling = std::numeric_limits<double>::infinity())
        : cells_(cells),
          margin_(margin),
          scale_(scale),
          below_(std::move(below)),
          low_(below_.total_A),
          high_(high),
          ceiling_(ceiling),
          stable_(std::move(stable)) {}

    // The limit, or none when the search ran out of points or iterations (then `why` says).
    std::optional<double> Run(Limit& limit) {
        for (int iteration = 0; iteration < kMostIterations; ++iteration, ++limit.iterations) {
            const Next next = Choose();
            limit.margin = stable_.back().margin;
            if (next.kind == Next::Kind::kFound) return next.total;
            if (next.kind == Next::Kind::kTooFar) {
                limit.why = "not reached below " + Milliamps(next.total);
                return std::nullopt;
            }
            if (next.kind == Next::Kind::kStuck) break;
            ++limit.evaluations;
            Record(next.total, Reach(next.total));
        }
        limit.why = "the branch could not be followed nearer than a margin of " +
                    runtime::ShortestText(stable_.back().margin) + ", at " + Milliamps(low_);
        return std::nullopt;
    }

    // The last stable point, nearest the limit, and its margin.
    const OperatingPoint& Below() const { return below_; }
    double BelowMargin() const { return stable_.back().margin; }

    // How far apart, relative to it, the estimate and the one a point fewer gives: where
    // the margin bends so near the limit that the polynomial through points no nearer than
    // kNearest does not hold it to kDoubted.
    double Doubt() const {
        if (stable_.size() < kPolynomialPoints) return 0;
        const double estimate = TotalAtMargin(stable_, 0);
        return std::fabs(estimate - TotalAtMargin(stable_, 0, kPolynomialPoints - 1)) / estimate;
    }

private:
    // Where to go from the last stable point: towards the estimate, by steps as long as the
    // margin left while there is none, or halfway to the lowest point past the limit.
    Next Choose() {
        double target = 0;
        const double estimate = stable_.size() >= 2 ? TotalAtMargin(stable_, 0) : NAN;
        if (estimate > low_ && estimate < high_) {
            // Done when near enough, or when a point more has not moved the estimate.
            if (stable_.back().margin < kNearest || estimate - low_ <= kStill * low_) {
                return {Next::Kind::kFound, estimate};
            }
            target = Towards(estimate);
        } else if (std::isinf(high_)) {
            // No estimate to go by (or one short of the last point).
            target = stable_.size() == 1
                         ? scale_ * kFirstStep
                         : low_ * (1 + std::min(kLongestStep, stable_.back().margin));
        } else {
            target = low_ + (high_ - low_) / 2;
        }
        if (target > scale_ * kFarthest) return {Next::Kind::kTooFar, target};
        if (target >= ceiling_) target = low_ + (ceiling_ - low_) * kAfterLost;
        if (!(target > low_ && target < high_)) {
            // Low and high a double apart: the limit is between them, however it was reached.
            if (std::isfinite(high_)) return {Next::Kind::kFound, low_ + (high_ - low_) / 2};
            return {Next::Kind::kStuck, target};
        }
        return {Next::Kind::kTry, target};
    }

    // The next point towards the polynomial's estimate: where it puts a fraction of the last
    // margin, or halfway there when that is not between the last point and the estimate.
    double Towards(double estimate) {
        const double last_margin = stable_.back().margin;
        const bool settled =
            last_margin > kSettledMargin &&
            std::fabs(estimate - previous_estimate_) < kSettledMove * (estimate - low_);
        previous_estimate_ = estimate;
        const double target =
            TotalAtMargin(stable_, last_margin * (settled ? kSettledShrink : kShrink));
        if (!(target > low_ && target < estimate)) return low_ + (estimate - low_) / 2;
        return target;
    }

    // The point at `total`, from the last stable one, and what it is.
    Reached Reach(double total) {
        point_ = Solve(cells_, total, &below_);
        if (!point_.converged) return Reached::kLost;
        if (Moved(below_, point_) > kLimitMostMoved) return Reached::kLost;
        point_margin_ = margin_(cells_, point_);
        return point_margin_ <= 0 ? Reached::kPast : Reached::kStable;
    }

    void Record(double total, Reached reached) {
        switch (reached) {
            case Reached::kStable:
                low_ = total;
                below_ = point_;
                stable_.push_back({point_margin_, low_});
                ceiling_ = std::numeric_limits<double>::infinity();
                break;
            case Reached::kPast:
                high_ = total;
                break;
            case Reached::kLost:
                ceiling_ = total;
                break;
        }
    }

    const Cells& cells_;
    Margin margin_;
    double scale_;
    OperatingPoint below_;             // the last stable point
    double low_;                       // its total
    double high_;                      // a point past it
    double ceiling_;                   // the last point lost
    std::vector<StablePoint> stable_;  // nearest the limit last
    double previous_estimate_ = NAN;
    OperatingPoint point_;  // the point last reached, and its margin
    double point_margin_ = 0;
};

// Where the closing-in search loses the branch (its margin falls towards zero, turns back up
// and falls again as a few cells take the current over, or the shares move fast), a march
// along it from the first point, in steps that move the shares little, each aimed past where
// the margin's fall puts its zero: to a point past the limit, and the limit between the two
// by regula falsi; or to where the branch turns back, the margin falling to zero with the
// steps, and the limit extrapolated there.
class March {
public:
    March(const Cells& cells, Margin margin, double scale)
        : cells_(cells), margin_(margin), scale_(scale) {}

    // `pattern` becomes the point for the unstable mode: the first stable one within
    // kNearest of the limit (nearer, the soft mode may have carried it off a symmetry), or
    // the last.
    std::optional<double> Run(OperatingPoint first, double first_margin, Limit& limit,
                              OperatingPoint& pattern) {
        OperatingPoint last = std::move(first);
        // The stable points since the margin last rose, nearest the limit last.
        std::vector<StablePoint> falling{{first_margin, last.total_A}};
        std::optional<OperatingPoint> near;
        double step = last.total_A;
        // Within kNearest the polynomial's zero, and how far past it the next point goes, in
        // its distance from the last.
        double estimate = NAN;
        double overshoot = 1;
        const auto found = [&](double total) {
            pattern = near ? *near : last;
            return total;
        };
        for (int taken = 0; taken < kMostMarchSteps; ++taken, ++limit.iterations) {
            const double target = last.total_A + step;
            limit.margin = falling.back().margin;
            if (target > scale_ * kFarthest) {
                limit.why = "not reached below " + Milliamps(scale_ * kFarthest);
                return std::nullopt;
            }
            OperatingPoint point = Solve(cells_, target, &last);
            ++limit.evaluations;
            if (!point.converged || Moved(last, point, kNegligibleShare) > kFollowMostMoved) {
                if (!std::isnan(estimate)) {
                    // Lost just past the zero, however near: the branch turns back there.
                    overshoot /= 2;
                    if (overshoot < kLeastOvershoot) {
                        const std::optional<double> total = CloseIn(last, falling, target, limit);
                        if (total) return found(*total);
                        return std::nullopt;
                    }
                    step = (estimate - last.total_A) * (1 + overshoot);
                    continue;
                }
                if (step > kShortestStep * target) {
                    step /= 2;
                    continue;
                }
                limit.why = "the branch could not be followed beyond " + Milliamps(last.total_A) +
                            ", at a margin of " + runtime::ShortestText(falling.back().margin);
                return std::nullopt;
            }
            const double point_margin = margin_(cells_, point);
            if (point_margin <= 0) {
                return found(Between(last, falling.back().margin, target, point_margin, limit));
            }
            if (point_margin >= falling.back().margin) {
                // Rising, with all but a negligible share on one cell: the current has moved
                // onto it without an instability, and no other can take it back, each
                // falling further behind as that one warms.
                Eigen::Index onto = 0;
                if (point.currents.maxCoeff(&onto) >= (1 - kNegligibleShare) * target) {
                    limit.status = LimitStatus::kNone;
                    limit.why = "the current moves onto one cell without an instability";
                    limit.onto = onto;
                    return std::nullopt;
                }
                falling.clear();
            }
            falling.push_back({point_margin, target});
            last = std::move(point);
            estimate = NAN;
            step = std::min(2 * step, kLongestStep * target);
            if (falling.size() < 2) continue;
            if (point_margin < kNearest) {
                if (!near) near = last;
                estimate = TotalAtMargin(falling, 0);
                if (estimate > target) {
                    overshoot = 1;
                    step = (estimate - target) * (1 + overshoot);
                    continue;
                }
                estimate = NAN;
            }
            const StablePoint& before = falling[falling.size() - 2];
            const double slope = (point_margin - before.margin) / (target - before.total);
            step = std::min(step, kPastZero * point_margin / -slope);
        }
        limit.why = "the branch could not be followed beyond " + Milliamps(last.total_A) + " in " +
                    std::to_string(kMostMarchSteps) + " steps";
        return std::nullopt;
    }

private:
    // The closing-in search from the last stable point, through those as the margin fell,
    // below the point lost at `ceiling`.
    std::optional<double> CloseIn(const OperatingPoint& last,
                                  const std::vector<StablePoint>& falling, double ceiling,
                                  Limit& limit) {
        const std::size_t count = std::min(kPolynomialPoints, falling.size());
        LimitSearch search(cells_, margin_, scale_, last,
                           {falling.end() - static_cast<std::ptrdiff_t>(count), falling.end()},
                           std::numeric_limits<double>::infinity(), ceiling);
        return search.Run(limit);
    }

public:
    // The limit between a stable point and one past it, where the margin changes sign:
    // regula falsi (the Illinois form, which halves the weight of an end kept twice), each
    // point from the stable end, until the ends are kStill apart. A point lost between them
    // is taken as past: it bounds the limit as well.
    double Between(OperatingPoint stable, double stable_margin, double past, double past_margin,
                   Limit& limit) {
        double low = stable.total_A, high = past;
        int kept = 0;  // which end was kept last: -1 the stable one, 1 the past one
        for (int iteration = 0; iteration < kMostIterations && high - low > kStill * low;
             ++iteration, ++limit.iterations) {
            double total =
                (low * past_margin - high * stable_margin) / (past_margin - stable_margin);
            if (!(total > low && total < high)) total = low + (high - low) / 2;
            OperatingPoint point = Solve(cells_, total, &stable);
            ++limit.evaluations;
            const bool reached =
                point.converged && Moved(stable, point, kNegligibleShare) <= kFollowMostMoved;
            const double point_margin = reached ? margin_(cells_, point) : NAN;
            if (point_margin > 0) {
                low = total;
                stable = std::move(point);
                stable_margin = point_margin;
                if (kept == 1) past_margin /= 2;
                kept = 1;
            } else {
                high = total;
                // A lost point's margin is not known: bisection from here on.
                past_margin = reached ? point_margin : NAN;
                if (kept == -1) stable_margin /= 2;
                kept = -1;
            }
        }
        limit.margin = stable_margin;
        return low + (high - low) / 2;
    }

private:
    const Cells& cells_;
    Margin margin_;
    double scale_;
};

Limit FindLimit(const Cells& cells, Margin margin, double eigenvalue, double ballast,
                double strongest, bool bordered) {
    Limit limit;
    const std::optional<double> scale = SearchScale(cells, eigenvalue, ballast, strongest);
    if (!scale) {
        limit.status = LimitStatus::kNone;
        limit.why = "stable at any current: the ballast outweighs the thermal feedback";
        return limit;
    }
    const double low = *scale * kFirstPoint;
    OperatingPoint below = Solve(cells, low);
    ++limit.evaluations;
    const double below_margin = below.converged ? margin(cells, below) : 0;
    if (!below.converged || below_margin <= 0) {
        limit.why = "no stable operating point even at " + Milliamps(low);
        return limit;
    }
    LimitSearch search(cells, margin, *scale, below, {{below_margin, low}});
    std::optional<double> found = search.Run(limit);
    OperatingPoint nearest = search.Below();
    if (found && search.Doubt() > kDoubted) {
        // Where the margin bends near the limit, and a point past it is on the branch (the
        // margin changes sign there, as at a symmetry-breaking limit of the even branch,
        // rather than the branch turning back), the limit between the two by regula falsi.
        const OperatingPoint& low = search.Below();
        const double past = *found + (*found - low.total_A);
        const OperatingPoint point = Solve(cells, past, &low);
        ++limit.evaluations;
        if (point.converged && Moved(low, point, kNegligibleShare) <= kFollowMostMoved) {
            const double past_margin = margin(cells, point);
            if (past_margin <= 0) {
                found = March(cells, margin, *scale)
                            .Between(low, search.BelowMargin(), past, past_margin, limit);
            }
        }
    }
    if (!found) {
        found = March(cells, margin, *scale).Run(std::move(below), below_margin, limit, nearest);
    }
    if (!found) return limit;
    limit.why.clear();
    limit.status = LimitStatus::kFound;
    limit.total_A = *found;
    limit.pattern = LowestMode(cells, nearest, bordered).currents;
    limit.nearest = std::move(nearest);
    return limit;
}

}  // namespace

Limit RunawayLimit(const Cells& cells) {
    const double n = static_cast<double>(cells.count());
    const double largest = ThermalModes(cells).maxCoeff();
    // Without a drive's resistance R's largest mode is the strongest, and the uniform limit's.
    const double strongest =
        cells.drive_resistance > 0 ? StrongestUnderDrive(cells) : kPhi * cells.Vce * largest;
    return FindLimit(cells, &VoltageDriveMargin, largest, cells.Reff + n * cells.drive_resistance,
                     strongest, false);
}

Limit CollapseLimit(const Cells& cells) {
    const Eigen::Index n = cells.count();
    if (n < 2) {
        Limit none;
        none.status = LimitStatus::kNone;
        none.why = "one cell has no other to take its current from";
        return none;
    }
    // The feedback of a mode that moves current between cells: the second eigenvalue of R
    // for an array of more than one cell.
    const double second = ThermalModes(cells)(n - 2);
    // (Over the modes that keep the total it is the strongest too, for each of 600 grid layouts
    // tried: the odd mode of a mirror.)
    return FindLimit(cells, &CurrentDriveMargin, second, cells.Reff, kPhi * cells.Vce * second,
                     true);
}

}  // namespace calc::array
