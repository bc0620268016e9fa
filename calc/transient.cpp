// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/transient.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <tuple>

#include "calc/array_inputs.h"
#include "calc/array_layout.h"

namespace calc::array {

namespace {

constexpr double kMetresPerMicrometre = 1e-6;
constexpr double kInverseSqrtPi = 0.56418958354775628695;  // 1 / sqrt(pi)

// The integral of erfc from v >= 0 to infinity, exp(-v^2) / sqrt(pi) - v erfc(v): what the
// antiderivative of erf, v erf(v) + exp(-v^2) / sqrt(pi), adds to |v|. Taken apart so that
// the linear parts of a mean cancel exactly, not as differences of large numbers.
double ErfcIntegral(double v) {
    if (v > 27) return 0;  // below the smallest double
    return std::exp(-v * v) * kInverseSqrtPi - v * std::erfc(v);
}

// The mean over [c - h, c + h] of 1/2 [erf((a - x) / sigma) + erf((a + x) / sigma)]: the
// spread along one side of a source of half size a, seen over a receiver's extent.
double MeanAlong(double a, double c, double h, double sigma) {
    if (h == 0) {
        if (sigma == 0) return std::fabs(c) < a ? 1.0 : std::fabs(c) == a ? 0.5 : 0.0;
        return (std::erf((a - c) / sigma) + std::erf((a + c) / sigma)) / 2;
    }
    // The share of the receiver inside the source: exactly 0 for stripes apart.
    const double overlap = std::max(0.0, std::min(a, c + h) - std::max(-a, c - h)) / (2 * h);
    const double p[4] = {std::fabs(a + c + h), std::fabs(a + c - h), std::fabs(a - c + h),
                         std::fabs(a - c - h)};
    if (sigma == 0) return overlap;
    return overlap + sigma / (4 * h) *
                         (ErfcIntegral(p[0] / sigma) - ErfcIntegral(p[1] / sigma) +
                          ErfcIntegral(p[2] / sigma) - ErfcIntegral(p[3] / sigma));
}

constexpr double kHuge = std::numeric_limits<double>::max();
// A few erfc integrals' rounding (2.2e-16 each, in sums of four, over 4 h), with room.
constexpr double kRoundingPerSpread = 16 * std::numeric_limits<double>::epsilon();

// Below this kappa s / t^2 the images of the back converge at once; above it, the modes.
constexpr double kModalFrom = 1 / std::numbers::pi;
constexpr double kNegligible = 1e-18;

// The integrand in u = sqrt(s): 2 u F(u^2) X(u) Y(u), in SI units; bounded by 2 / sqrt(pi
// kappa) and smooth at u = 0, where F's 1 / sqrt(s) is taken up by ds = 2 u du.
class Integrand {
public:
    Integrand(const Slab& slab, const HeatCapacity& capacity, const Rectangle& source,
              const Rectangle& receiver)
        : kappa_(slab.conductivity / capacity.PerVolume()),
          thickness_(slab.thickness_um * kMetresPerMicrometre),
          a_(source.width / 2 * kMetresPerMicrometre),
          b_(source.length / 2 * kMetresPerMicrometre),
          cx_((receiver.x - source.x) * kMetresPerMicrometre),
          cy_((receiver.y - source.y) * kMetresPerMicrometre),
          hx_(receiver.width / 2 * kMetresPerMicrometre),
          hy_(receiver.length / 2 * kMetresPerMicrometre),
          scale_(2 / std::sqrt(std::numbers::pi * kappa_)) {}

    double operator()(double u) const {
        const double sigma = 2 * std::sqrt(kappa_) * u;
        return Slab1D(u) * MeanAlong(a_, cx_, hx_, sigma) * MeanAlong(b_, cy_, hy_, sigma);
    }

    // The integral of the integrand from 0 to u is this times the rise per watt.
    double PerWatt(double capacity_per_volume) const {
        return 1 / (capacity_per_volume * 4 * a_ * b_);
    }
    double Scale() const { return scale_; }
    // What rounding leaves of the integrand at u, relative to it: the spreads' erfc integrals
    // cancel to the share of a receiver inside a source, so that their rounding grows with the
    // spread against the narrowest receiver. No tolerance below it can be met.
    double Rounding(double u) const {
        const double narrowest = std::min(hx_ > 0 ? hx_ : kHuge, hy_ > 0 ? hy_ : kHuge);
        return kRoundingPerSpread * Sigma(u) / narrowest;
    }
    // Past this u the slowest mode has fallen below exp(-46) of itself: the steady value.
    double End() const {
        const double lambda = std::numbers::pi / (2 * thickness_);
        return std::sqrt(kModalFrom * thickness_ * thickness_ / kappa_ +
                         46 / (kappa_ * lambda * lambda));
    }

