// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/dense/pieces.h"

#ifdef R2MEL_SOLVERS_IN_PIECES
// Runs the QR iteration RealSchur::compute calls after the Hessenberg reduction; the signature
// must match the extern declaration in pieces.h.
template calc::dense::pieces::Schur& Eigen::RealSchur<Eigen::MatrixXd>::computeFromHessenberg<
    Eigen::HessenbergDecomposition<Eigen::MatrixXd>::MatrixHReturnType, Eigen::MatrixXd>(
    const Eigen::HessenbergDecomposition<Eigen::MatrixXd>::MatrixHReturnType&,
    const Eigen::MatrixXd&, bool);
#endif
