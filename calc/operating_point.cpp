// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/operating_point.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "calc/cell_equations.h"
#include "calc/dense/solvers.h"

namespace calc::array {

namespace {

// Newton from a neighbouring point needs a handful of steps, from equal currents far up a
// branch a few dozen; a point that needs more is not on the branch being followed.
constexpr int kMostSteps = 60;
// With one cell's current held the start is always a neighbour's: fewer suffice.
constexpr int kMostStepsWithCell = 40;
// V: the equations hold once every cell's residual is below a few roundings of their terms
// (tenths of a volt, rounded to a few 1e-17 V), and the total to the same fraction.
constexpr double kHeldResidual = 1e-16;
constexpr double kHeldTotal = 1e-16;
// Below this reciprocal condition the point is next to a limit: from there on rounding
// would move a symmetric array off its branch; above, the decomposition is only slower.
constexpr double kNearLimitCondition = 1e-3;
// What a nearly singular mode holds below this fraction of the largest is the rounding of
// the rest, no direction to go in; nor is anything below a volt's 1e-15 of n V_T, the
// rounding of the equations themselves.
constexpr double kModeFloor = 1e-10;
constexpr double kRoundingFloor = 1e-15 * kIdealityThermalVoltage;
// A step that changes no current by this fraction of itself moves it by a few roundings
// at most: Newton is done.
constexpr double kStepDone = 1e-15;
// A step that would take a current to zero or below goes this fraction of the way there:
// the current stays positive, its logarithm defined, and Newton can still go on.
constexpr double kTowardsZero = 0.5;
// V: a point is solved when every cell's equation holds to this, a millionth of a
// millivolt: far below any voltage a design states, far above the rounding (kHeldResidual).
constexpr double kSolvedResidual = 1e-12;

// Moves the point by a Newton step in (currents, V_B), shortened where it would take a
// current to zero or below; true once a whole step changes no current by kStepDone of itself.
bool TakeStep(OperatingPoint& p, const Eigen::VectorXd& step) {
    const Eigen::Index n = p.currents.size();
    double scale = 1;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (p.currents(i) + step(i) <= 0) {
            scale = std::min(scale, kTowardsZero * p.currents(i) / -step(i));
        }
    }
    p.currents += scale * step.head(n);
    p.base_voltage += scale * step(n);
    const double change = (step.head(n).cwiseAbs().array() / p.currents.array()).maxCoeff();
    return scale == 1 && change < kStepDone;
}

// The point's residual, whether it is solved, and its rises, where Newton left it.
void Settle(const Cells& cells, OperatingPoint& p) {
    p.residual = CellResiduals(cells, p.currents, p.base_voltage).cwiseAbs().maxCoeff();
    p.converged = std::isfinite(p.residual) && p.residual < kSolvedResidual;
    p.rise = Rises(cells, p.currents);
}

using dense::Singular;

// The bordered Jacobian's decomposition. Where every cell's slope is alike the Jacobian with
// its last column negated is symmetric, Q L Q^T: then U = Q sign(L), sigma = |L|, V = E Q
// (E negating the last entry), from the symmetric solver at a fraction of the SVD's cost.
Singular Decompose(const Cells& cells, const Eigen::VectorXd& currents,
                   const Eigen::MatrixXd& jacobian) {
    if (SlopesAlike(Slopes(cells, currents))) {
        const Eigen::Index last = jacobian.cols() - 1;
        Eigen::MatrixXd symmetric = jacobian;
        symmetric.col(last) *= -1;
        const dense::SymmetricEigen eigen = dense::SymmetricEigenOf(symmetric, true);
        Singular out;
        out.sigma = eigen.values.cwiseAbs();
        out.u = eigen.vectors;
        for (Eigen::Index i = 0; i < out.u.cols(); ++i) {
            if (eigen.values(i) < 0) out.u.col(i) *= -1;
        }
        out.v = eigen.vectors;
        out.v.row(last) *= -1;
        return out;
    }
    return dense::FullSvdOf(jacobian);
}

// Next to a limit the nearly singular mode may take only what the equations put in it, not
// the rounding of the rest, or a symmetric array leaves its branch for the unstable one
// nearby: the step through the decomposition, each mode's share below the floor dropped.
Eigen::VectorXd StepNearLimit(const Singular& svd, const Eigen::VectorXd& f) {
    const Eigen::VectorXd projected = svd.u.transpose() * (-f);
    const double floor = std::max(kModeFloor * projected.cwiseAbs().maxCoeff(), kRoundingFloor);
    Eigen::VectorXd scaled = Eigen::VectorXd::Zero(projected.size());
    for (Eigen::Index i = 0; i < projected.size(); ++i) {
        if (std::fabs(projected(i)) > floor && svd.sigma(i) > 0) {
            scaled(i) = projected(i) / svd.sigma(i);
        }
    }
    return svd.v * scaled;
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
    for (p.iterations = 1; p.iterations <= kMostSteps; ++p.iterations) {
        Equations(cells, p.currents, p.base_voltage, total_A, f, jacobian);
        // Next to a limit the Jacobian is nearly singular: a step once the equations hold
        // would only carry rounding into the unstable mode.
        if (f.head(n).cwiseAbs().maxCoeff() < kHeldResidual &&
            std::fabs(f(n)) <= kHeldTotal * total_A) {
            break;
        }
        if (!near_limit) {
            double rcond = 0;
            step = dense::LuSolve(jacobian, -f, &rcond);
            if (rcond < kNearLimitCondition) {
                // The decomposition of the first Jacobian there serves the steps that follow
                // (they start close, and each would cost a decomposition).
                near_limit = Decompose(cells, p.currents, jacobian);
            }
        }
        if (near_limit) step = StepNearLimit(*near_limit, f);
        if (TakeStep(p, step)) break;
    }
    Settle(cells, p);
    return p;
}

OperatingPoint SolveWithCell(const Cells& cells, Eigen::Index cell, double cell_A,
                             const OperatingPoint& start) {
    const Eigen::Index n = cells.count();
    OperatingPoint p = start;
    p.currents *= cell_A / start.currents(cell);
    Eigen::VectorXd f;
    Eigen::MatrixXd jacobian;
    for (p.iterations = 1; p.iterations <= kMostStepsWithCell; ++p.iterations) {
        Equations(cells, p.currents, p.base_voltage, 0, f, jacobian);
        f(n) = p.currents(cell) - cell_A;
        jacobian.row(n).setZero();
        jacobian(n, cell) = 1;
        if (TakeStep(p, dense::LuSolve(jacobian, -f))) break;
    }
    p.total_A = p.currents.sum();
    Settle(cells, p);
    return p;
}

}  // namespace calc::array