    // The 1-D response of the slab in u, 2 u F(u^2): the same for every pair of a slab.
    double Slab1D(double u) const {
        const double tau = kappa_ * u * u / (thickness_ * thickness_);
        if (tau < kModalFrom) {
            double sum = 1;
            if (tau > 0) {
                for (int n = 1;; ++n) {
                    const double term = std::exp(-n * n / tau);
                    if (term < kNegligible) break;
                    sum += (n % 2 == 0 ? 2 : -2) * term;
                }
            }
            return scale_ * sum;
        }
        double sum = 0;
        for (int m = 0;; ++m) {
            const double term =
                std::exp(-(m + 0.5) * (m + 0.5) * std::numbers::pi * std::numbers::pi * tau);
            sum += term;
            if (term <= kNegligible * sum) break;
        }
        return 2 * u * 2 / thickness_ * sum;
    }

    // The spread along x and along y over the receiver at u.
    // The spreads' width at u.
    double Sigma(double u) const { return 2 * std::sqrt(kappa_) * u; }
    std::tuple<double, double, double> KeyX() const { return {a_, cx_, hx_}; }
    std::tuple<double, double, double> KeyY() const { return {b_, cy_, hy_}; }

private:
    double kappa_, thickness_, a_, b_, cx_, cy_, hx_, hy_, scale_;
};

// Gauss-Kronrod 7-15 on [-1, 1]: the Kronrod nodes, their weights, and the Gauss weights
// of the odd ones.
constexpr double kNodes[8] = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.0};
constexpr double kKronrod[8] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
constexpr double kGauss[4] = {
    0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
    0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

constexpr double kRelativeTolerance = 1e-12;
constexpr double kAbsoluteTolerance = 1e-16;  // of the integrand's bound over the panel
constexpr int kDeepest = 40;

// Past this many panels in one integral the rest are taken as they are: where the spreads'
// differences round (a wide spread over a narrow stripe), a panel may never meet the
// tolerance, and halving on to kDeepest everywhere would not end in any useful time. What
// the panels then leave is that rounding, far below what any limit needs.
constexpr int kMostPanels = 20000;
// Past this many the absolute tolerance rises to the integrand's rounding: only where the
// rounding keeps panels from ever meeting kAbsoluteTolerance does any integral get there (the
// layouts of the tests and examples take at most a few hundred).
constexpr int kManyPanels = 1000;

// A panel's error from its Kronrod and Gauss sums, as QUADPACK takes it: the difference is
// the Gauss sum's error, and the Kronrod sum, exact to a far higher degree, errs by about
// its 1.5th power in the scale of the panel's integral.
double PanelError(double kronrod, double gauss) {
    const double difference = std::fabs(kronrod - gauss);
    const double scale = std::fabs(kronrod);
    if (!(scale > 0)) return difference;
    return scale * std::min(1.0, std::pow(200 * difference / scale, 1.5));
}

double Floor(int panels, double rounding) {
    return panels > kManyPanels ? std::max(kAbsoluteTolerance, rounding) : kAbsoluteTolerance;
}

double Panel(const Integrand& f, double lo, double hi, int depth, int& panels) {
    const double half = (hi - lo) / 2;
    const double middle = lo + half;
    const double centre = f(middle);
    double kronrod = kKronrod[7] * centre;
    double gauss = kGauss[3] * centre;
    for (int k = 0; k < 7; ++k) {
        const double sum = f(middle - half * kNodes[k]) + f(middle + half * kNodes[k]);
        kronrod += kKronrod[k] * sum;
        if (k % 2 == 1) gauss += kGauss[k / 2] * sum;
    }
    kronrod *= half;
    gauss *= half;
    const double error = PanelError(kronrod, gauss);
    if (depth >= kDeepest || ++panels >= kMostPanels ||
        error <= std::max(kRelativeTolerance * std::fabs(kronrod),
                          Floor(panels, f.Rounding(hi)) * f.Scale() * (hi - lo))) {
        return kronrod;
    }
    return Panel(f, lo, middle, depth + 1, panels) + Panel(f, middle, hi, depth + 1, panels);
}

double Integrate(const Integrand& f, double lo, double hi) {
    if (!(hi > lo)) return 0;
    int panels = 0;
    return Panel(f, lo, hi, 0, panels);
}

// How finely the pairs' integrals are taken: each to its own relative tolerance (the table
// of Z(t), whose couplings are drawn on logarithmic axes however small), or each to that
// tolerance of the largest of them (a matrix for the limits, where an entry's error counts
// against the matrix, not against itself: the far couplings of a short pulse, 1e-19 of the
// own term, no longer set the panels).
enum class Accuracy { kEachPair, kOfTheMatrix };
// For a matrix, an argument of the spreads more than this many times the spread's width is
// left out: its erfc integral, below 3e-21, adds to a spread less than 1e-14 of the own
// term's at the same time for layouts up to a centimetre across. The erfc and the exp that
// are no longer taken there were most of a short pulse's cost.
constexpr double kNegligibleSpread = 6.5;

// Every pair's integrand at once: the slab's response is one for all of them, and each
// pair's spread along x (along y) one of the few distinct offsets along it, each computed
// once a node. One subdivision serves them all, each panel fine enough for every pair.
class Integrands {
public:
    Integrands(const Slab& slab, const HeatCapacity& capacity,
               const std::vector<std::pair<Rectangle, Rectangle>>& pairs,
               Accuracy accuracy = Accuracy::kEachPair)
        : accuracy_(accuracy) {
        std::map<std::tuple<double, double, double>, std::size_t> xs;
        std::map<std::tuple<double, double, double>, std::size_t> ys;
        std::vector<std::tuple<double, double, double>> keys_y;
        for (const auto& [source, receiver] : pairs) {
            const Integrand f(slab, capacity, source, receiver);
            if (!first_) first_ = f;
            const auto x = xs.emplace(f.KeyX(), spreads_.size());
            if (x.second) AddSpread(f.KeyX());
            const auto y = ys.emplace(f.KeyY(), keys_y.size());
            if (y.second) keys_y.push_back(f.KeyY());
            index_.emplace_back(x.first->second, y.first->second);
            per_watt_.push_back(f.PerWatt(capacity.PerVolume()));
        }
        // The spreads along y after those along x.
        const std::size_t along_x = spreads_.size();
        for (const auto& key : keys_y) AddSpread(key);
        for (auto& [x, y] : index_) y += along_x;
        spread_.resize(spreads_.size());
        erfc_integral_.resize(arguments_.size());
    }

    std::size_t size() const { return index_.size(); }
    const Integrand& First() const { return *first_; }
    Accuracy accuracy() const { return accuracy_; }
    // Integrand::Rounding for the narrowest receiver of all.
    double Rounding(double u) const { return kRoundingPerSpread * first_->Sigma(u) / narrowest_; }
    double PerWatt(std::size_t pair) const { return per_watt_[pair]; }

    // Each pair's integrand at u, into `out`.
    void At(double u, double* out) const {
        const double slab = first_->Slab1D(u);
        const double sigma = first_->Sigma(u);
        if (sigma > 0) {
            const double beyond =
                accuracy_ == Accuracy::kOfTheMatrix ? kNegligibleSpread * sigma : kHuge;
            for (std::size_t d = 0; d < arguments_.size(); ++d) {
                erfc_integral_[d] =
                    arguments_[d] > beyond ? 0.0 : ErfcIntegral(arguments_[d] / sigma);
            }
        }
        for (std::size_t i = 0; i < spreads_.size(); ++i) {
            const Spread& s = spreads_[i];
            if (s.h == 0 || sigma == 0) {
                spread_[i] = MeanAlong(s.a, s.c, s.h, sigma);
                continue;
            }
            // MeanAlong's own sum, term for term.
            const double* e = erfc_integral_.data();
            spread_[i] =
                s.overlap +
                sigma / (4 * s.h) * (e[s.args[0]] - e[s.args[1]] + e[s.args[2]] - e[s.args[3]]);
        }
        for (std::size_t p = 0; p < index_.size(); ++p) {
            out[p] = slab * spread_[index_[p].first] * spread_[index_[p].second];
        }
    }

private:
    // MeanAlong(a, c, h, sigma) of one side of a pair, its erfc integrals taken from those of
    // every argument that any spread has, each computed once a node: the offsets of a row
    // share many (|c| twice for stripes alike, 2a + c of one and c of another).
    struct Spread {
        double a, c, h;
        double overlap;
        std::size_t args[4];
    };

    void AddSpread(const std::tuple<double, double, double>& key) {
        const auto [a, c, h] = key;
        Spread s{a, c, h, 0, {0, 0, 0, 0}};
        if (h > 0) narrowest_ = std::min(narrowest_, h);
        if (h != 0) {
            s.overlap = std::max(0.0, std::min(a, c + h) - std::max(-a, c - h)) / (2 * h);
            const double p[4] = {std::fabs(a + c + h), std::fabs(a + c - h), std::fabs(a - c + h),
                                 std::fabs(a - c - h)};
            for (int k = 0; k < 4; ++k) {
                const auto at = argument_index_.emplace(p[k], arguments_.size());
                if (at.second) arguments_.push_back(p[k]);
                s.args[k] = at.first->second;
            }
        }
        spreads_.push_back(s);
    }

    Accuracy accuracy_;
    std::optional<Integrand> first_;
    double narrowest_ = kHuge;
    std::vector<Spread> spreads_;
    std::map<double, std::size_t> argument_index_;
    std::vector<double> arguments_;
    std::vector<std::pair<std::size_t, std::size_t>> index_;
    std::vector<double> per_watt_;
    mutable std::vector<double> spread_, erfc_integral_;
};

// Panel's Gauss-Kronrod on every pair, adding each pair's integral to `sum`.
void PanelAll(const Integrands& f, double lo, double hi, int depth, int& panels,
              std::vector<double>& sum) {
    const std::size_t n = f.size();
    const double half = (hi - lo) / 2;
    const double middle = lo + half;
    std::vector<double> values(15 * n);
    f.At(middle, &values[14 * n]);
    for (int k = 0; k < 7; ++k) {
        f.At(middle - half * kNodes[k], &values[static_cast<std::size_t>(2 * k) * n]);
        f.At(middle + half * kNodes[k], &values[static_cast<std::size_t>(2 * k + 1) * n]);
    }
    std::vector<double> kronrod(n), error(n);
    double largest = 0;
    for (std::size_t p = 0; p < n; ++p) {
        const double centre = values[14 * n + p];
        double k_sum = kKronrod[7] * centre;
        double g_sum = kGauss[3] * centre;
        for (std::size_t k = 0; k < 7; ++k) {
            const double pair_sum = values[2 * k * n + p] + values[(2 * k + 1) * n + p];
            k_sum += kKronrod[k] * pair_sum;
            if (k % 2 == 1) g_sum += kGauss[k / 2] * pair_sum;
        }
        kronrod[p] = k_sum * half;
        error[p] = PanelError(kronrod[p], g_sum * half);
        largest = std::max(largest, std::fabs(kronrod[p]));
    }
    const double floor =
        std::max(Floor(panels, f.Rounding(hi)) * f.First().Scale() * (hi - lo),
                 f.accuracy() == Accuracy::kOfTheMatrix ? kRelativeTolerance * largest : 0.0);
    bool fine = true;
    for (std::size_t p = 0; p < n; ++p) {
        if (error[p] > std::max(kRelativeTolerance * std::fabs(kronrod[p]), floor)) fine = false;
    }
    if (depth >= kDeepest || fine || ++panels >= kMostPanels) {
        for (std::size_t p = 0; p < n; ++p) sum[p] += kronrod[p];
        return;
    }
    PanelAll(f, lo, middle, depth + 1, panels, sum);
    PanelAll(f, middle, hi, depth + 1, panels, sum);
}

// Each pair's integral from lo to hi, per watt.
std::vector<double> IntegrateAll(const Integrands& f, double lo, double hi) {
    std::vector<double> sum(f.size(), 0.0);
    if (!(hi > lo)) return sum;
    int panels = 0;
    PanelAll(f, lo, hi, 0, panels, sum);
    for (std::size_t p = 0; p < f.size(); ++p) sum[p] *= f.PerWatt(p);
    return sum;
}

// Where the integrand is smooth (past the first periods of a train, in u), each pair's
// integral from `lo` as a Chebyshev series of its integrand on pieces of [lo, hi], each
// piece halved until its last coefficients have fallen below what a Gauss-Kronrod panel
// would leave: a train's hundreds of intervals are then differences of one fit, not a
// quadrature each.
class SmoothIntegrals {
public:
    SmoothIntegrals(const Integrands& f, double lo, double hi) : f_(f), pairs_(f.size()) {
        if (hi > lo) Fit(lo, hi);
        if (failed_) return;
        // Each piece's integrals from lo to its start.
        std::vector<double> sum(pairs_, 0.0);
        for (Piece& piece : pieces_) {
            piece.before = sum;
            for (std::size_t p = 0; p < pairs_; ++p) sum[p] += Integral(piece, p, 1.0);
        }
        total_ = std::move(sum);
    }

    // Whether the integrand was fitted; if not, nothing else may be asked.
    bool fitted() const { return !failed_; }

    // Each pair's integral from lo to u, clamped to [lo, hi], per watt.
    void From(double u, std::vector<double>& out) const {
        out.assign(pairs_, 0.0);
        if (pieces_.empty() || u <= pieces_.front().lo) return;
        if (u >= pieces_.back().hi) {
            for (std::size_t p = 0; p < pairs_; ++p) out[p] = total_[p] * f_.PerWatt(p);
            return;
        }
        const auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), u,
                                            [](double v, const Piece& q) { return v < q.hi; });
        const double x = (u - piece->lo) / (piece->hi - piece->lo) * 2 - 1;
        for (std::size_t p = 0; p < pairs_; ++p) {
            out[p] = (piece->before[p] + Integral(*piece, p, x)) * f_.PerWatt(p);
        }
    }

private:
    static constexpr int kDegree = 32;
    // A tail below this of a pair's largest coefficient: what Gauss-Kronrod allows a panel.
    // Less would chase the rounding of the spreads' differences, which grows with the
    // spread against a stripe.
    static constexpr double kTail = kRelativeTolerance;
    // More pieces than this and the fit is given up, for a quadrature of each interval.
    static constexpr std::size_t kMostPieces = 64;
    // A split counted as this many panels towards Floor: past 32 splits, the rounding.
    static constexpr int kPanelsPerSplit = 32;

