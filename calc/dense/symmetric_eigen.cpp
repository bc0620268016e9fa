// SPDX-License-Identifier: GPL-3.0-or-later
#include <Eigen/Eigenvalues>

#include "calc/dense/solvers.h"

namespace calc::dense {

// Wraps SelfAdjointEigenSolver, which reads only the lower triangle of a, so an upper part that
// differs goes unnoticed.
SymmetricEigen SymmetricEigenOf(const Eigen::MatrixXd& a, bool vectors) {
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(
        a, vectors ? Eigen::ComputeEigenvectors : Eigen::EigenvaluesOnly);
    SymmetricEigen out;
    out.values = eigen.eigenvalues();
    // eigenvectors() asserts that they were computed; otherwise out.vectors stays 0 by 0.
    if (vectors) out.vectors = eigen.eigenvectors();
    return out;
}

}  // namespace calc::dense
