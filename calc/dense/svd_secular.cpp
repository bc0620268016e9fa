// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/dense/pieces.h"

#ifdef R2MEL_SOLVERS_IN_PIECES
// Finds the SVD of a merged block, which is zero outside its first column and diagonal.
// computeSVDofM lists the entries that deflation left, then calls computeSingVals, perturbCol0 and
// computeSingVecs in that order, since each needs the results of the one before. Access checks do
// not apply to names in an explicit instantiation, so private members can be named here.
template void Eigen::BDCSVD<Eigen::MatrixXd>::computeSVDofM(Eigen::Index, Eigen::Index,
                                                            calc::dense::pieces::Matrix&,
                                                            calc::dense::pieces::Vector&,
                                                            calc::dense::pieces::Matrix&);
// Each root is kept as a shift, the nearer pole, plus a small offset mu, so that differences from
// the poles do not cancel.
template void Eigen::BDCSVD<Eigen::MatrixXd>::computeSingVals(const calc::dense::pieces::Array&,
                                                              const calc::dense::pieces::Array&,
                                                              const calc::dense::pieces::Indices&,
                                                              calc::dense::pieces::Vector&,
                                                              calc::dense::pieces::Array,
                                                              calc::dense::pieces::Array);
// Recomputes the first column so that the rounded singular values are exact for it; without this,
// close values would give vectors that are not orthogonal.
template void Eigen::BDCSVD<Eigen::MatrixXd>::perturbCol0(const calc::dense::pieces::Array&,
                                                          const calc::dense::pieces::Array&,
                                                          const calc::dense::pieces::Indices&,
                                                          const calc::dense::pieces::Vector&,
                                                          const calc::dense::pieces::Array&,
                                                          const calc::dense::pieces::Array&,
                                                          calc::dense::pieces::Array);
// Takes the column from perturbCol0, not the original one.
template void Eigen::BDCSVD<Eigen::MatrixXd>::computeSingVecs(
    const calc::dense::pieces::Array&, const calc::dense::pieces::Array&,
    const calc::dense::pieces::Indices&, const calc::dense::pieces::Vector&,
    const calc::dense::pieces::Array&, const calc::dense::pieces::Array&,
    calc::dense::pieces::Matrix&, calc::dense::pieces::Matrix&);
// One plus the sum of z^2 / (d^2 - s^2), with s = shift + mu, factored to keep accuracy near a
// pole.
template double Eigen::BDCSVD<Eigen::MatrixXd>::secularEq(double, const calc::dense::pieces::Array&,
                                                          const calc::dense::pieces::Array&,
                                                          const calc::dense::pieces::Indices&,
                                                          const calc::dense::pieces::Array&,
                                                          double);
#endif