    struct Piece {
        double lo, hi;
        std::vector<double> antiderivative;  // per pair, kDegree + 2 Chebyshev coefficients
        std::vector<double> before;          // per pair, the integral from lo to this piece
    };

    // The integral over [lo, x] of a piece (x in [-1, 1] across it), by Clenshaw.
    static double Integral(const Piece& piece, std::size_t pair, double x) {
        const double* b = &piece.antiderivative[pair * (kDegree + 2)];
        double next = 0, after = 0;
        for (int k = kDegree + 1; k >= 1; --k) {
            const double here = 2 * x * next - after + b[k];
            after = next;
            next = here;
        }
        return x * next - after + b[0];
    }

    // cos(pi j k / n) for j, k in [0, n], rows by j.
    static const std::vector<double>& Cosines() {
        static const std::vector<double> table = [] {
            std::vector<double> t(static_cast<std::size_t>((kDegree + 1) * (kDegree + 1)));
            for (int j = 0; j <= kDegree; ++j) {
                for (int k = 0; k <= kDegree; ++k) {
                    t[static_cast<std::size_t>(j * (kDegree + 1) + k)] =
                        std::cos(std::numbers::pi * (j * k % (2 * kDegree)) / kDegree);
                }
            }
            return t;
        }();
        return table;
    }

