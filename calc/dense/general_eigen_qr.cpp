// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/dense/pieces.h"

#ifdef R2MEL_SOLVERS_IN_PIECES
template calc::dense::pieces::Schur& calc::dense::pieces::Schur::computeFromHessenberg<
    calc::dense::pieces::Hessenberg::MatrixHReturnType, Eigen::MatrixXd>(
    const calc::dense::pieces::Hessenberg::MatrixHReturnType&, const Eigen::MatrixXd&, bool);
#endif
