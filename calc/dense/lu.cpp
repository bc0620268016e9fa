// SPDX-License-Identifier: GPL-3.0-or-later
#include <Eigen/LU>

#include "calc/dense/solvers.h"

namespace calc::dense {

// Solves a square system, one factorization serving both solution and rcond; PartialPivLU does not
// check that a is invertible.
Eigen::VectorXd LuSolve(const Eigen::MatrixXd& a, const Eigen::VectorXd& b, double* rcond) {
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(a);
    if (rcond) *rcond = lu.rcond();
    return lu.solve(b);
}

}  // namespace calc::dense
