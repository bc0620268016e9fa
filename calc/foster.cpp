// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/foster.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <limits>

#include "calc/array_layout.h"
#include "calc/transient.h"

namespace calc::array {

namespace {

// Least squares of A x = b over the columns `use`, by modified Gram-Schmidt twice over
// (the exponentials' columns are nearly parallel: one pass loses orthogonality).
Eigen::VectorXd LeastSquares(const Eigen::MatrixXd& a, const Eigen::VectorXd& b,
                             const std::vector<int>& use) {
    const auto m = a.rows();
    const auto k = static_cast<Eigen::Index>(use.size());
    Eigen::MatrixXd q(m, k);
    Eigen::MatrixXd r = Eigen::MatrixXd::Zero(k, k);
    for (Eigen::Index j = 0; j < k; ++j) {
        Eigen::VectorXd v = a.col(use[static_cast<std::size_t>(j)]);
        for (int pass = 0; pass < 2; ++pass) {
            for (Eigen::Index i = 0; i < j; ++i) {
                const double dot = q.col(i).dot(v);
                r(i, j) += dot;
                v -= dot * q.col(i);
            }
        }
        r(j, j) = v.norm();
        q.col(j) = r(j, j) > 0 ? Eigen::VectorXd(v / r(j, j)) : Eigen::VectorXd::Zero(m);
    }
    Eigen::VectorXd y = q.transpose() * b;
    Eigen::VectorXd x(k);
    for (Eigen::Index j = k; j-- > 0;) {
        double s = y(j);
        for (Eigen::Index i = j + 1; i < k; ++i) s -= r(j, i) * x(i);
        x(j) = r(j, j) > 0 ? s / r(j, j) : 0;
    }
    return x;
}

// Lawson and Hanson's active set: min |A x - b| with x >= 0.
Eigen::VectorXd NonNegative(const Eigen::MatrixXd& a, const Eigen::VectorXd& b) {
    const auto n = a.cols();
    Eigen::VectorXd x = Eigen::VectorXd::Zero(n);
    std::vector<bool> in(static_cast<std::size_t>(n), false);
    const double tolerance =
        1e-12 * a.cwiseAbs().maxCoeff() * b.cwiseAbs().maxCoeff() * static_cast<double>(a.rows());
    for (int outer = 0; outer < 10 * n; ++outer) {
        const Eigen::VectorXd w = a.transpose() * (b - a * x);
        Eigen::Index best = -1;
        for (Eigen::Index j = 0; j < n; ++j) {
            if (!in[static_cast<std::size_t>(j)] && w(j) > tolerance &&
                (best < 0 || w(j) > w(best))) {
                best = j;
            }
        }
        if (best < 0) break;
        in[static_cast<std::size_t>(best)] = true;
        for (int inner = 0; inner < 3 * n; ++inner) {
            std::vector<int> use;
            for (Eigen::Index j = 0; j < n; ++j) {
                if (in[static_cast<std::size_t>(j)]) use.push_back(static_cast<int>(j));
            }
            const Eigen::VectorXd s = LeastSquares(a, b, use);
            if (s.minCoeff() > 0) {
                x.setZero();
                for (std::size_t i = 0; i < use.size(); ++i)
                    x(use[i]) = s(static_cast<Eigen::Index>(i));
                break;
            }
            double step = 1;
            for (std::size_t i = 0; i < use.size(); ++i) {
                const double si = s(static_cast<Eigen::Index>(i));
                if (si <= 0) step = std::min(step, x(use[i]) / (x(use[i]) - si));
            }
            for (std::size_t i = 0; i < use.size(); ++i) {
                x(use[i]) += step * (s(static_cast<Eigen::Index>(i)) - x(use[i]));
                if (x(use[i]) <= 0) {
                    x(use[i]) = 0;
                    in[static_cast<std::size_t>(use[i])] = false;
                }
            }
        }
    }
    return x;
}

// Time constants from a tenth of the first sample to ten times the last.
constexpr int kFinest = 12;  // per decade
// The samples held to half the bound, so that the fit holds it between them as well.
constexpr double kBetweenSamples = 0.5;
// How strongly the steady value is held beside the samples.
constexpr double kSteadyWeight = 1e3;

}  // namespace

double FosterAt(const FosterFit& fit, double t) {
    double sum = 0;
    for (const FosterTerm& term : fit.terms) sum += term.R * -std::expm1(-t / term.tau);
    return sum;
}

FosterFit FitFoster(std::span<const double> times_s, std::span<const double> z, double steady,
                    double scale, double bound) {
    const double first = std::log10(times_s.front()) - 1;
    const double last = std::log10(times_s.back()) + 1;
    FosterFit best;
    // Positive terms first: a cell's own Z, concave in t, is theirs. A coupling rises late
    // and is convex at first, which no sum of positive terms is: it takes terms of both
    // signs, a difference of two Foster networks.
    for (const bool both_signs : {false, true}) {
        for (int per_decade = 1; per_decade <= kFinest; ++per_decade) {
            const int count = static_cast<int>(std::ceil((last - first) * per_decade)) + 1;
            std::vector<double> taus;
            for (int k = 0; k < count; ++k) {
                taus.push_back(std::pow(10.0, first + static_cast<double>(k) / per_decade));
            }
            const int columns = both_signs ? 2 * count : count;
            const auto rows = static_cast<Eigen::Index>(times_s.size()) + 1;
            Eigen::MatrixXd a(rows, columns);
            Eigen::VectorXd b(rows);
            for (Eigen::Index i = 0; i + 1 < rows; ++i) {
                const double t = times_s[static_cast<std::size_t>(i)];
                for (int k = 0; k < count; ++k) {
                    a(i, k) = -std::expm1(-t / taus[static_cast<std::size_t>(k)]);
                    if (both_signs) a(i, count + k) = -a(i, k);
                }
                b(i) = z[static_cast<std::size_t>(i)] / steady;
            }
            a.row(rows - 1).head(count).setConstant(kSteadyWeight);
            if (both_signs) a.row(rows - 1).tail(count).setConstant(-kSteadyWeight);
            b(rows - 1) = kSteadyWeight;
            const Eigen::VectorXd x = NonNegative(a, b);
            FosterFit fit;
            for (int k = 0; k < count; ++k) {
                const double r = x(k) - (both_signs ? x(count + k) : 0.0);
                if (r != 0) fit.terms.push_back({r * steady, taus[static_cast<std::size_t>(k)]});
            }
            for (std::size_t i = 0; i < times_s.size(); ++i) {
                fit.error =
                    std::max(fit.error, std::fabs(FosterAt(fit, times_s[i]) - z[i]) / scale);
            }
            if (best.terms.empty() || fit.error < best.error) best = fit;
            if (fit.error <= kBetweenSamples * bound) return fit;
        }
    }
    return best;
}

const FosterFit& LayoutFoster::Between(int i, int j) const {
    const int rows = std::abs(i / columns - j / columns);
    const int across = std::abs(i % columns - j % columns);
    return by_offset[static_cast<std::size_t>(rows * columns + across)];
}

double LayoutFoster::LargestError() const {
    double largest = 0;
    for (const FosterFit& fit : by_offset) largest = std::max(largest, fit.error);
    return largest;
}

namespace {
// Samples of Z for the fit: enough per decade that the fit cannot stray between them.
constexpr int kSamples = 181;
}  // namespace

LayoutFoster FitLayout(const Layout& layout, const HeatCapacity& capacity) {
    std::vector<double> times = LogTimes(kFosterFirst, kFosterLast, kSamples);
    times.push_back(std::numeric_limits<double>::infinity());
    const auto z = CellImpedance(layout, capacity, times);
    LayoutFoster out;
    out.columns = layout.columns;
    std::vector<double> values(times.size() - 1);
    const std::span<const double> samples(times.data(), times.size() - 1);
    for (int row = 0; row < layout.rows; ++row) {
        for (int column = 0; column < layout.columns; ++column) {
            const int cell = row * layout.columns + column;
            for (std::size_t k = 0; k + 1 < times.size(); ++k) values[k] = z[k](0, cell);
            out.by_offset.push_back(FitFoster(samples, values, z.back()(0, cell), z.back()(0, 0)));
        }
    }
    return out;
}

}  // namespace calc::array
