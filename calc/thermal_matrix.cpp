// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/thermal_matrix.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace calc::array {

namespace {

constexpr double kMetresPerMicrometre = 1e-6;

// The antiderivative in X and Y of 1 / sqrt(X^2 + Y^2 + z^2): asinh rather than log, so
// that nothing cancels where X or Y is negative.
double Corner(double X, double Y, double z) {
    const double R = std::sqrt(X * X + Y * Y + z * z);
    double value = 0;
    if (X != 0) value += X * std::asinh(Y / std::sqrt(X * X + z * z));
    if (Y != 0) value += Y * std::asinh(X / std::sqrt(Y * Y + z * z));
    if (z != 0 && R != 0) value -= z * std::atan(X * Y / (z * R));
    return value;
}

// The integral of 1 / sqrt(X^2 + Y^2 + z^2) over [x1, x2] x [y1, y2] (um).
double RectangleIntegral(double x1, double x2, double y1, double y2, double z) {
    return Corner(x2, y2, z) - Corner(x1, y2, z) - Corner(x2, y1, z) + Corner(x1, y1, z);
}

// An alternating series sum over n >= 1 of (-1)^n a(n), a smooth for large n: partial sums
// far enough that the terms are in their far field, then repeated averaging of the last
// partial sums (Euler's transform), which removes the alternation's slow 1/n tail.
template <typename Term>
double AlternatingSum(Term&& a, int explicit_terms) {
    constexpr int kAveraged = 24;
    std::vector<double> partial;
    double sum = 0;
    for (int n = 1; n <= explicit_terms + kAveraged; ++n) {
        sum += (n % 2 == 0 ? 1.0 : -1.0) * a(n);
        if (n > explicit_terms) partial.push_back(sum);
    }
    for (std::size_t level = partial.size(); level > 1; --level) {
        for (std::size_t k = 0; k + 1 < level; ++k) partial[k] = (partial[k] + partial[k + 1]) / 2;
    }
    return partial.front();
}

// Images far enough that a source of `extent` um looks like a point from them.
int ExplicitImages(double extent_um, double thickness_um) {
    return 8 + static_cast<int>(std::ceil(4 * extent_um / thickness_um));
}

}  // namespace

void GaussLegendre(int points, std::vector<double>& nodes, std::vector<double>& weights) {
    nodes.assign(static_cast<std::size_t>(points), 0);
    weights.assign(static_cast<std::size_t>(points), 0);
    for (int i = 0; i < points; ++i) {
        // Newton's method on P_n from the Chebyshev estimate of the root.
        double x = std::cos(std::numbers::pi * (i + 0.75) / (points + 0.5));
        double derivative = 0;
        for (int iteration = 0; iteration < 100; ++iteration) {
            double p0 = 1;
            double p1 = x;
            for (int k = 2; k <= points; ++k) {
                const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            derivative = points * (x * p1 - p0) / (x * x - 1);
            const double step = p1 / derivative;
            x -= step;
            if (std::fabs(step) < 1e-16) break;
        }
        nodes[static_cast<std::size_t>(i)] = x;
        weights[static_cast<std::size_t>(i)] = 2 / ((1 - x * x) * derivative * derivative);
    }
}

double PointRise(const Slab& slab, const Rectangle& s, double x, double y) {
    const double x1 = s.x - s.width / 2 - x;
    const double x2 = s.x + s.width / 2 - x;
    const double y1 = s.y - s.length / 2 - y;
    const double y2 = s.y + s.length / 2 - y;
    const double t = slab.thickness_um;
    const double extent = std::max({std::fabs(x1), std::fabs(x2), std::fabs(y1), std::fabs(y2)});
    const double images =
        AlternatingSum([&](int n) { return RectangleIntegral(x1, x2, y1, y2, 2 * n * t); },
                       ExplicitImages(extent, t));
    const double integral_um = RectangleIntegral(x1, x2, y1, y2, 0) + 2 * images;
    const double area_um2 = s.width * s.length;
    // (1 / (2 pi k)) * integral / area, the ratio's 1/um made 1/m.
    return integral_um / area_um2 / kMetresPerMicrometre /
           (2 * std::numbers::pi * slab.conductivity);
}

double MeanRise(const Slab& slab, const Rectangle& source, const Rectangle& receiver, int points) {
    std::vector<double> nodes;
    std::vector<double> weights;
    GaussLegendre(points, nodes, weights);
    double mean = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            const double x = receiver.x + nodes[i] * receiver.width / 2;
            const double y = receiver.y + nodes[j] * receiver.length / 2;
            mean += weights[i] * weights[j] / 4 * PointRise(slab, source, x, y);
        }
    }
    return mean;
}

double PointSourceRise(const Slab& slab, double rho_um) {
    const double t = slab.thickness_um;
    const auto inverse = [&](double z) { return 1 / std::sqrt(rho_um * rho_um + z * z); };
    const double series = inverse(0) + 2 * AlternatingSum([&](int n) { return inverse(2 * n * t); },
                                                          ExplicitImages(rho_um, t));
    return series / kMetresPerMicrometre / (2 * std::numbers::pi * slab.conductivity);
}

Eigen::MatrixXd ThermalMatrix(const Slab& slab, const std::vector<Rectangle>& emitters,
                              int points) {
    const auto n = static_cast<Eigen::Index>(emitters.size());
    Eigen::MatrixXd R(n, n);
    // By symmetry the rise depends on the two shapes and the offset's magnitudes alone.
    std::map<std::tuple<double, double, double, double, double, double>, double> computed;
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j <= i; ++j) {
            const Rectangle& a = emitters[static_cast<std::size_t>(i)];
            const Rectangle& b = emitters[static_cast<std::size_t>(j)];
            // The mean over a of b's field per watt is the double integral of G over both,
            // divided by both areas: R_ij = R_ji.
            auto key = std::make_tuple(std::fabs(a.x - b.x), std::fabs(a.y - b.y), b.width,
                                       b.length, a.width, a.length);
            auto found = computed.find(key);
            if (found == computed.end()) {
                // Four emitter sizes apart the field over the receiver is smooth enough that
                // four nodes a side hold the mean to 1e-10 of itself (measured against 16).
                const double gap = std::max(std::get<0>(key) - (a.width + b.width) / 2,
                                            std::get<1>(key) - (a.length + b.length) / 2);
                const double size = std::max({a.width, a.length, b.width, b.length});
                const int nodes = gap >= 4 * size ? std::min(points, 4) : points;
                found = computed.emplace(key, MeanRise(slab, b, a, nodes)).first;
            }
            R(i, j) = found->second;
            R(j, i) = found->second;
        }
    }
    return R;
}

}  // namespace calc::array
