// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/thermal_matrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <unordered_map>

namespace calc::array {

namespace {

constexpr double kMetresPerMicrometre = 1e-6;

// Below this share of the smaller of the two emitters' own rise a mutual one is zero.
constexpr double kNegligible = 1e-17;

// The n-th image's term, as a function of n, is analytic but where n is imaginary, at
// i rho / (2 t) for rho each distance between points of the two emitters: past the first
// terms its differences fall as those of 1 / n do, however wide the layout against the
// thickness. So a fixed number of terms, then repeated averaging of the last partial sums
// (Euler's transform), hold the sum to 1e-16 of its first term, from an emitter a thousand
// times the thickness to one a thousandth of it (checked against 40-digit sums).
constexpr int kExplicitTerms = 16;
constexpr int kAveragedTerms = 24;

// The sum over n >= 1 of (-1)^n a(n).
template <typename Term>
double AlternatingSum(Term&& a) {
    std::array<double, kAveragedTerms> partial{};
    double sum = 0;
    for (int n = 1; n <= kExplicitTerms + kAveragedTerms; ++n) {
        sum += (n % 2 == 0 ? 1.0 : -1.0) * a(n);
        if (n > kExplicitTerms) partial[static_cast<std::size_t>(n - kExplicitTerms - 1)] = sum;
    }
    for (std::size_t level = partial.size(); level > 1; --level) {
        for (std::size_t k = 0; k + 1 < level; ++k) partial[k] = (partial[k] + partial[k + 1]) / 2;
    }
    return partial.front();
}

constexpr int kMostNodes = 16;

struct Rule {
    std::array<double, kMostNodes> node{};
    std::array<double, kMostNodes> weight{};
};

// The Gauss-Legendre rule of n nodes, 1 <= n <= kMostNodes, computed once.
const Rule& GaussRule(int n) {
    static const std::array<Rule, kMostNodes + 1> rules = [] {
        std::array<Rule, kMostNodes + 1> all{};
        std::vector<double> nodes;
        std::vector<double> weights;
        for (int points = 1; points <= kMostNodes; ++points) {
            GaussLegendre(points, nodes, weights);
            auto& rule = all[static_cast<std::size_t>(points)];
            std::copy(nodes.begin(), nodes.end(), rule.node.begin());
            std::copy(weights.begin(), weights.end(), rule.weight.begin());
        }
        return all;
    }();
    return rules[static_cast<std::size_t>(n)];
}

// Nodes enough for a function analytic but at `ratio` half-lengths from an interval's
// middle: Gauss-Legendre's error falls as rho^(-2n), rho = ratio + sqrt(ratio^2 + 1) the
// largest Bernstein ellipse inside which it is analytic, to below 1e-17 of the integral.
int NodesFor(double ratio) {
    const double rho = ratio + std::sqrt(ratio * ratio + 1);
    const double nodes = std::ceil(20 / std::log(rho));
    return nodes >= kMostNodes ? kMostNodes : std::max(2, static_cast<int>(nodes));
}

// The four-fold antiderivative, twice in u and twice in v, of 1 / sqrt(u^2 + v^2 + z^2): the
// integral of 1 / r over two aligned rectangles in parallel planes z apart is its second
// difference in each direction over the offsets between their edges. Even in u, v and z.
// What is a function of u alone or of v alone the differences remove, and is left out.
double FourFold(double u, double v, double z) {
    u = std::fabs(u);
    v = std::fabs(v);
    z = std::fabs(z);
    const double u2 = u * u;
    const double v2 = v * v;
    const double z2 = z * z;
    const double R = std::sqrt(u2 + v2 + z2);
    const double Ru = std::sqrt(u2 + z2);
    const double Rv = std::sqrt(v2 + z2);
    // z^2 R / 2 - R^3 / 6 less its values at u = 0 and at v = 0, plus at both, in a form
    // without the cancellation between the four (of order R^3 each, where the rectangles are
    // long against their width, for a difference of order u^2 v^2 / R).
    double value = 0;
    if (u > 0 && v > 0) {
        const double inner =
            z > 0 ? 2 * z2 * (1 / (R + Rv) + 1 / (Ru + z)) / ((R + Ru) * (Rv + z)) : 0;
        value = -u2 * v2 / 6 * (inner + 1 / (R + Ru) + 1 / (R + Rv));
    }
    if (u > 0 && Rv > 0) value += u * (v2 - z2) / 2 * std::asinh(u / Rv);
    if (v > 0 && Ru > 0) value += v * (u2 - z2) / 2 * std::asinh(v / Ru);
    if (u > 0 && v > 0 && z > 0) value -= u * v * z * std::atan(u * v / (z * R));
    return value;
}

// The antiderivative, twice in v, of 1 / sqrt(s^2 + v^2), s^2 = u^2 + z^2: v asinh(v / s) -
// sqrt(s^2 + v^2), even in v. Where s = 0 the two rectangles' offsets along v are all of one
// sign (or the integral would diverge), and v ln(2v) - v differs from it by -v ln s, linear
// in v, which the second difference removes.
double TwoFold(double s, double v) {
    v = std::fabs(v);
    if (s > 0) return v * std::asinh(v / s) - std::sqrt(s * s + v * v);
    return v > 0 ? v * std::log(2 * v) - v : 0;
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

// The distribution of x' - x for x uniform over [-a, a] and x' over [d - b, d + b]: the
// overlap of the two as one slides past the other, rising, level, falling, over 4ab; as
// Gauss-Legendre nodes of n on each of those pieces, each weighted by it.
struct OffsetNodes {
    std::array<double, 3 * kMostNodes> at{};
    std::array<double, 3 * kMostNodes> weight{};
    std::size_t count = 0;
    OffsetNodes(double d, double a, double b, int n) {
        const double low = d - (a + b);
        const double high = d + (a + b);
        const double ends[4] = {low, d - std::fabs(a - b), d + std::fabs(a - b), high};
        const Rule& rule = GaussRule(n);
        for (int piece = 0; piece < 3; ++piece) {
            const double half = (ends[piece + 1] - ends[piece]) / 2;
            if (!(half > 0)) continue;
            const double middle = (ends[piece] + ends[piece + 1]) / 2;
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
                const double u = middle + rule.node[i] * half;
                const double overlap = std::min({u - low, high - u, 2 * std::min(a, b)});
                at[count] = u;
                weight[count++] = rule.weight[i] * half * overlap / (4 * a * b);
            }
        }
    }
};

// Two aligned rectangles: the mean over the receiver of the field of a unit source spread
// uniformly over the source, z below the plane, as the integral of 1 / r per um^2 of source
// (1/um).
class Pair {
public:
    Pair(const Rectangle& source, const Rectangle& receiver)
        : dx_(source.x - receiver.x),
          dy_(source.y - receiver.y),
          source_(source),
          receiver_(receiver) {
        const double ax = receiver.width / 2;
        const double ay = receiver.length / 2;
        const double bx = source.width / 2;
        const double by = source.length / 2;
        gap_x_ = std::max(0.0, std::fabs(dx_) - (ax + bx));
        gap_y_ = std::max(0.0, std::fabs(dy_) - (ay + by));
        piece_x_ = std::max(std::min(ax, bx), std::fabs(ax - bx));
        piece_y_ = std::max(std::min(ay, by), std::fabs(ay - by));
    }

