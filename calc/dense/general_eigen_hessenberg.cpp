// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/dense/pieces.h"

#ifdef R2MEL_SOLVERS_IN_PIECES
template void Eigen::HessenbergDecomposition<Eigen::MatrixXd>::_compute(
    Eigen::MatrixXd&, Eigen::HessenbergDecomposition<Eigen::MatrixXd>::CoeffVectorType&,
    Eigen::HessenbergDecomposition<Eigen::MatrixXd>::VectorType&);
#endif
