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

// The four-fold antiderivative, twice in u and twice in v, of 1 / sqrt(u^2 + v^2 + z^2): the
// integral of 1 / r over two aligned rectangles in parallel planes z apart is its second
// difference in each direction over the offsets between their edges (with what is linear in
// u or in v left out, which the differences remove). Even in u, v and z.
double FourFold(double u, double v, double z) {
    u = std::fabs(u);
    v = std::fabs(v);
    z = std::fabs(z);
    const double u2 = u * u;
    const double v2 = v * v;
    const double z2 = z * z;
    const double R = std::sqrt(u2 + v2 + z2);
    // -R^3 / 6 + z^2 R / 2, and each asinh where its factor does not vanish with its argument.
    double value = R * (z2 / 3 - (u2 + v2) / 6);
    if (u > 0 && v2 + z2 > 0) value += u * (v2 - z2) / 2 * std::asinh(u / std::sqrt(v2 + z2));
    if (v > 0 && u2 + z2 > 0) value += v * (u2 - z2) / 2 * std::asinh(v / std::sqrt(u2 + z2));
    if (u > 0 && v > 0 && z > 0) value -= u * v * z * std::atan(u * v / (z * R));
    return value;
}

// The offsets between the edges of [-a, a] and [d - b, d + b], each with its sign in the
// second difference: the integral of g(x' - x) over both is the sum of sign * g2(offset), g2
// the second antiderivative of g. Offsets of equal size are merged (g2 is even).
struct EdgeOffsets {
    double at[4] = {};
    double sign[4] = {};
    int count = 0;
    EdgeOffsets(double d, double a, double b) {
        const double all[4] = {d - (a + b), d + (a + b), d - (a - b), d + (a - b)};
        const double signs[4] = {1, 1, -1, -1};
        for (int i = 0; i < 4; ++i) {
            const double offset = std::fabs(all[i]);
            int j = 0;
            while (j < count && at[j] != offset) ++j;
            if (j == count) at[count++] = offset;
            sign[j] += signs[i];
        }
    }
};

// A pair of rectangles: the mean over the receiver of the field of a uniform unit source
// over the source, z below it, per um.
struct Pair {
    Rectangle source;
    Rectangle receiver;

    // Exact, where quadrature over the field's log-singular edges is not.
    double ClosedMean(double z) const {
        const EdgeOffsets x(source.x - receiver.x, receiver.width / 2, source.width / 2);
        const EdgeOffsets y(source.y - receiver.y, receiver.length / 2, source.length / 2);
        double sum = 0;
        for (int i = 0; i < x.count; ++i) {
            for (int j = 0; j < y.count; ++j) {
                if (x.sign[i] != 0 && y.sign[j] != 0) {
                    sum += x.sign[i] * y.sign[j] * FourFold(x.at[i], y.at[j], z);
                }
            }
        }
        return sum / (source.width * source.length * receiver.width * receiver.length);
    }

    // Whether the field z below is smooth on the receiver's scale: as far from the source
    // as twice the half-length of the longest piece of the distribution of the offset
    // between their points (its pieces are where the overlap of the two grows, holds, falls).
    bool Smooth(double z) const {
        const auto piece = [](double a, double b) {
            return std::max(std::min(a, b), std::fabs(a - b)) / 2;
        };
        const double gap_x =
            std::max(0.0, std::fabs(source.x - receiver.x) - (source.width + receiver.width) / 2);
        const double gap_y =
            std::max(0.0, std::fabs(source.y - receiver.y) - (source.length + receiver.length) / 2);
        const double longest =
            std::max(piece(source.width, receiver.width), piece(source.length, receiver.length));
        return std::hypot(gap_x, gap_y, z) >= 2 * longest;
    }

    // Where it is smooth, by Gauss-Legendre over the receiver of the source's field.
    double QuadratureMean(double z, const std::vector<double>& nodes,
                          const std::vector<double>& weights) const {
        double mean = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            for (std::size_t j = 0; j < nodes.size(); ++j) {
                const double x = source.x - receiver.x - nodes[i] * receiver.width / 2;
                const double y = source.y - receiver.y - nodes[j] * receiver.length / 2;
                mean += weights[i] * weights[j] / 4 *
                        RectangleIntegral(x - source.width / 2, x + source.width / 2,
                                          y - source.length / 2, y + source.length / 2, z);
            }
        }
        return mean / (source.width * source.length);
    }

    // The largest distance between a point of one and a point of the other (um).
    double Extent() const {
        return std::hypot(std::fabs(source.x - receiver.x) + (source.width + receiver.width) / 2,
                          std::fabs(source.y - receiver.y) + (source.length + receiver.length) / 2);
    }
};

// K/W from a mean of the integral of 1 / r per um^2 of source (1/um).
double Rise(const Slab& slab, double per_um) {
    return per_um / kMetresPerMicrometre / (2 * std::numbers::pi * slab.conductivity);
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
    return Rise(slab, (RectangleIntegral(x1, x2, y1, y2, 0) + 2 * images) / (s.width * s.length));
}

double MeanRise(const Slab& slab, const Rectangle& source, const Rectangle& receiver, int points) {
    std::vector<double> nodes;
    std::vector<double> weights;
    GaussLegendre(points, nodes, weights);
    const Pair pair{source, receiver};
    const auto mean = [&](double z) {
        return pair.Smooth(z) ? pair.QuadratureMean(z, nodes, weights) : pair.ClosedMean(z);
    };
    const double t = slab.thickness_um;
    const double images =
        AlternatingSum([&](int n) { return mean(2 * n * t); }, ExplicitImages(pair.Extent(), t));
    return Rise(slab, mean(0) + 2 * images);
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
