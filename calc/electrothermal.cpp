// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/electrothermal.h"

#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace calc::array {

namespace {

// The rise where the conductivity falls as k(T0) (T / T0)^-alpha: the Kirchhoff transform
// of the rise the constant conductivity gives, and its slope, (T / T0)^alpha. Past the
// transform's pole the substrate can hold no steady state: an infinite rise.
double KirchhoffRise(const Cells& cells, double linear) {
    if (cells.alpha == 0) return linear;
    const double t0 = cells.base_temperature;
    if (cells.alpha == 1) return t0 * std::expm1(linear / t0);
    const double base = 1 - (cells.alpha - 1) * linear / t0;
    if (!(base > 0)) return std::numeric_limits<double>::infinity();
    return t0 * (std::pow(base, -1 / (cells.alpha - 1)) - 1);
}

double KirchhoffSlope(const Cells& cells, double linear) {
    if (cells.alpha == 0) return 1;
    const double ratio = 1 + KirchhoffRise(cells, linear) / cells.base_temperature;
    return std::pow(ratio, cells.alpha);
}

Eigen::VectorXd Rises(const Cells& cells, const Eigen::VectorXd& currents) {
    Eigen::VectorXd rise = cells.R * (cells.Vce * currents);
    if (cells.alpha != 0) {
        for (Eigen::Index i = 0; i < rise.size(); ++i) rise(i) = KirchhoffRise(cells, rise(i));
    }
    return rise;
}

// How much a cell's rise moves for a kelvin of the constant-conductivity rise.
Eigen::VectorXd Slopes(const Cells& cells, const Eigen::VectorXd& currents) {
    if (cells.alpha == 0) return Eigen::VectorXd::Ones(currents.size());
    Eigen::VectorXd slope = cells.R * (cells.Vce * currents);
    for (Eigen::Index i = 0; i < slope.size(); ++i) slope(i) = KirchhoffSlope(cells, slope(i));
    return slope;
}

// Each cell's own incremental resistance, n V_T / I + R_eff.
Eigen::VectorXd Incremental(const Cells& cells, const Eigen::VectorXd& currents) {
    return (kIdealityThermalVoltage / currents.array() + cells.Reff).matrix();
}

double Spread(const Cells& cells, Eigen::Index i) {
    return cells.is_spread.size() == 0 ? 0.0 : cells.is_spread(i);
}

// The cells' equations at (I, V_B) and their Jacobian bordered by the total's row.
void Equations(const Cells& cells, const Eigen::VectorXd& currents, double base_voltage,
               double total, Eigen::VectorXd& f, Eigen::MatrixXd& jacobian) {
    const Eigen::Index n = cells.count();
    const Eigen::VectorXd rise = Rises(cells, currents);
    const Eigen::VectorXd slope = Slopes(cells, currents);
    f.resize(n + 1);
    jacobian.setZero(n + 1, n + 1);
    for (Eigen::Index i = 0; i < n; ++i) {
        f(i) = kIdealityThermalVoltage * std::log(currents(i) / (1 + Spread(cells, i))) -
               kPhi * rise(i) + cells.Reff * currents(i) - base_voltage;
        for (Eigen::Index j = 0; j < n; ++j) {
            jacobian(i, j) = -kPhi * cells.Vce * slope(i) * cells.R(i, j);
        }
        jacobian(i, i) += kIdealityThermalVoltage / currents(i) + cells.Reff;
        jacobian(i, n) = -1;
        jacobian(n, i) = 1;
    }
    f(n) = currents.sum() - total;
}

// Moves the point by a Newton step in (currents, V_B), shortened where it would take a
// current to zero or below; true once a whole step changes no current by 1e-15 of itself.
bool TakeStep(OperatingPoint& p, const Eigen::VectorXd& step) {
    const Eigen::Index n = p.currents.size();
    double scale = 1;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (p.currents(i) + step(i) <= 0) scale = std::min(scale, 0.5 * p.currents(i) / -step(i));
    }
    p.currents += scale * step.head(n);
    p.base_voltage += scale * step(n);
    const double change = (step.head(n).cwiseAbs().array() / p.currents.array()).maxCoeff();
    return scale == 1 && change < 1e-15;
}

