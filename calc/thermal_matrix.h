// SPDX-License-Identifier: GPL-3.0-or-later
// The thermal matrix of an array layout: R_ij, the mean temperature rise over emitter i per
// watt spread uniformly over emitter j, for emitters on the top of a slab whose top is
// adiabatic and whose back is held at the base temperature (through-substrate vias).
//
// The slab's Green's function on its top is the image series
//   G(rho) = 1 / (2 pi k) * sum over n of (-1)^n / sqrt(rho^2 + (2 n t)^2).
// Each term's mean over one rectangle of a uniform source over another is a four-fold
// integral of 1 / r: in closed form where the two are near against their size (the direct
// term's field is not smooth at the edges), by Gauss-Legendre over the distribution of the
// offset between their points where they are far. The series is summed by Euler's transform
// from a fixed number of terms, whatever the thickness against the layout.
#pragma once

#include <Eigen/Dense>
#include <vector>

namespace calc::array {

// A slab of thickness t (um) and thermal conductivity k (W/(m K)).
struct Slab {
    double thickness_um = 100;
    double conductivity = 45.5;  // GaAs at 300 K
};

// An emitter stripe on the top: its centre (um), its width along x and length along y (um).
struct Rectangle {
    double x = 0;
    double y = 0;
    double width = 0;
    double length = 0;
};

// The mean rise over `receiver` per watt spread uniformly over `source`, in K/W (the same
// with the two swapped). Zero where the two are so far apart against the thickness that it
// is below 1e-17 of the smaller of their own: it falls as exp(-pi d / (2 t)) with their
// distance d. Where it is exponentially small its own digits are the rounding of the images'
// cancelling terms, to about 1e-16 of the direct term.
double MeanRise(const Slab& slab, const Rectangle& source, const Rectangle& receiver);

// The rise at distance rho (um) from a point source of one watt on the top, in K/W: the
// image series, for comparing with the modal series.
double PointSourceRise(const Slab& slab, double rho_um);

// Gauss-Legendre nodes and weights on [-1, 1].
void GaussLegendre(int points, std::vector<double>& nodes, std::vector<double>& weights);

// The thermal matrix of emitters (K/W): symmetric by construction, each distinct offset
// between two emitters (to 1e-12 of the smallest emitter, or to the rounding of positions
// further out) integrated once.
Eigen::MatrixXd ThermalMatrix(const Slab& slab, const std::vector<Rectangle>& emitters);

}  // namespace calc::array