    void Fit(double lo, double hi) {
        constexpr int n = kDegree;
        const double half = (hi - lo) / 2;
        const double middle = lo + half;
        std::vector<double> values(static_cast<std::size_t>(n + 1) * pairs_);
        for (int j = 0; j <= n; ++j) {
            f_.At(middle + half * std::cos(std::numbers::pi * j / n),
                  &values[static_cast<std::size_t>(j) * pairs_]);
        }
        Piece piece{lo, hi, std::vector<double>(pairs_ * (n + 2)), {}};
        bool fine = true;
        const double floor = Floor(static_cast<int>(splits_) * kPanelsPerSplit, f_.Rounding(hi));
        std::vector<double> a(n + 1), tails(pairs_), largests(pairs_);
        const std::vector<double>& cosines = Cosines();
        for (std::size_t p = 0; p < pairs_; ++p) {
            // The interpolant's coefficients (a discrete cosine transform of the values).
            double largest = 0;
            for (int k = 0; k <= n; ++k) {
                double sum = 0;
                for (int j = 0; j <= n; ++j) {
                    const double weight = j == 0 || j == n ? 0.5 : 1.0;
                    sum += weight * values[static_cast<std::size_t>(j) * pairs_ + p] *
                           cosines[static_cast<std::size_t>(j * (n + 1) + k)];
                }
                a[k] = sum * 2 / n * (k == 0 || k == n ? 0.5 : 1.0);
                largest = std::max(largest, std::fabs(a[k]));
            }
            tails[p] = std::fabs(a[n]) + std::fabs(a[n - 1]) + std::fabs(a[n - 2]);
            largests[p] = largest;
            // The antiderivative's coefficients, zero at the piece's start, in u.
            double* b = &piece.antiderivative[p * (n + 2)];
            b[1] = a[0] - a[2] / 2;
            for (int k = 2; k <= n + 1; ++k) {
                b[k] = (a[k - 1] - (k + 1 <= n ? a[k + 1] : 0)) / (2 * k);
            }
            double at_start = 0;
            for (int k = 1; k <= n + 1; ++k) at_start += (k % 2 == 0 ? 1 : -1) * b[k];
            b[0] = -at_start;
            for (int k = 0; k <= n + 1; ++k) b[k] *= half;
        }
        const double of_all = *std::max_element(largests.begin(), largests.end());
        const double least =
            std::max(floor * f_.First().Scale(),
                     f_.accuracy() == Accuracy::kOfTheMatrix ? kTail * of_all : 0.0);
        for (std::size_t p = 0; p < pairs_; ++p) {
            if (tails[p] > std::max(kTail * largests[p], least)) fine = false;
        }
        if (!fine) {
            if (++splits_ >= kMostPieces) {
                failed_ = true;
                return;
            }
            Fit(lo, middle);
            if (!failed_) Fit(middle, hi);
            return;
        }
        pieces_.push_back(std::move(piece));
    }