// A singular value decomposition J = U diag(sigma) V^T.
struct Singular {
    Eigen::MatrixXd u, v;
    Eigen::VectorXd sigma;
};

// The bordered Jacobian's decomposition. Where every cell's slope is alike the Jacobian with
// its last column negated is symmetric, Q L Q^T: then U = Q sign(L), sigma = |L|, V = E Q
// (E negating the last entry), from the symmetric solver at a fraction of the SVD's cost.
Singular Decompose(const Cells& cells, const Eigen::VectorXd& currents,
                   const Eigen::MatrixXd& jacobian) {
    const Eigen::VectorXd slope = Slopes(cells, currents);
    const Eigen::Index last = jacobian.cols() - 1;
    Singular out;
    if (slope.maxCoeff() <= slope.minCoeff() * (1 + 1e-12)) {
        Eigen::MatrixXd symmetric = jacobian;
        symmetric.col(last) *= -1;
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(symmetric);
        out.sigma = eigen.eigenvalues().cwiseAbs();
        out.u = eigen.eigenvectors();
        for (Eigen::Index i = 0; i < out.u.cols(); ++i) {
            if (eigen.eigenvalues()(i) < 0) out.u.col(i) *= -1;
        }
        out.v = eigen.eigenvectors();
        out.v.row(last) *= -1;
        return out;
    }
    const Eigen::BDCSVD<Eigen::MatrixXd> svd(jacobian, Eigen::ComputeFullU | Eigen::ComputeFullV);
    out.u = svd.matrixU();
    out.v = svd.matrixV();
    out.sigma = svd.singularValues();
    return out;
}

}  // namespace

OperatingPoint Solve(const Cells& cells, double total_A, const OperatingPoint* start) {
    const Eigen::Index n = cells.count();
    OperatingPoint p;
    p.total_A = total_A;
    if (start && start->converged) {
        p.currents = start->currents * (total_A / start->currents.sum());
        p.base_voltage = start->base_voltage;
    } else {
        p.currents = Eigen::VectorXd::Constant(n, total_A / static_cast<double>(n));
        p.base_voltage = kIdealityThermalVoltage * std::log(total_A / static_cast<double>(n));
    }
    Eigen::VectorXd f;
    Eigen::VectorXd step;
    Eigen::MatrixXd jacobian;
    std::optional<Singular> near_limit;
    for (p.iterations = 1; p.iterations <= 60; ++p.iterations) {
        Equations(cells, p.currents, p.base_voltage, total_A, f, jacobian);
        // Next to a limit the Jacobian is nearly singular: a step once the equations hold
        // would only carry rounding into the unstable mode.
        if (f.head(cells.count()).cwiseAbs().maxCoeff() < 1e-16 &&
            std::fabs(f(cells.count())) <= 1e-16 * total_A) {
            break;
        }
        if (!near_limit) {
            const Eigen::PartialPivLU<Eigen::MatrixXd> lu(jacobian);
            step = lu.solve(-f);
            // (Below 1e-3: from there on rounding would move a symmetric array off its
            // branch; above, the decomposition is only slower.)
            if (lu.rcond() < 1e-3) {
                // Next to a limit: the decomposition of the first Jacobian there serves the
                // steps that follow (they start close, and each would cost a decomposition).
                near_limit = Decompose(cells, p.currents, jacobian);
            }
        }
        if (near_limit) {
            // Next to a limit the nearly singular mode may take only what the equations put
            // in it, not the rounding of the rest, or a symmetric array leaves its branch for
            // the unstable one nearby.
            const Singular& svd = *near_limit;
            const Eigen::VectorXd projected = svd.u.transpose() * (-f);
            // Below the rounding of the equations themselves (a volt's 1e-15 of n V_T), what a
            // mode holds is no direction to go in.
            const double floor =
                std::max(1e-10 * projected.cwiseAbs().maxCoeff(), 1e-15 * kIdealityThermalVoltage);
            Eigen::VectorXd scaled = Eigen::VectorXd::Zero(projected.size());
            for (Eigen::Index i = 0; i < projected.size(); ++i) {
                if (std::fabs(projected(i)) > floor && svd.sigma(i) > 0) {
                    scaled(i) = projected(i) / svd.sigma(i);
                }
            }
            step = svd.v * scaled;
        }
        if (TakeStep(p, step)) break;
    }
    Equations(cells, p.currents, p.base_voltage, total_A, f, jacobian);
    p.residual = f.head(n).cwiseAbs().maxCoeff();
    p.converged = std::isfinite(p.residual) && p.residual < 1e-12;
    p.rise = Rises(cells, p.currents);
    return p;
}

