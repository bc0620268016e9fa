// SPDX-License-Identifier: GPL-3.0-or-later
// The heaviest solvers instantiated in pieces, each in its own translation unit: whole,
// BDCSVD took most of a minute and 1.5 GB to compile and EigenSolver twenty seconds, while
// the rest of the build waited for the library. Each member named here is instantiated
// explicitly in one file of calc/dense/ and declared extern for the rest. Some are Eigen's
// private members, named as Eigen 3.4.0 has them: with another Eigen each solver's file
// instantiates it whole, as usual, and the pieces are empty.
#pragma once

#include <Eigen/Eigenvalues>
#include <Eigen/SVD>

#if EIGEN_WORLD_VERSION == 3 && EIGEN_MAJOR_VERSION == 4 && EIGEN_MINOR_VERSION == 0
#define R2MEL_SOLVERS_IN_PIECES 1

namespace calc::dense::pieces {

using Bdc = Eigen::BDCSVD<Eigen::MatrixXd>;
using Jacobi = Eigen::JacobiSVD<Eigen::MatrixXd>;
using Bidiagonal = Eigen::internal::UpperBidiagonalization<Eigen::MatrixXd>;
using Matrix = Bdc::MatrixXr;
using Array = Bdc::ArrayRef;
using Indices = Bdc::IndicesRef;
using Vector = Bdc::VectorType;
using Schur = Eigen::RealSchur<Eigen::MatrixXd>;
using Hessenberg = Eigen::HessenbergDecomposition<Eigen::MatrixXd>;

}  // namespace calc::dense::pieces

// svd.cpp: the driver, and the copy of the vectors out of the bidiagonalization.
extern template calc::dense::pieces::Bdc& Eigen::BDCSVD<Eigen::MatrixXd>::compute(
    const Eigen::MatrixXd&, unsigned int);
extern template void Eigen::BDCSVD<Eigen::MatrixXd>::allocate(Eigen::Index, Eigen::Index,
                                                              unsigned int);

// svd_divide.cpp: divide and conquer, and its deflation.
extern template void Eigen::BDCSVD<Eigen::MatrixXd>::divide(Eigen::Index, Eigen::Index,
                                                            Eigen::Index, Eigen::Index,
                                                            Eigen::Index);
extern template void Eigen::BDCSVD<Eigen::MatrixXd>::deflation43(Eigen::Index, Eigen::Index,
                                                                 Eigen::Index, Eigen::Index);
extern template void Eigen::BDCSVD<Eigen::MatrixXd>::deflation44(Eigen::Index, Eigen::Index,
                                                                 Eigen::Index, Eigen::Index,
                                                                 Eigen::Index, Eigen::Index,
                                                                 Eigen::Index);
extern template void Eigen::BDCSVD<Eigen::MatrixXd>::deflation(Eigen::Index, Eigen::Index,
                                                               Eigen::Index, Eigen::Index,
                                                               Eigen::Index, Eigen::Index);
extern template void Eigen::BDCSVD<Eigen::MatrixXd>::structured_update(
    Eigen::Block<calc::dense::pieces::Matrix, Eigen::Dynamic, Eigen::Dynamic>,
    const calc::dense::pieces::Matrix&, Eigen::Index);

// svd_secular.cpp: the secular equation of each merged block, its roots and vectors.
extern template void Eigen::BDCSVD<Eigen::MatrixXd>::computeSVDofM(Eigen::Index, Eigen::Index,
                                                                   calc::dense::pieces::Matrix&,
                                                                   calc::dense::pieces::Vector&,
                                                                   calc::dense::pieces::Matrix&);
extern template void Eigen::BDCSVD<Eigen::MatrixXd>::computeSingVals(
    const calc::dense::pieces::Array&, const calc::dense::pieces::Array&,
    const calc::dense::pieces::Indices&, calc::dense::pieces::Vector&, calc::dense::pieces::Array,
    calc::dense::pieces::Array);
extern template void Eigen::BDCSVD<Eigen::MatrixXd>::perturbCol0(
    const calc::dense::pieces::Array&, const calc::dense::pieces::Array&,
    const calc::dense::pieces::Indices&, const calc::dense::pieces::Vector&,
    const calc::dense::pieces::Array&, const calc::dense::pieces::Array&,
    calc::dense::pieces::Array);
extern template void Eigen::BDCSVD<Eigen::MatrixXd>::computeSingVecs(
    const calc::dense::pieces::Array&, const calc::dense::pieces::Array&,
    const calc::dense::pieces::Indices&, const calc::dense::pieces::Vector&,
    const calc::dense::pieces::Array&, const calc::dense::pieces::Array&,
    calc::dense::pieces::Matrix&, calc::dense::pieces::Matrix&);
extern template double Eigen::BDCSVD<Eigen::MatrixXd>::secularEq(
    double, const calc::dense::pieces::Array&, const calc::dense::pieces::Array&,
    const calc::dense::pieces::Indices&, const calc::dense::pieces::Array&, double);

// svd_bidiagonal.cpp: the reduction to bidiagonal form.
extern template calc::dense::pieces::Bidiagonal&
Eigen::internal::UpperBidiagonalization<Eigen::MatrixXd>::compute(const Eigen::MatrixXd&);

// svd_jacobi.cpp: the small problems BDCSVD hands to JacobiSVD.
extern template calc::dense::pieces::Jacobi& Eigen::JacobiSVD<Eigen::MatrixXd>::compute(
    const Eigen::MatrixXd&, unsigned int);

// general_eigen_schur.cpp: the real Schur form, from the Hessenberg form's vectors.
extern template calc::dense::pieces::Schur& Eigen::RealSchur<Eigen::MatrixXd>::compute<
    Eigen::MatrixXd>(const Eigen::EigenBase<Eigen::MatrixXd>&, bool);

// general_eigen_qr.cpp: the Francis QR steps that take the Hessenberg form to it.
extern template calc::dense::pieces::Schur&
Eigen::RealSchur<Eigen::MatrixXd>::computeFromHessenberg<
    Eigen::HessenbergDecomposition<Eigen::MatrixXd>::MatrixHReturnType, Eigen::MatrixXd>(
    const Eigen::HessenbergDecomposition<Eigen::MatrixXd>::MatrixHReturnType&,
    const Eigen::MatrixXd&, bool);

// general_eigen_hessenberg.cpp: the reduction to Hessenberg form.
extern template void Eigen::HessenbergDecomposition<Eigen::MatrixXd>::_compute(
    Eigen::MatrixXd&, Eigen::HessenbergDecomposition<Eigen::MatrixXd>::CoeffVectorType&,
    Eigen::HessenbergDecomposition<Eigen::MatrixXd>::VectorType&);

#endif