    const Integrands& f_;
    std::size_t pairs_;
    std::vector<Piece> pieces_;
    std::vector<double> total_;
    std::size_t splits_ = 0;
    bool failed_ = false;
};

// PiecesOf for every pair at once: by time piece, then by pair.
struct AllPieces {
    std::vector<std::vector<double>> between;
    std::vector<double> after;
};

// The upper end in u of the interval up to time `t` (+infinity the steady value) from `u`:
// never past the end, where the integrand is below its rounding and nothing more is added. A
// panel reaching far past it (Z at 1000 s) saw the integrand nowhere but where it is nought,
// and took the whole interval to be nought.
double UpperOf(double t, double u, double end) {
    return std::isinf(t) ? std::max(end, u) : std::max(u, std::min(std::sqrt(t), end));
}

// From `from_s` on: the pieces before it are zero. `integrate(lo, hi)` gives each pair's
// integral over [lo, hi] in u, per watt (none where hi <= lo).
template <typename Integrate>
AllPieces PiecesOfAll(const Integrands& f, std::span<const double> times_s, double from_s,
                      const Integrate& integrate) {
    const double end = f.First().End();
    AllPieces pieces;
    double u = std::sqrt(from_s);
    for (double t : times_s) {
        const double upper = UpperOf(t, u, end);
        pieces.between.push_back(integrate(u, upper));
        u = std::max(u, upper);
    }
    pieces.after = integrate(u, end);
    return pieces;
}