namespace {

// Newton on the cells' equations with `cell`'s current held at `cell_A` instead of the total.
OperatingPoint SolveWithCell(const Cells& cells, Eigen::Index cell, double cell_A,
                             const OperatingPoint& start) {
    const Eigen::Index n = cells.count();
    OperatingPoint p = start;
    p.currents *= cell_A / start.currents(cell);
    Eigen::VectorXd f;
    Eigen::MatrixXd jacobian;
    for (p.iterations = 1; p.iterations <= 40; ++p.iterations) {
        Equations(cells, p.currents, p.base_voltage, 0, f, jacobian);
        f(n) = p.currents(cell) - cell_A;
        jacobian.row(n).setZero();
        jacobian(n, cell) = 1;
        if (TakeStep(p, jacobian.partialPivLu().solve(-f))) break;
    }
    Equations(cells, p.currents, p.base_voltage, 0, f, jacobian);
    p.residual = f.head(n).cwiseAbs().maxCoeff();
    p.converged = std::isfinite(p.residual) && p.residual < 1e-12;
    p.total_A = p.currents.sum();
    p.rise = Rises(cells, p.currents);
    return p;
}

// How far the cells' shares moved between two points: the largest relative change.
double Moved(const OperatingPoint& from, const OperatingPoint& to) {
    const Eigen::VectorXd expected = from.currents * (to.total_A / from.total_A);
    return ((to.currents - expected).cwiseAbs().array() / to.currents.array()).maxCoeff();
}

}  // namespace

