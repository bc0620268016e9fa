// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/dense/pieces.h"
#include "calc/dense/solvers.h"

#ifdef R2MEL_SOLVERS_IN_PIECES
// Drives the SVD: compute sends small matrices to JacobiSVD, reduces larger ones to bidiagonal
// form, then calls divide.
template calc::dense::pieces::Bdc& Eigen::BDCSVD<Eigen::MatrixXd>::compute(const Eigen::MatrixXd&,
                                                                           unsigned int);
template void Eigen::BDCSVD<Eigen::MatrixXd>::allocate(Eigen::Index, Eigen::Index, unsigned int);
#endif

namespace calc::dense {

// Full U and V are square: a 3 by 2 matrix gives u 3x3, v 2x2 and two sigmas.
Singular FullSvdOf(const Eigen::MatrixXd& a) {
    const Eigen::BDCSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Singular out;
    out.u = svd.matrixU();
    out.v = svd.matrixV();
    out.sigma = svd.singularValues();
    return out;
}

}  // namespace calc::dense
