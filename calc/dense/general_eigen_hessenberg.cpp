// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/dense/pieces.h"

#ifdef R2MEL_SOLVERS_IN_PIECES
template void calc::dense::pieces::Hessenberg::_compute(
    Eigen::MatrixXd&, calc::dense::pieces::Hessenberg::CoeffVectorType&,
    calc::dense::pieces::Hessenberg::VectorType&);
#endif
