// SPDX-License-Identifier: GPL-3.0-or-later
// The thermal matrix against results computed independently: the closed form for a square
// on a half-space, the one-dimensional limit, the modal series in K0, and symmetry.
#include "calc/thermal_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using calc::array::Rectangle;
using calc::array::Slab;

// The slab's surface Green's function as its modes in z: cos((2m+1) pi z / (2t)) satisfy
// the adiabatic top and the isothermal back, each spreading as K0 in the plane:
//   G(rho) = 1 / (pi k t) * sum over m of K0((2m+1) pi rho / (2t)).
double ModalPointRise(const Slab& slab, double rho_um) {
    const double t = slab.thickness_um * 1e-6;
    const double rho = rho_um * 1e-6;
    double sum = 0;
    for (int m = 0; m < 400; ++m) {
        const double term = std::cyl_bessel_k(0.0, (2 * m + 1) * std::numbers::pi * rho / (2 * t));
        sum += term;
        if (term < 1e-18 * sum) break;
    }
    return sum / (std::numbers::pi * slab.conductivity * t);
}

TEST(ThermalMatrix, ImageSeriesEqualsTheModalSeries) {
    const Slab slab{100, 45.5};
    for (double rho : {30.0, 100.0, 300.0}) {
        EXPECT_NEAR(calc::array::PointSourceRise(slab, rho), ModalPointRise(slab, rho),
                    1e-9 * ModalPointRise(slab, rho))
            << "rho " << rho;
    }
}

// Mean rise of a square of side a with uniform flux on a half-space: (1 / (pi k a)) *
// (2 ln(1 + sqrt 2) - (2/3)(sqrt 2 - 1)) = 0.4732 / (k a).
TEST(ThermalMatrix, SquareOnAHalfSpace) {
    const double a_um = 10;
    const Slab half_space{1e7, 45.5};  // a back a million sides away
    const double closed = (2 * std::log(1 + std::sqrt(2.0)) - 2.0 / 3 * (std::sqrt(2.0) - 1)) /
                          std::numbers::pi / (half_space.conductivity * a_um * 1e-6);
    const Rectangle square{0, 0, a_um, a_um};
    EXPECT_NEAR(calc::array::MeanRise(half_space, square, square, 16), closed, 1e-4 * closed);
}

// A source much wider than the slab is thick conducts straight down: t / (k A).
TEST(ThermalMatrix, OneDimensionalLimit) {
    const Slab slab{10, 45.5};
    const Rectangle wide{0, 0, 4000, 4000};
    const double one_d =
        slab.thickness_um * 1e-6 / (slab.conductivity * wide.width * wide.length * 1e-12);
    const double mean = calc::array::MeanRise(slab, wide, wide, 8);
    // What spreads at the edges makes it a little less, by about t / width.
    EXPECT_LT(mean, one_d);
    EXPECT_GT(mean, one_d * (1 - 4 * slab.thickness_um / wide.width));
}

// A mutual term, as the four-fold integral of the modal series over both emitters.
TEST(ThermalMatrix, MutualTermsEqualTheModalSeries) {
    const Slab slab{100, 45.5};
    const Rectangle a{0, 0, 3, 20};
    const Rectangle b{30, 40, 3, 20};
    std::vector<double> nodes;
    std::vector<double> weights;
    calc::array::GaussLegendre(6, nodes, weights);
    double modal = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                for (std::size_t l = 0; l < nodes.size(); ++l) {
                    const double dx =
                        (b.x + nodes[k] * b.width / 2) - (a.x + nodes[i] * a.width / 2);
                    const double dy =
                        (b.y + nodes[l] * b.length / 2) - (a.y + nodes[j] * a.length / 2);
                    modal += weights[i] * weights[j] * weights[k] * weights[l] / 16 *
                             ModalPointRise(slab, std::hypot(dx, dy));
                }
            }
        }
    }
    const double images = calc::array::MeanRise(slab, b, a, 8);
    EXPECT_NEAR(images, modal, 1e-6 * modal);
}

TEST(ThermalMatrix, IsSymmetricAndFallsWithDistance) {
    const Slab slab{100, 45.5};
    std::vector<Rectangle> emitters;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column)
            emitters.push_back({30.0 * column, 40.0 * row, 3, 20});
    }
    const Eigen::MatrixXd R = calc::array::ThermalMatrix(slab, emitters);
    EXPECT_EQ(R, R.transpose());
    EXPECT_GT(R(0, 0), R(0, 1));
    EXPECT_GT(R(0, 1), R(0, 2));
    EXPECT_NEAR(R(0, 1), R(1, 2), 1e-12 * R(0, 1));
}

// A 4 x 6 array of 3 x 20 um emitters at 30 x 40 um pitch on 100 um of GaAs: the centre
// cell sits in 1.77 times its own heat, the corner in 1.41, as the issue that asked for this
// analysis computed them.
TEST(ThermalMatrix, CentreAndCornerOfAFourBySixArray) {
    const Slab slab{100, 45.5};
    std::vector<Rectangle> emitters;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 6; ++column) {
            emitters.push_back({30.0 * column, 40.0 * row, 3, 20});
        }
    }
    const Eigen::MatrixXd R = calc::array::ThermalMatrix(slab, emitters);
    const auto heat = [&](Eigen::Index i) { return R.row(i).sum() / R(i, i); };
    EXPECT_NEAR(heat(1 * 6 + 2), 1.77, 0.005);
    EXPECT_NEAR(heat(0), 1.41, 0.005);
}

}  // namespace
