// SPDX-License-Identifier: GPL-3.0-or-later
// Eigen's dense solvers on MatrixXd behind plain functions, each compiled once in its own
// translation unit: instantiated where they are used, each cost from ten seconds to most of
// a minute and over a GB to compile, again for every change to the file that used it.
#pragma once

#include <Eigen/Core>

namespace calc::dense {

// A symmetric matrix's eigenvalues, ascending, and (when asked for) its orthonormal
// eigenvectors in the same order (SelfAdjointEigenSolver).
struct SymmetricEigen {
    Eigen::VectorXd values;
    Eigen::MatrixXd vectors;
};
SymmetricEigen SymmetricEigenOf(const Eigen::MatrixXd& a, bool vectors);

// A general matrix's eigenvalues and (when asked for) eigenvectors, complex (EigenSolver).
struct GeneralEigen {
    Eigen::VectorXcd values;
    Eigen::MatrixXcd vectors;
};
GeneralEigen GeneralEigenOf(const Eigen::MatrixXd& a, bool vectors);

// A = U diag(sigma) V^T with U and V square, sigma descending (BDCSVD).
struct Singular {
    Eigen::MatrixXd u, v;
    Eigen::VectorXd sigma;
};
Singular FullSvdOf(const Eigen::MatrixXd& a);

// The solution of A x = b by LU with partial pivoting, and the estimate of A's reciprocal
// condition number when `rcond` is given.
Eigen::VectorXd LuSolve(const Eigen::MatrixXd& a, const Eigen::VectorXd& b,
                        double* rcond = nullptr);

}  // namespace calc::dense
