// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/dense/pieces.h"

#ifdef R2MEL_SOLVERS_IN_PIECES
// Splits the bidiagonal block in two, recursing until JacobiSVD can take a piece, then merges:
// deflation first, computeSVDofM next, structured_update last.
template void Eigen::BDCSVD<Eigen::MatrixXd>::divide(Eigen::Index, Eigen::Index, Eigen::Index,
                                                     Eigen::Index, Eigen::Index);
// For a diagonal entry near zero: a rotation folds its first-column entry into the block's corner.
template void Eigen::BDCSVD<Eigen::MatrixXd>::deflation43(Eigen::Index, Eigen::Index, Eigen::Index,
                                                          Eigen::Index);
// For two nearly equal diagonal entries: first-column entries 3 and 4 become 5 and 0.
template void Eigen::BDCSVD<Eigen::MatrixXd>::deflation44(Eigen::Index, Eigen::Index, Eigen::Index,
                                                          Eigen::Index, Eigen::Index, Eigen::Index,
                                                          Eigen::Index);
// Also sorts the diagonal and puts zeros last, as computeSVDofM expects.
template void Eigen::BDCSVD<Eigen::MatrixXd>::deflation(Eigen::Index, Eigen::Index, Eigen::Index,
                                                        Eigen::Index, Eigen::Index, Eigen::Index);
// Skips the zero halves of large merged factors.
template void Eigen::BDCSVD<Eigen::MatrixXd>::structured_update(
    Eigen::Block<calc::dense::pieces::Matrix, Eigen::Dynamic, Eigen::Dynamic>,
    const calc::dense::pieces::Matrix&, Eigen::Index);
#endif
