// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/dense/pieces.h"
#include "calc/dense/solvers.h"

namespace calc::dense {

GeneralEigen GeneralEigenOf(const Eigen::MatrixXd& a, bool vectors) {
    const Eigen::EigenSolver<Eigen::MatrixXd> eigen(a, vectors);
    GeneralEigen out;
    out.values = eigen.eigenvalues();
    if (vectors) out.vectors = eigen.eigenvectors();
    return out;
}

}  // namespace calc::dense