    // The distance between the two's nearest points (um).
    double Gap() const { return std::hypot(gap_x_, gap_y_); }

    double LargerArea() const {
        return std::max(source_.width * source_.length, receiver_.width * receiver_.length);
    }

    // The direct term and the images' on a slab t thick.
    double Series(double t) const {
        return Mean(0) + 2 * AlternatingSum([&](int n) { return Mean(2 * n * t); });
    }

private:
    // The field z below is smooth along x over the receiver where it is twice the longest
    // piece's half-length of the offset's distribution along x from the source (likewise
    // along y): there by quadrature over that distribution, without the closed form's
    // cancellation between far edges; nearer, the field's log-singular edges ask for the
    // closed form.
    double Mean(double z) const {
        const double distance = std::hypot(gap_x_, gap_y_, z);
        const bool smooth_x = distance >= 2 * piece_x_;
        const bool smooth_y = distance >= 2 * piece_y_;
        if (smooth_x && smooth_y) return QuadratureMean(z, distance);
        if (smooth_x) return MixedMean(z, distance, false);
        if (smooth_y) return MixedMean(z, distance, true);
        return ClosedMean(z);
    }

    double ClosedMean(double z) const {
        const EdgeOffsets x(dx_, receiver_.width / 2, source_.width / 2);
        const EdgeOffsets y(dy_, receiver_.length / 2, source_.length / 2);
        double sum = 0;
        for (int i = 0; i < x.count; ++i) {
            for (int j = 0; j < y.count; ++j) {
                if (x.sign[i] != 0 && y.sign[j] != 0) {
                    sum += x.sign[i] * y.sign[j] * FourFold(x.at[i], y.at[j], z);
                }
            }
        }
        return sum / (source_.width * source_.length * receiver_.width * receiver_.length);
    }