// By quadrature.
AllPieces PiecesOfAll(const Integrands& f, std::span<const double> times_s, double from_s = 0) {
    return PiecesOfAll(f, times_s, from_s,
                       [&](double lo, double hi) { return IntegrateAll(f, lo, hi); });
}

// The integral over each interval between consecutive times (from 0), per watt, and of the
// rest after the last; +infinity among the times stands for the end.
struct Pieces {
    std::vector<double> between;
    double after = 0;
};

Pieces PiecesOf(const Slab& slab, const HeatCapacity& capacity, const Rectangle& source,
                const Rectangle& receiver, std::span<const double> times_s) {
    const Integrand f(slab, capacity, source, receiver);
    const double per_watt = f.PerWatt(capacity.PerVolume());
    const double end = f.End();
    Pieces pieces;
    double u = 0;
    for (double t : times_s) {
        const double upper = UpperOf(t, u, end);
        pieces.between.push_back(per_watt * Integrate(f, u, upper));
        u = std::max(u, upper);
    }
    pieces.after = per_watt * Integrate(f, u, end);
    return pieces;
}

// The stripes of a layout and, for each pair, the index of its distinct offset.
struct Distinct {
    std::vector<Rectangle> stripes;
    std::vector<std::pair<Rectangle, Rectangle>> pairs;  // source, receiver
    std::vector<int> index;                              // stripes x stripes, rows first
};

Distinct DistinctOf(const Layout& layout) {
    Distinct d;
    d.stripes = Stripes(layout);
    const auto n = d.stripes.size();
    d.index.assign(n * n, 0);
    std::map<std::tuple<double, double, double, double, double, double>, int> seen;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            const Rectangle& a = d.stripes[i];
            const Rectangle& b = d.stripes[j];
            // As for the steady matrix: the rise depends on the shapes and the offset's
            // magnitudes alone, and Z_ij = Z_ji.
            const auto key = std::make_tuple(std::fabs(a.x - b.x), std::fabs(a.y - b.y), b.width,
                                             b.length, a.width, a.length);
            auto found = seen.find(key);
            if (found == seen.end()) {
                found = seen.emplace(key, static_cast<int>(d.pairs.size())).first;
                d.pairs.emplace_back(b, a);
            }
            d.index[i * n + j] = found->second;
            d.index[j * n + i] = found->second;
        }
    }
    return d;
}

