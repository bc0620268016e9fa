// SPDX-License-Identifier: GPL-3.0-or-later
// The thermal matrix against results computed independently: closed forms on a half-space
// (a rectangle's own, side-by-side stripes'), the thin substrate's limit from the modal
// series' moments, the one-dimensional limit, the modal series in K0, and symmetry; layouts
// at the ends of what LayoutProblem lets through.
#include "calc/thermal_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "calc/array_layout.h"

namespace {

using calc::array::Layout;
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

// Near and far against the thickness: 5 thicknesses off, the rise is exp(-5 pi / 2) of the
// direct term's, what the images' cancelling leaves.
TEST(ThermalMatrix, ImageSeriesEqualsTheModalSeries) {
    for (const auto& [t, rho] : {std::pair{100.0, 30.0},
                                 {100.0, 100.0},
                                 {100.0, 300.0},
                                 {1.0, 0.3},
                                 {1.0, 1.0},
                                 {1.0, 5.0}}) {
        const Slab slab{t, 45.5};
        EXPECT_NEAR(calc::array::PointSourceRise(slab, rho), ModalPointRise(slab, rho),
                    1e-9 * ModalPointRise(slab, rho))
            << "t " << t << " rho " << rho;
    }
}

// The integral of 1 / r over every pair of points of an a x b rectangle, per (ab)^2: by the
// triangle weights of the offset (a - |u|)(b - |v|), in polar coordinates about zero offset,
// where the integral along each ray is a polynomial's, the ray ending at a/cos or b/sin:
//   I = (a^2 b / 2) asinh(b / a) + (a b^2 / 2) asinh(a / b) - (a^2 + b^2)^(3/2) / 6
//       + (a^3 + b^3) / 6,   mean of 1 / r = 4 I / (ab)^2.
double RectangleMeanInverseDistance(double a, double b) {
    const double d = std::hypot(a, b);
    const double I = a * a * b / 2 * std::asinh(b / a) + a * b * b / 2 * std::asinh(a / b) -
                     d * d * d / 6 + (a * a * a + b * b * b) / 6;
    return 4 * I / (a * a * b * b);
}

// The same by quadrature. Below the diagonal a ray at angle theta ends at a / cos, and the
// integral along it of (a - r cos)(b - r sin) is, in tau = tan theta (d theta = d tau / q^2,
// q = sqrt(1 + tau^2)), ((a^2 b / 2) - (a^3 / 6) tau) / q over tau up to b / a; above it the
// same with a and b swapped. By Gauss-Legendre on panels doubling in length from tau = 1,
// each far from the integrand's poles at +-i against its length.
double RectangleMeanInverseDistanceByQuadrature(double a, double b) {
    std::vector<double> nodes;
    std::vector<double> weights;
    calc::array::GaussLegendre(24, nodes, weights);
    const auto below_diagonal = [&](double a, double b) {
        double sum = 0;
        for (double from = 0, to = 1; from < b / a; from = to, to *= 2) {
            const double end = std::min(to, b / a);
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                const double tau = (from + end) / 2 + nodes[i] * (end - from) / 2;
                sum += weights[i] * (end - from) / 2 * (a * a * b / 2 - a * a * a / 6 * tau) /
                       std::sqrt(1 + tau * tau);
            }
        }
        return sum;
    };
    return 4 * (below_diagonal(a, b) + below_diagonal(b, a)) / (a * a * b * b);
}

TEST(ThermalMatrix, RectangleClosedFormAgreesWithQuadrature) {
    for (const auto& [a, b] : {std::pair{10.0, 10.0}, {3.0, 20.0}, {40.0, 2.0}, {1.0, 100.0}}) {
        const double closed = RectangleMeanInverseDistance(a, b);
        EXPECT_NEAR(RectangleMeanInverseDistanceByQuadrature(a, b), closed, 1e-13 * closed)
            << a << " x " << b;
    }
    // The square's: (2 ln(1 + sqrt 2) - (2/3)(sqrt 2 - 1)) * 2 / a.
    const double a = 10;
    EXPECT_NEAR(RectangleMeanInverseDistance(a, a),
                (2 * std::log(1 + std::sqrt(2.0)) - 2.0 / 3 * (std::sqrt(2.0) - 1)) * 2 / a, 1e-15);
}

struct SelfCase {
    const char* name;
    double width, length;
};

class SelfTerm : public testing::TestWithParam<SelfCase> {};