    double QuadratureMean(double z, double distance) const {
        const OffsetNodes x(dx_, receiver_.width / 2, source_.width / 2,
                            NodesFor(distance / piece_x_));
        const OffsetNodes y(dy_, receiver_.length / 2, source_.length / 2,
                            NodesFor(distance / piece_y_));
        double mean = 0;
        for (std::size_t i = 0; i < x.count; ++i) {
            const double across = x.at[i] * x.at[i] + z * z;
            double row = 0;
            for (std::size_t j = 0; j < y.count; ++j) {
                row += y.weight[j] / std::sqrt(across + y.at[j] * y.at[j]);
            }
            mean += x.weight[i] * row;
        }
        return mean;
    }

    // By quadrature along the smooth direction, in closed form along the other (y, or x
    // where `along_x`).
    double MixedMean(double z, double distance, bool along_x) const {
        const double d_smooth = along_x ? dy_ : dx_;
        const double d_closed = along_x ? dx_ : dy_;
        const double a_smooth = (along_x ? receiver_.length : receiver_.width) / 2;
        const double b_smooth = (along_x ? source_.length : source_.width) / 2;
        const double a_closed = (along_x ? receiver_.width : receiver_.length) / 2;
        const double b_closed = (along_x ? source_.width : source_.length) / 2;
        const OffsetNodes smooth(d_smooth, a_smooth, b_smooth,
                                 NodesFor(distance / (along_x ? piece_y_ : piece_x_)));
        const EdgeOffsets closed(d_closed, a_closed, b_closed);
        double mean = 0;
        for (std::size_t i = 0; i < smooth.count; ++i) {
            const double across = std::hypot(smooth.at[i], z);
            double sum = 0;
            for (int j = 0; j < closed.count; ++j) {
                if (closed.sign[j] != 0) sum += closed.sign[j] * TwoFold(across, closed.at[j]);
            }
            mean += smooth.weight[i] * sum;
        }
        return mean / (4 * a_closed * b_closed);
    }

