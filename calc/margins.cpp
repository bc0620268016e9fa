// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/margins.h"

#include <tuple>
#include <utility>

#include "calc/cell_equations.h"
#include "calc/dense/solvers.h"

namespace calc::array {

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
        const dense::SymmetricEigen eigen = dense::SymmetricEigenOf(k, vector);
        return {eigen.values(0),
                vector ? Eigen::VectorXd(eigen.vectors.col(0)) : Eigen::VectorXd()};
    }
    const dense::GeneralEigen eigen = dense::GeneralEigenOf(k, vector);
    Eigen::Index lowest = 0;
    eigen.values.real().minCoeff(&lowest);
    return {eigen.values(lowest).real(),
            vector ? Eigen::VectorXd(eigen.vectors.col(lowest).real()) : Eigen::VectorXd()};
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

}  // namespace

Mode LowestMode(const Cells& cells, const OperatingPoint& point, bool keep_total, bool vector) {
    Eigen::VectorXd root_g;
    // Slopes that differ make the problem one without symmetry; slopes all alike (an even
    // state of a uniform array) keep it, and its many equal eigenvalues need the symmetric
    // solver: then they are made exactly alike.
    Eigen::VectorXd slope = Slopes(cells, point.currents);
    const bool symmetric = SlopesAlike(slope);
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

double VoltageDriveMargin(const Cells& cells, const OperatingPoint& point) {
    return LowestMode(cells, point, false, false).eigenvalue;
}

double CurrentDriveMargin(const Cells& cells, const OperatingPoint& point) {
    return LowestMode(cells, point, true, false).eigenvalue;
}

}  // namespace calc::array