// An emitter's own term as a layout computes it (ThermalMatrix as it is called), on a slab a
// metre thick: the half-space's mean rise, (1 / (2 pi k)) times the mean of 1 / r, less the
// images' far field, which sees the emitter as a point: twice the sum of (-1)^n / (2 n t),
// ln 2 / t. The square's closed form is (2 ln(1 + sqrt 2) - (2/3)(sqrt 2 - 1)) / (pi k a).
TEST_P(SelfTerm, IsTheHalfSpaceClosedForm) {
    const SelfCase& c = GetParam();
    const calc::array::Slab slab{1e6, 45.5};
    const double per_um = RectangleMeanInverseDistance(c.width, c.length) - std::log(2.0) / 1e6;
    const double closed = per_um * 1e6 / (2 * std::numbers::pi * slab.conductivity);
    const Eigen::MatrixXd R =
        calc::array::ThermalMatrix(slab, {Rectangle{0, 0, c.width, c.length}});
    EXPECT_NEAR(R(0, 0), closed, 1e-9 * closed);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, SelfTerm,
                         testing::Values(SelfCase{"Square", 10, 10}, SelfCase{"Stripe", 3, 20},
                                         SelfCase{"Across", 20, 3}, SelfCase{"Long", 2, 40},
                                         SelfCase{"Narrow", 1, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two equal stripes side by side, g apart: the integral over one and the other of 1 / r is,
// with G the gap between them, half of I(A G B) - I(A G) - I(G B) + I(G), I(X) the integral
// over X twice: each a rectangle's own (its mean of 1 / r times its area squared).
TEST(ThermalMatrix, SideBySideStripesOnAHalfSpace) {
    const calc::array::Slab slab{1e6, 45.5};
    const double w = 3, l = 20;
    const auto own = [&](double width) {
        return width <= 0 ? 0 : RectangleMeanInverseDistance(width, l) * width * width * l * l;
    };
    for (const double gap : {0.0, 0.5, 12.0, 27.0}) {
        const double cross = (own(2 * w + gap) - 2 * own(w + gap) + own(gap)) / 2;
        const double per_um = cross / (w * l * w * l) - std::log(2.0) / 1e6;
        const double closed = per_um * 1e6 / (2 * std::numbers::pi * slab.conductivity);
        for (const bool along_y : {false, true}) {
            // Along y the same with the stripes end to end, each turned.
            const Rectangle a = along_y ? Rectangle{0, 0, l, w} : Rectangle{0, 0, w, l};
            const Rectangle b = along_y ? Rectangle{0, w + gap, l, w} : Rectangle{w + gap, 0, w, l};
            const Eigen::MatrixXd R = calc::array::ThermalMatrix(slab, {a, b});
            EXPECT_NEAR(R(0, 1), closed, 1e-9 * closed) << "gap " << gap << " along y " << along_y;
        }
    }
}

// On 100 um of GaAs, as computed independently (four decimals).
TEST(ThermalMatrix, SelfTermsOnASlab) {
    const Slab slab{100, 45.5};
    const auto self = [&](double w, double l) {
        return calc::array::ThermalMatrix(slab, {Rectangle{0, 0, w, l}})(0, 0);
    };
    EXPECT_NEAR(self(3, 20), 1073.8910, 5e-5);
    EXPECT_NEAR(self(2, 40), 711.3714, 5e-5);
}

// A source much wider than the slab is thick conducts straight down: t / (k A).
TEST(ThermalMatrix, OneDimensionalLimit) {
    const Slab slab{10, 45.5};
    const Rectangle wide{0, 0, 4000, 4000};
    const double one_d =
        slab.thickness_um * 1e-6 / (slab.conductivity * wide.width * wide.length * 1e-12);
    const double mean = calc::array::MeanRise(slab, wide, wide);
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
    const double images = calc::array::MeanRise(slab, b, a);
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

// K/W from a mean of 1 / r (1/um).
double Rise(const Slab& slab, double per_um) {
    return per_um * 1e6 / (2 * std::numbers::pi * slab.conductivity);
}

// The mean over one of the field of the other for two equal stripes w x l side by side, g
// apart along x, on a half-space (1/um): with G the gap between them, the integral over both
// of 1 / r is half of I(A G B) - I(A G) - I(G B) + I(G), I(X) the integral over X twice,
// each a rectangle's own.
double SideBySideMean(double w, double l, double gap) {
    const auto own = [&](double width) {
        return width <= 0 ? 0 : RectangleMeanInverseDistance(width, l) * width * width * l * l;
    };
    return (own(2 * w + gap) - 2 * own(w + gap) + own(gap)) / 2 / (w * l * w * l);
}

// A substrate much thinner than the emitter: the slab's kernel falls as exp(-pi rho / (2t)),
// so only offsets near zero count, where the overlap of an emitter with itself is
// (w - |u|)(l - |v|) and of two touching side by side u+ (l - |v|); against those the
// kernel's moments M_j = integral of G rho^j d rho from the modal series (the integral of
// K0(lambda rho) rho^j is 2^(j-1) Gamma((j+1)/2)^2 / lambda^(j+1), and the sum over m of
// (2m+1)^-p is (1 - 2^-p) zeta(p)): 2 pi M1 = t / k, M2 = 7 zeta(3) t^2 / (2 pi^3 k),
// M3 = 2 t^3 / (3 pi k). Exact but for terms of order exp(-pi w / (2t)).
double ThinOwnRise(const Slab& slab, double w, double l) {
    const double t = slab.thickness_um;
    const double area = w * l;
    const double m2 = 7 * std::riemann_zeta(3.0) * t * t / (2 * std::pow(std::numbers::pi, 3));
    const double m3 = 2 * t * t * t / (3 * std::numbers::pi);
    return (t / area - (w + l) * 4 * m2 / (area * area) + 2 * m3 / (area * area)) * 1e6 /
           slab.conductivity;
}

double ThinTouchingRise(const Slab& slab, double w, double l) {
    const double t = slab.thickness_um;
    const double area = w * l;
    const double m2 = 7 * std::riemann_zeta(3.0) * t * t / (2 * std::pow(std::numbers::pi, 3));
    const double m3 = 2 * t * t * t / (3 * std::numbers::pi);
    return (l * 2 * m2 - m3) / (area * area) * 1e6 / slab.conductivity;
}

struct HostileCase {
    const char* name;
    void (*change)(Layout&);
    // What the cells' matrix is, from a closed form or a limit.
    std::function<void(const Layout&, const Eigen::MatrixXd&)> check;
};

class HostileLayouts : public testing::TestWithParam<HostileCase> {};

// Layouts at the ends of what LayoutProblem lets through, each analysed (in bounded time:
// the images' terms are as many however wide the layout against the thickness).
TEST_P(HostileLayouts, AreAnalysed) {
    Layout layout;
    GetParam().change(layout);
    const auto problem = calc::array::LayoutProblem(layout);
    ASSERT_FALSE(problem) << *problem;
    const Eigen::MatrixXd R = calc::array::CellThermalMatrix(layout);
    ASSERT_EQ(R.rows(), layout.cells());
    EXPECT_TRUE(R.allFinite());
    EXPECT_EQ(R, R.transpose());
    EXPECT_GE(R.minCoeff(), 0);
    GetParam().check(layout, R);
}

const auto kThickest = [](const Layout& l, const Eigen::MatrixXd& R) {
    // A metre of substrate: the half-space, less the images' far field ln 2 / t.
    const double w = l.emitter_width;
    const double len = l.emitter_length;
    const double images = std::log(2.0) / l.slab.thickness_um;
    const double own = Rise(l.slab, RectangleMeanInverseDistance(w, len) - images);
    EXPECT_NEAR(R(0, 0), own, 1e-9 * own);
    for (int j = 1; j < l.columns; ++j) {
        const double mutual = Rise(l.slab, SideBySideMean(w, len, j * l.pitch_x - w) - images);
        EXPECT_NEAR(R(0, j), mutual, 1e-9 * mutual) << "cell " << j;
    }
};

INSTANTIATE_TEST_SUITE_P(
    Ends, HostileLayouts,
    testing::Values(
        // A metre apart, the cells do not see each other (exp(-pi 1e4 / 2) of their own).
        HostileCase{"PitchOfAMetre",
                    [](Layout& l) {
                        l.rows = 2;
                        l.columns = 4;
                        l.pitch_x = l.pitch_y = 1e6;
                    },
                    [](const Layout&, const Eigen::MatrixXd& R) {
                        EXPECT_NEAR(R(0, 0), 1073.8910, 5e-5);
                        EXPECT_EQ((R - Eigen::MatrixXd(R.diagonal().asDiagonal())).norm(), 0);
                    }},
        HostileCase{"ThinnestSubstrate", [](Layout& l) { l.slab.thickness_um = 0.003; },
                    [](const Layout& l, const Eigen::MatrixXd& R) {
                        const double own = ThinOwnRise(l.slab, 3, 20);
                        EXPECT_NEAR(R(0, 0), own, 1e-9 * own);
                        EXPECT_EQ(R(0, 1), 0);  // 9000 thicknesses apart
                    }},
        // Four stripes in a row, each touching the next: a cell's own term is its two
        // stripes' own and their touching one over two; the two cells share one touching pair.
        HostileCase{"TouchingStripesOnAThinSubstrate",
                    [](Layout& l) {
                        l.columns = 2;
                        l.stripes = 2;
                        l.pitch_x = 6;
                        l.slab.thickness_um = 0.01;
                    },
                    [](const Layout& l, const Eigen::MatrixXd& R) {
                        const double own = ThinOwnRise(l.slab, 3, 20);
                        const double touching = ThinTouchingRise(l.slab, 3, 20);
                        EXPECT_NEAR(R(0, 0), (own + touching) / 2, 1e-9 * R(0, 0));
                        EXPECT_NEAR(R(0, 1), touching / 4, 1e-8 * R(0, 1));
                    }},
        HostileCase{"SubstrateOfAMetre", [](Layout& l) { l.slab.thickness_um = 1e6; }, kThickest},
        HostileCase{"NarrowStripes",
                    [](Layout& l) {
                        l.columns = 4;
                        l.emitter_width = 0.1;
                        l.emitter_length = 39;
                        l.slab.thickness_um = 1e6;
                    },
                    kThickest},
        // Thirty stripes 1 um wide filling each cell's 30 um: each cell is one 30 x 20 um
        // emitter, the two side by side touching.
        HostileCase{"StripesFillingTheCells",
                    [](Layout& l) {
                        l.columns = 2;
                        l.stripes = 30;
                        l.emitter_width = 1;
                        l.slab.thickness_um = 1e6;
                    },
                    [](const Layout& l, const Eigen::MatrixXd& R) {
                        const double images = std::log(2.0) / l.slab.thickness_um;
                        const double own =
                            Rise(l.slab, RectangleMeanInverseDistance(30, 20) - images);
                        const double mutual = Rise(l.slab, SideBySideMean(30, 20, 0) - images);
                        EXPECT_NEAR(R(0, 0), own, 1e-9 * own);
                        EXPECT_NEAR(R(0, 1), mutual, 1e-9 * mutual);
                    }},
        // What the memory guard's own test counts: 3000 stripes.
        HostileCase{"HundredCellsOfThirtyStripes",
                    [](Layout& l) {
                        l.columns = 100;
                        l.stripes = 30;
                        l.pitch_x = 90;
                        l.emitter_width = 1;
                    },
                    [](const Layout&, const Eigen::MatrixXd& R) {
                        // The end cells alike by symmetry, and warmer the nearer the middle.
                        EXPECT_NEAR(R.row(0).sum(), R.row(99).sum(), 1e-12 * R.row(0).sum());
                        EXPECT_LT(R.row(0).sum(), R.row(50).sum());
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The mean over a of the field of b, apart, from the modal series averaged over the
// distribution of the offset between their points (along each axis the overlap of the two
// as one slides past the other), by Gauss-Legendre on panels of at most t / 2, over which
// the slowest mode falls by exp(-pi / 4).
double ModalMeanRise(const Slab& slab, const Rectangle& a, const Rectangle& b) {
    std::vector<double> nodes;
    std::vector<double> weights;
    calc::array::GaussLegendre(10, nodes, weights);
    const auto offsets = [&](double d, double ha, double hb) {
        std::vector<std::pair<double, double>> out;
        const double low = d - ha - hb;
        const double high = d + ha + hb;
        const double ends[] = {low, d - std::fabs(ha - hb), d + std::fabs(ha - hb), high};
        for (int piece = 0; piece < 3; ++piece) {
            const double length = ends[piece + 1] - ends[piece];
            const int panels = static_cast<int>(std::ceil(length / (slab.thickness_um / 2)));
            for (int k = 0; k < panels; ++k) {
                const double half = length / panels / 2;
                const double middle = ends[piece] + (2 * k + 1) * half;
                for (std::size_t i = 0; i < nodes.size(); ++i) {
                    const double u = middle + nodes[i] * half;
                    const double overlap = std::min({u - low, high - u, 2 * std::min(ha, hb)});
                    out.emplace_back(u, weights[i] * half * overlap / (4 * ha * hb));
                }
            }
        }
        return out;
    };
    const auto x = offsets(b.x - a.x, a.width / 2, b.width / 2);
    const auto y = offsets(b.y - a.y, a.length / 2, b.length / 2);
    double mean = 0;
    for (const auto& [u, wu] : x) {
        for (const auto& [v, wv] : y) mean += wu * wv * ModalPointRise(slab, std::hypot(u, v));
    }
    return mean;
}

// Layouts wide against the thickness (a 2 x 4 array 120 x 60 um on 10 and on 2 um): the
// mutual terms against the modal series, to 1e-9 of each or, where the coupling is
// exponentially small, to 1e-14 of the own term.
TEST(ThermalMatrix, WideLayoutsEqualTheModalSeries) {
    for (const double t : {10.0, 2.0}) {
        Layout layout;
        layout.rows = 2;
        layout.columns = 4;
        layout.slab.thickness_um = t;
        const auto stripes = calc::array::Stripes(layout);
        const Eigen::MatrixXd R = calc::array::ThermalMatrix(layout.slab, stripes);
        for (Eigen::Index j = 1; j < R.cols(); ++j) {
            const double modal = ModalMeanRise(layout.slab, stripes[0], stripes[j]);
            EXPECT_NEAR(R(0, j), modal, std::max(1e-9 * modal, 1e-14 * R(0, 0)))
                << "t " << t << " emitter " << j;
        }
    }
}

}  // namespace
