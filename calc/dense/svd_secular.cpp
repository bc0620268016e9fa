// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/dense/pieces.h"

#ifdef R2MEL_SOLVERS_IN_PIECES
template void calc::dense::pieces::Bdc::computeSVDofM(Eigen::Index, Eigen::Index,
                                                      calc::dense::pieces::Matrix&,
                                                      calc::dense::pieces::Vector&,
                                                      calc::dense::pieces::Matrix&);
template void calc::dense::pieces::Bdc::computeSingVals(const calc::dense::pieces::Array&,
                                                        const calc::dense::pieces::Array&,
                                                        const calc::dense::pieces::Indices&,
                                                        calc::dense::pieces::Vector&,
                                                        calc::dense::pieces::Array,
                                                        calc::dense::pieces::Array);
template void calc::dense::pieces::Bdc::perturbCol0(const calc::dense::pieces::Array&,
                                                    const calc::dense::pieces::Array&,
                                                    const calc::dense::pieces::Indices&,
                                                    const calc::dense::pieces::Vector&,
                                                    const calc::dense::pieces::Array&,
                                                    const calc::dense::pieces::Array&,
                                                    calc::dense::pieces::Array);
template void calc::dense::pieces::Bdc::computeSingVecs(
    const calc::dense::pieces::Array&, const calc::dense::pieces::Array&,
    const calc::dense::pieces::Indices&, const calc::dense::pieces::Vector&,
    const calc::dense::pieces::Array&, const calc::dense::pieces::Array&,
    calc::dense::pieces::Matrix&, calc::dense::pieces::Matrix&);
template double calc::dense::pieces::Bdc::secularEq(double, const calc::dense::pieces::Array&,
                                                    const calc::dense::pieces::Array&,
                                                    const calc::dense::pieces::Indices&,
                                                    const calc::dense::pieces::Array&, double);
#endif