// The cells' matrix from a value per distinct offset: each cell's stripes averaged.
Eigen::MatrixXd CellMatrix(const Layout& layout, const Distinct& d,
                           const std::vector<double>& values, double own) {
    const int cells = layout.cells();
    const int s = layout.stripes;
    const auto n = d.stripes.size();
    Eigen::MatrixXd m = Eigen::MatrixXd::Zero(cells, cells);
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j <= i; ++j) {  // symmetric to the last bit
            double sum = 0;
            for (int p = 0; p < s; ++p) {
                for (int q = 0; q < s; ++q) {
                    sum += values[static_cast<std::size_t>(
                        d.index[static_cast<std::size_t>(i * s + p) * n +
                                static_cast<std::size_t>(j * s + q)])];
                }
            }
            m(i, j) = sum / (s * s);
            m(j, i) = m(i, j);
        }
    }
    m.diagonal().array() += own;
    return m;
}

}  // namespace

StepRiseSeries StepRiseWithRest(const Slab& slab, const HeatCapacity& capacity,
                                const Rectangle& source, const Rectangle& receiver,
                                std::span<const double> times_s) {
    const Pieces pieces = PiecesOf(slab, capacity, source, receiver, times_s);
    StepRiseSeries series;
    series.rise.resize(times_s.size());
    series.rest.resize(times_s.size());
    double sum = 0;
    for (std::size_t k = 0; k < times_s.size(); ++k) {
        sum += pieces.between[k];
        series.rise[k] = sum;
    }
    double rest = pieces.after;
    for (std::size_t k = times_s.size(); k-- > 0;) {
        series.rest[k] = rest;
        rest += pieces.between[k];
    }
    series.steady = rest;
    return series;
}

std::vector<double> StepRise(const Slab& slab, const HeatCapacity& capacity,
                             const Rectangle& source, const Rectangle& receiver,
                             std::span<const double> times_s) {
    const Pieces pieces = PiecesOf(slab, capacity, source, receiver, times_s);
    std::vector<double> rise(times_s.size());
    double sum = 0;
    for (std::size_t k = 0; k < times_s.size(); ++k) {
        sum += pieces.between[k];
        rise[k] = sum;
    }
    return rise;
}

std::vector<Eigen::MatrixXd> CellImpedance(const Layout& layout, const HeatCapacity& capacity,
                                           std::span<const double> times_s) {
    const Distinct d = DistinctOf(layout);
    const AllPieces pieces = PiecesOfAll(Integrands(layout.slab, capacity, d.pairs), times_s);
    std::vector<Eigen::MatrixXd> out;
    std::vector<double> values(d.pairs.size(), 0.0);
    for (std::size_t k = 0; k < times_s.size(); ++k) {
        for (std::size_t p = 0; p < d.pairs.size(); ++p) values[p] += pieces.between[k][p];
        out.push_back(CellMatrix(layout, d, values, layout.extra_rth));
    }
    return out;
}

namespace {

// Periods summed one block at a time, each twice the last (most trains settle in a few
// periods of a slab's time), and at most this many before the rest is estimated.
constexpr int kFirstBlock = 4;
constexpr int kMostPeriods = 4096;
constexpr double kLeft = 1e-13;

// The pulse train's peak for every pair at once, in blocks of periods from [mT, mT + t_p]
// and [mT + t_p, (m + 1) T]: D Z(inf) + sum over m of (1 - D) (in the pulse) - D (after it),
// each pair's sum ended at the first block after which what is left of its Z, times
// max(D, 1 - D) (the most the rest can add), is below kLeft of Z(inf).
std::vector<double> TrainPeaks(const Integrands& f, double width, double period) {
    const std::size_t n = f.size();
    const double duty = width / period;
    std::vector<double> sum(n, 0.0), steady(n, 0.0), last_period(n, 0.0), peak(n, 0.0);
    std::vector<bool> done(n, false);
    std::size_t left = n;
    std::vector<double> times;
    // Past the first block the integrand is smooth in u: one fit of it to the end gives the
    // later blocks' intervals and the first block's rest, which sets Z(inf).
    const double smooth_from = std::sqrt(kFirstBlock * period);
    const SmoothIntegrals smooth(f, smooth_from, f.First().End());
    // The intervals follow one another: each one's lower end is the last one's upper, whose
    // integrals from the fit's start are kept, as Between would compute them again.
    double last_hi = -1;
    std::vector<double> upper, lower;
    const auto integrate = [&](double lo, double hi) {
        if (!smooth.fitted() || lo < smooth_from) return IntegrateAll(f, lo, hi);
        if (!(hi > lo)) return std::vector<double>(n, 0.0);
        if (lo == last_hi) {
            std::swap(lower, upper);
        } else {
            smooth.From(lo, lower);
        }
        smooth.From(hi, upper);
        last_hi = hi;
        std::vector<double> between(n);
        for (std::size_t p = 0; p < n; ++p) between[p] = upper[p] - lower[p];
        return between;
    };
    int block = kFirstBlock;
    for (int first = 0; first < kMostPeriods && left > 0; first += block, block *= 2) {
        block = std::min(block, kMostPeriods - first);
        times.assign({first * period});
        for (int m = first; m < first + block; ++m) {
            times.push_back(m * period + width);
            times.push_back((m + 1) * period);
        }
        // From the block's start: what comes before it was summed in the blocks before.
        const AllPieces pieces = PiecesOfAll(f, times, times.front(), integrate);
        for (std::size_t p = 0; p < n; ++p) {
            if (done[p]) continue;
            if (first == 0) {
                double total = pieces.after[p];
                for (std::size_t k = pieces.between.size(); k-- > 0;) {
                    total += pieces.between[k][p];
                }
                steady[p] = total;
            }
            for (int m = 0; m < block; ++m) {
                const auto k = static_cast<std::size_t>(2 * m + 1);
                const double in_pulse = pieces.between[k][p];
                const double after = pieces.between[k + 1][p];
                sum[p] += (1 - duty) * in_pulse - duty * after;
                last_period[p] = in_pulse + after;
            }
            if (std::max(duty, 1 - duty) * pieces.after[p] <= kLeft * steady[p]) {
                peak[p] = duty * steady[p] + sum[p];
            } else if (first + block >= kMostPeriods) {
                // Where Z changes little over a period the terms are T^2 D (1 - D) / 2 Z''
                // each: their sum is T D (1 - D) / 2 Z' at the last, about D (1 - D) / 2 of
                // its period's rise.
                peak[p] = duty * steady[p] + sum[p] + duty * (1 - duty) / 2 * last_period[p];
            } else {
                continue;
            }
            done[p] = true;
            --left;
        }
    }
    return peak;
}

}  // namespace

