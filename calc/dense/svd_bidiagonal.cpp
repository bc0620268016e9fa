// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/dense/pieces.h"

#ifdef R2MEL_SOLVERS_IN_PIECES
// Reduces a matrix to upper bidiagonal form by Householder reflections.
template calc::dense::pieces::Bidiagonal& calc::dense::pieces::Bidiagonal::compute(
    const Eigen::MatrixXd&);
#endif