    double dx_, dy_;
    Rectangle source_, receiver_;
    double gap_x_ = 0, gap_y_ = 0;
    double piece_x_ = 0, piece_y_ = 0;
};

// Whether the mean rise of a pair is below kNegligible of `own`, the smaller of the two
// emitters' own (both as Series). The slab's kernel is (2 / t) sum over m of
// K0(lambda_m rho), lambda_m = (2m + 1) pi / (2t), positive: the mean over the receiver is
// at most all of it beyond the gap d over the larger area, (4 pi / (t A)) sum over m of
// d K1(lambda_m d) / lambda_m, each term at most exp(-pi d / t) of the one before.
bool Negligible(const Pair& pair, double t, double own) {
    const double d = pair.Gap();
    if (d < 4 * t) return false;
    const double lambda = std::numbers::pi / (2 * t);
    if (lambda * d > 700) return true;  // K1 below 1e-304
    const double bound = 4 * std::numbers::pi / (t * pair.LargerArea()) * d *
                         std::cyl_bessel_k(1.0, lambda * d) / lambda /
                         (1 - std::exp(-std::numbers::pi * d / t));
    return bound < kNegligible * own;
}

// The pair's Series, zero where negligible; never below zero, which only the rounding of
// the images' cancelling terms reaches where the rise is exponentially small.
double PairSeries(const Pair& pair, double t, double own) {
    if (Negligible(pair, t, own)) return 0;
    return std::max(0.0, pair.Series(t));
}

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

double MeanRise(const Slab& slab, const Rectangle& source, const Rectangle& receiver) {
    const double t = slab.thickness_um;
    const double own = std::min(Pair(source, source).Series(t), Pair(receiver, receiver).Series(t));
    return Rise(slab, PairSeries(Pair(source, receiver), t, own));
}

double PointSourceRise(const Slab& slab, double rho_um) {
    const double t = slab.thickness_um;
    const auto inverse = [&](double z) { return 1 / std::sqrt(rho_um * rho_um + z * z); };
    return Rise(slab, inverse(0) + 2 * AlternatingSum([&](int n) { return inverse(2 * n * t); }));
}

Eigen::MatrixXd ThermalMatrix(const Slab& slab, const std::vector<Rectangle>& emitters) {
    const auto n = static_cast<Eigen::Index>(emitters.size());
    Eigen::MatrixXd R(n, n);
    if (n == 0) return R;
    const double t = slab.thickness_um;
    // Offsets alike to 1e-12 of the smallest emitter, or to their own rounding where the
    // emitters lie further out than that resolves, are one offset.
    double smallest = std::numeric_limits<double>::infinity();
    double farthest = 0;
    for (const Rectangle& e : emitters) {
        smallest = std::min({smallest, e.width, e.length});
        farthest = std::max({farthest, std::fabs(e.x), std::fabs(e.y)});
    }
    const double quantum =
        std::max({1e-12 * smallest, 8 * std::numeric_limits<double>::epsilon() * farthest,
                  std::numeric_limits<double>::min()});
    // Each emitter on a grid of that quantum, with its shape among the distinct ones.
    struct Placed {
        std::int64_t x, y;
        std::uint64_t shape;
    };
    std::vector<Placed> placed;
    placed.reserve(emitters.size());
    std::map<std::pair<double, double>, std::uint64_t> shapes;
    for (const Rectangle& e : emitters) {
        const auto shape = shapes.emplace(std::pair{e.width, e.length}, shapes.size()).first;
        placed.push_back({std::llround(e.x / quantum), std::llround(e.y / quantum), shape->second});
    }
    // By symmetry the rise depends on the offset's magnitudes and the two shapes alone, in
    // either order (R_ij = R_ji).
    struct Key {
        std::int64_t dx, dy;
        std::uint64_t shapes;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Key& k) const {
            std::uint64_t h = static_cast<std::uint64_t>(k.dx) * 0x9E3779B97F4A7C15u;
            h = (h ^ (h >> 29)) + static_cast<std::uint64_t>(k.dy) * 0xBF58476D1CE4E5B9u;
            h = (h ^ (h >> 31)) + k.shapes * 0x94D049BB133111EBu;
            return static_cast<std::size_t>(h ^ (h >> 32));
        }
    };
    std::unordered_map<Key, double, Hash> computed;
    const auto value = [&](std::size_t i, std::size_t j, double own) {
        const Placed& a = placed[i];
        const Placed& b = placed[j];
        const Key key{a.x > b.x ? a.x - b.x : b.x - a.x, a.y > b.y ? a.y - b.y : b.y - a.y,
                      std::min(a.shape, b.shape) << 32 | std::max(a.shape, b.shape)};
        auto found = computed.find(key);
        if (found == computed.end()) {
            found = computed.emplace(key, PairSeries(Pair(emitters[j], emitters[i]), t, own)).first;
        }
        return found->second;
    };
    // The emitters' own first: the mutual terms are measured against them.
    Eigen::VectorXd own(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        own(i) = value(at, at, 0);
    }
    // Column by column below the diagonal (contiguous in memory), then mirrored.
    for (Eigen::Index j = 0; j < n; ++j) {
        R(j, j) = Rise(slab, own(j));
        for (Eigen::Index i = j + 1; i < n; ++i) {
            R(i, j) = Rise(slab, value(static_cast<std::size_t>(i), static_cast<std::size_t>(j),
                                       std::min(own(i), own(j))));
        }
    }
    for (Eigen::Index j = 0; j < n; ++j) {
        for (Eigen::Index i = j + 1; i < n; ++i) R(j, i) = R(i, j);
    }
    return R;
}

}  // namespace calc::array