Eigen::MatrixXd PeakMatrix(const Layout& layout, const HeatCapacity& capacity, double width_s,
                           std::optional<double> period_s) {
    // A pulse of many times the slab's own time, L^2 / kappa, has settled before it ends: its
    // end, alone or in a train, is the DC rise to the last bit (the slowest mode has fallen by
    // e^(-pi^2/4 * 1000)). The time integrals are made for what changes within that time, and
    // from some 1e5 of it on they lose the rise.
    const double thickness_m = layout.slab.thickness_um * 1e-6;
    const double slab_time_s =
        thickness_m * thickness_m * capacity.PerVolume() / layout.slab.conductivity;
    if (width_s >= kSettledSlabTimes * slab_time_s) return CellThermalMatrix(layout);
    const Distinct d = DistinctOf(layout);
    const Integrands all(layout.slab, capacity, d.pairs, Accuracy::kOfTheMatrix);
    std::vector<double> values;
    if (!period_s) {
        // Z(t_p) alone: what comes after the pulse's end is not needed.
        values = IntegrateAll(all, 0, std::sqrt(width_s));
    } else {
        values = TrainPeaks(all, width_s, *period_s);
    }
    return CellMatrix(layout, d, values, layout.extra_rth);
}

ImpedanceTable ImpedanceTableOf(const Layout& layout, const HeatCapacity& capacity,
                                std::vector<double> times_s) {
    ImpedanceTable table;
    const auto z = CellImpedance(layout, capacity, times_s);
    table.times_s = std::move(times_s);
    for (int row = 0; row < layout.rows; ++row) {
        for (int column = 0; column < layout.columns; ++column) {
            table.names.push_back(CellName(1, 1) + "-" + CellName(row + 1, column + 1));
            std::vector<double> values;
            for (const Eigen::MatrixXd& m : z)
                values.push_back(m(0, row * layout.columns + column));
            table.values.push_back(std::move(values));
        }
    }
    return table;
}

std::vector<std::vector<double>> OwnDutyFamily(const Layout& layout, const HeatCapacity& capacity,
                                               std::span<const double> widths_s,
                                               std::span<const double> duties) {
    // A cell's own term depends on its own stripes alone: those of a one-cell layout.
    Layout one = layout;
    one.rows = 1;
    one.columns = 1;
    std::vector<std::vector<double>> family;
    for (double duty : duties) {
        std::vector<double> peaks;
        for (double width : widths_s) {
            const std::optional<double> period =
                duty > 0 ? std::optional<double>(width / duty) : std::nullopt;
            peaks.push_back(PeakMatrix(one, capacity, width, period)(0, 0));
        }
        family.push_back(std::move(peaks));
    }
    return family;
}

std::vector<double> LogTimes(double first_s, double last_s, int count) {
    std::vector<double> times;
    if (count == 1) return {first_s};
    const double ratio = std::log(last_s / first_s);
    for (int k = 0; k < count; ++k) times.push_back(first_s * std::exp(ratio * k / (count - 1)));
    times.back() = last_s;
    return times;
}

}  // namespace calc::array