std::vector<OperatingPoint> Branch(const Cells& cells, double to_A, int points) {
    std::vector<OperatingPoint> branch;
    branch.reserve(static_cast<std::size_t>(points));
    // Steps shrink where the shares turn fast (towards a limit), so that each point is
    // reached from one close to it and Newton stays on this branch instead of another.
    constexpr double kMostMoved = 0.02;
    const double widest = to_A / points;
    double step = widest;
    OperatingPoint last = Solve(cells, widest * 1e-3);
    for (int k = 1; k <= points && last.converged; ++k) {
        const double total = k == points ? to_A : to_A * k / points;
        while (last.total_A < total) {
            const double next = std::min(total, last.total_A + step);
            OperatingPoint point = Solve(cells, next, &last);
            if (point.converged && Moved(last, point) <= kMostMoved) {
                last = std::move(point);
                step = std::min(widest, 2 * step);
            } else if (step > 1e-15 * total) {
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

std::vector<OperatingPoint> FollowCell(const Cells& cells, Eigen::Index cell, double step_A,
                                       double share, int most) {
    std::vector<OperatingPoint> branch;
    // From the even branch where the cell carries a tenth of a step.
    OperatingPoint last = Solve(cells, step_A / 10 * static_cast<double>(cells.count()));
    if (!last.converged) return {last};
    double carried = step_A;
    double stride = step_A;  // shorter where Newton needs it
    while (static_cast<int>(branch.size()) < most) {
        OperatingPoint point = SolveWithCell(cells, cell, carried, last);
        if (!point.converged || Moved(last, point) > 0.25) {
            if (stride < step_A * 1e-6) {
                point.converged = false;
                branch.push_back(point);
                break;
            }
            // Halfway from the last point reached, then on to the step's point.
            stride /= 2;
            const OperatingPoint middle =
                SolveWithCell(cells, cell, last.currents(cell) + stride, last);
            if (middle.converged && Moved(last, middle) <= 0.25) last = middle;
            continue;
        }
        branch.push_back(point);
        last = point;
        stride = step_A;
        if (point.currents(cell) >= share * point.total_A || point.rise(cell) >= 500) break;
        carried += step_A;
    }
    return branch;
}

namespace {

// The Jacobian of the cells' equations, G - phi V_CE D R + c 1 1^T (D the slopes of the
// rises, c the drive's resistance), scaled by G^-1/2 on both sides: the identity at
// vanishing current. Symmetric with a constant conductivity. Its lowest eigenvalue falls
// through zero where the loop gain reaches one, linearly even where several modes do so
// together (a uniform array).
Eigen::MatrixXd ScaledJacobian(const Cells& cells, const OperatingPoint& point, bool drive,
                               const Eigen::VectorXd& slope, Eigen::VectorXd& root_g) {
    root_g = Incremental(cells, point.currents).cwiseSqrt();
    const Eigen::VectorXd inverse = root_g.cwiseInverse();
    Eigen::MatrixXd k =
        -kPhi * cells.Vce *
        ((inverse.cwiseProduct(slope)).asDiagonal() * cells.R * inverse.asDiagonal());
    k.diagonal().array() += 1;
    if (drive && cells.drive_resistance > 0) {
        k += cells.drive_resistance * inverse * inverse.transpose();
    }
    return k;
}

// The eigenvalue with the lowest real part and, when asked for, its eigenvector's real part.
std::pair<double, Eigen::VectorXd> Lowest(const Eigen::MatrixXd& k, bool symmetric, bool vector) {
    if (symmetric) {
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(
            k, vector ? Eigen::ComputeEigenvectors : Eigen::EigenvaluesOnly);
        return {eigen.eigenvalues()(0),
                vector ? Eigen::VectorXd(eigen.eigenvectors().col(0)) : Eigen::VectorXd()};
    }
    const Eigen::EigenSolver<Eigen::MatrixXd> eigen(k, vector);
    Eigen::Index lowest = 0;
    eigen.eigenvalues().real().minCoeff(&lowest);
    return {eigen.eigenvalues()(lowest).real(),
            vector ? Eigen::VectorXd(eigen.eigenvectors().col(lowest).real()) : Eigen::VectorXd()};
}

// The Householder vector h of the reflection H = I - 2 h h^T that takes G^-1/2 1 to the
// first axis: H's other columns are an orthonormal basis of the scaled modes that keep the
// total.
Eigen::VectorXd KeepingTheTotal(const Eigen::VectorXd& root_g) {
    const Eigen::VectorXd w = root_g.cwiseInverse().normalized();
    Eigen::VectorXd h = w;
    h(0) += w(0) >= 0 ? 1 : -1;
    return h.normalized();
}

struct Mode {
    double eigenvalue;
    Eigen::VectorXd currents;  // the mode in current, scaled so its largest entry is one
};

Mode LowestMode(const Cells& cells, const OperatingPoint& point, bool keep_total,
                bool vector = true) {
    Eigen::VectorXd root_g;
    // Slopes that differ make the problem one without symmetry; slopes all alike (an even
    // state of a uniform array) keep it, and its many equal eigenvalues need the symmetric
    // solver: then they are made exactly alike.
    Eigen::VectorXd slope = Slopes(cells, point.currents);
    const bool symmetric = slope.maxCoeff() <= slope.minCoeff() * (1 + 1e-12);
    if (symmetric) slope.setConstant(slope.mean());
    // The drive's resistance carries only what changes the total.
    const Eigen::MatrixXd k = ScaledJacobian(cells, point, !keep_total, slope, root_g);
    Eigen::VectorXd u;
    double eigenvalue = 0;
    if (keep_total) {
        // The modes with A dI along 1, which the total's border takes up: singular where
        // Q^T K Q is, Q the last columns of H. H K H in rank-one updates, not products.
        const Eigen::VectorXd h = KeepingTheTotal(root_g);
        const Eigen::VectorXd kh = k * h;
        const Eigen::RowVectorXd hk = h.transpose() * k;
        const double hkh = h.dot(kh);
        const Eigen::Index n = k.rows();
        const Eigen::MatrixXd reflected =
            k - 2 * h * hk - 2 * kh * h.transpose() + 4 * hkh * h * h.transpose();
        Eigen::VectorXd y;
        std::tie(eigenvalue, y) =
            Lowest(reflected.bottomRightCorner(n - 1, n - 1), symmetric, vector);
        if (vector) {
            Eigen::VectorXd padded = Eigen::VectorXd::Zero(n);
            padded.tail(n - 1) = y;
            u = padded - 2 * h * h.dot(padded);
        }
    } else {
        std::tie(eigenvalue, u) = Lowest(k, symmetric, vector);
    }
    if (!vector) return {eigenvalue, {}};
    Eigen::VectorXd currents = u.cwiseQuotient(root_g);
    Eigen::Index largest = 0;
    currents.cwiseAbs().maxCoeff(&largest);
    return {eigenvalue, currents / currents(largest)};
}

}  // namespace

double VoltageDriveMargin(const Cells& cells, const OperatingPoint& point) {
    return LowestMode(cells, point, false, false).eigenvalue;
}

double CurrentDriveMargin(const Cells& cells, const OperatingPoint& point) {
    return LowestMode(cells, point, true, false).eigenvalue;
}

namespace {

using Margin = double (*)(const Cells&, const OperatingPoint&);

Limit FindLimit(const Cells& cells, Margin margin, double eigenvalue, double ballast,
                bool bordered) {
    Limit limit;
    const double n = static_cast<double>(cells.count());
    const double denominator = kPhi * cells.Vce * eigenvalue - ballast;
    // The uniform-coupling value as the scale of the search. With a conductivity that falls
    // as it warms the feedback grows without bound, and there is a limit whatever the
    // ballast: then the current that warms the array by T0 at constant conductivity.
    double estimate = n * kIdealityThermalVoltage / denominator;
    if (!(denominator > 0)) {
        if (cells.alpha == 0) {
            limit.why = "stable at any current: the ballast outweighs the thermal feedback";
            return limit;
        }
        estimate = n * cells.base_temperature / (cells.Vce * eigenvalue);
    }
    // The first point far below any limit, where the branch is the even one for certain.
    double low = estimate * 1e-4;
    OperatingPoint below = Solve(cells, low);
    ++limit.evaluations;
    if (!below.converged || margin(cells, below) <= 0) {
        limit.why = "no stable operating point even at " + std::to_string(low) + " A";
        return limit;
    }
    double point_margin = 0;
    // A point is stable, past the limit (its margin gone), or lost: Newton did not reach it
    // from the last stable one, or reached another branch. Lost proves nothing (the step
    // may have been too long for the branch's bend, or there is no branch beyond a fold):
    // it only bounds the next step.
    enum class Reached { kStable, kPast, kLost };
    const auto reach = [&](double total, OperatingPoint& point) {
        point = Solve(cells, total, &below);
        ++limit.evaluations;
        if (!point.converged) return Reached::kLost;
        const double moved =
            ((point.currents - below.currents * (total / below.currents.sum())).cwiseAbs().array() /
             point.currents.array())
                .maxCoeff();
        if (moved > 0.5) return Reached::kLost;
        point_margin = margin(cells, point);
        return point_margin <= 0 ? Reached::kPast : Reached::kStable;
    };
    OperatingPoint point;
    double high = std::numeric_limits<double>::infinity();     // a point past it
    double ceiling = std::numeric_limits<double>::infinity();  // the last point lost
    // (margin, total) at stable points, nearest the limit last.
    std::vector<std::pair<double, double>> stable{{margin(cells, below), low}};
    // The margin is smooth in the total on the branch, or goes as the square root of the
    // distance at a fold: the total as a polynomial in the margin through the stable points
    // nearest the limit, extrapolated to zero, fits either, and from the second point on it
    // says where to look. Each new point goes halfway from the last stable one towards that
    // estimate, so that none is taken far past the limit, where the branch may be gone or
    // another one near.
    const auto at_margin = [&](double m) {
        // Lagrange's form, through the nearest points (five when there are).
        const std::size_t count = std::min<std::size_t>(5, stable.size());
        double value = 0;
        for (std::size_t a = stable.size() - count; a < stable.size(); ++a) {
            double weight = 1;
            for (std::size_t b = stable.size() - count; b < stable.size(); ++b) {
                if (b != a) {
                    weight *= (stable[b].first - m) / (stable[b].first - stable[a].first);
                }
            }
            value += weight * stable[a].second;
        }
        return value;
    };
    const auto extrapolated = [&] { return at_margin(0); };
    // Points no nearer than a margin of 1e-4: nearer, a mode about to go unstable is so soft
    // that rounding moves the point along it (for a symmetric array, off the symmetric
    // branch) by more than the extrapolation from there errs.
    constexpr double kNearest = 1e-4;
    std::optional<double> result;
    double previous_estimate = NAN;
    for (int iteration = 0; iteration < 200; ++iteration) {
        double target = 0;
        const double estimate_here = stable.size() >= 2 ? extrapolated() : NAN;
        if (estimate_here > low && estimate_here < high) {
            // Done when near enough, or when a point more has not moved the estimate: then
            // the polynomial already holds to the rounding of the points themselves.
            if (stable.back().first < kNearest || estimate_here - low <= 1e-14 * low) {
                result = estimate_here;
                break;
            }
            // Where the polynomial puts half the last margin (a tenth, while the estimate
            // moves by less than a twentieth of what is left and the margin is above 1e-2):
            // so that the margin falls as fast on a fold, where it goes as the square root
            // of the distance, as elsewhere, and the points nearest the limit lie close
            // together, as the polynomial needs them.
            const bool settled =
                stable.back().first > 1e-2 &&
                std::fabs(estimate_here - previous_estimate) < 0.05 * (estimate_here - low);
            previous_estimate = estimate_here;
            target = at_margin(stable.back().first * (settled ? 0.1 : 0.5));
            if (!(target > low && target < estimate_here)) {
                target = low + (estimate_here - low) / 2;
            }
        } else if (std::isinf(high)) {
            // No estimate to go by (or one short of the last point): steps as long as the
            // margin left, so that a small one is taken where the margin is small.
            target = stable.size() == 1 ? estimate * 0.05
                                        : low * (1 + std::min(1.0, stable.back().first));
        } else {
            target = low + (high - low) / 2;
        }
        if (target > estimate * 1e3) {
            limit.why = "not reached below " + std::to_string(target) + " A";
            return limit;
        }
        // After a lost point, a quarter of the way to it.
        if (target >= ceiling) target = low + (ceiling - low) / 4;
        if (!(target > low && target < high)) {
            // Low and high a double apart: the limit is between them, however it was reached.
            if (std::isfinite(high)) result = low + (high - low) / 2;
            break;
        }
        switch (reach(target, point)) {
            case Reached::kStable:
                low = target;
                below = point;
                stable.emplace_back(point_margin, low);
                ceiling = std::numeric_limits<double>::infinity();
                break;
            case Reached::kPast:
                high = target;
                break;
            case Reached::kLost:
                ceiling = target;
                break;
        }
    }
    if (!result) {
        limit.why = "the branch could not be followed nearer than a margin of " +
                    std::to_string(stable.back().first) + ", at " + std::to_string(low) + " A";
        return limit;
    }
    limit.total_A = *result;
    limit.pattern = LowestMode(cells, below, bordered).currents;
    return limit;
}

}  // namespace

Limit RunawayLimit(const Cells& cells) {
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(cells.R);
    const double n = static_cast<double>(cells.count());
    return FindLimit(cells, &VoltageDriveMargin, eigen.eigenvalues().maxCoeff(),
                     cells.Reff + n * cells.drive_resistance, false);
}

Limit CollapseLimit(const Cells& cells) {
    const Eigen::Index n = cells.count();
    if (n < 2) return {std::nullopt, "one cell has no other to take its current from", {}, 0};
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(cells.R);
    // The feedback of a mode that moves current between cells: the second eigenvalue of R
    // for an array of more than one cell.
    const double second = eigen.eigenvalues()(n - 2);
    return FindLimit(cells, &CurrentDriveMargin, second, cells.Reff, true);
}

}  // namespace calc::array
