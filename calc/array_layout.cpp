// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/array_layout.h"

#include <algorithm>
#include <cmath>

#include "runtime/format.h"

namespace calc::array {

namespace {

constexpr double kLongest = 1e6;    // um, as the messages say
constexpr double kShortest = 1e-6;  // um
constexpr double kThinnest = 1e-3;  // of the emitter's narrower side

// Numbers in messages as everywhere else R2MEL prints them.
std::string Number(double value) { return runtime::ShortestText(value); }

// The most the analysis holds at once, in bytes: while the matrix is built, every stripe's
// against every other's (cells x stripes squared) beside the cells' own and, with bumps, the
// four the network takes; then, solving, up to 16 of the cells' size (the peak resident
// memory of r2mel-cli --array 25x24 less a one-cell run's is 8 such with a constant
// conductivity, 16 with k(T) and a spread, whose Jacobians have no symmetry).
double MatrixBytes(double cells, int stripes) {
    const double emitters = cells * stripes;
    return 8 * std::max(emitters * emitters + 5 * cells * cells, 16 * cells * cells);
}

// GiB to two significant digits, to the unit from 10 on.
double Gibibytes(double bytes) {
    const double value = bytes / (1 << 30);
    if (value >= 10 || value <= 0) return std::round(value);
    const double scale = std::pow(10.0, 1 - std::floor(std::log10(value)));
    return std::round(value * scale) / scale;
}

}  // namespace

std::optional<LayoutIssue> LayoutIssueOf(const Layout& l, double max_bytes) {
    using P = LayoutPart;
    const auto issue = [](LayoutPart part, std::string why) {
        return std::optional<LayoutIssue>(LayoutIssue{part, std::move(why)});
    };
    const auto finite_positive = [](double v) { return std::isfinite(v) && v > 0; };
    if (l.rows < 1 || l.columns < 1) {
        return issue(P::kShape, "an array has at least one row and one column");
    }
    if (l.stripes < 1) return issue(P::kStripes, "a cell has at least one emitter stripe");
    if (!finite_positive(l.pitch_x) || !finite_positive(l.pitch_y)) {
        return issue(P::kPitch, "the pitch must be above zero");
    }
    if (!finite_positive(l.emitter_width) || !finite_positive(l.emitter_length)) {
        return issue(P::kEmitter, "the emitter's width and length must be above zero");
    }
    if (!finite_positive(l.slab.thickness_um)) {
        return issue(P::kSubstrate, "the substrate's thickness must be above zero");
    }
    if (!finite_positive(l.slab.conductivity)) {
        return issue(P::kConductivity, "the substrate's thermal conductivity must be above zero");
    }
    if (!std::isfinite(l.extra_rth) || l.extra_rth < 0) {
        return issue(P::kExtraRth, "the extra thermal resistance must not be negative");
    }
    if (!std::isfinite(l.bump_rth) || l.bump_rth < 0) {
        return issue(P::kBumpRth, "the bump's thermal resistance must not be negative");
    }
    // Beyond these the analysis would still end, but no layout is there: a metre's pitch or
    // substrate, an emitter of a picometre.
    if (l.pitch_x > kLongest || l.pitch_y > kLongest) {
        return issue(P::kPitch, "the pitch must be at most 1e6 um");
    }
    if (l.slab.thickness_um > kLongest) {
        return issue(P::kSubstrate, "the substrate's thickness must be at most 1e6 um");
    }
    if (l.emitter_width < kShortest || l.emitter_length < kShortest) {
        return issue(P::kEmitter, "the emitter's width and length must be at least 1e-6 um");
    }
    // On a thin substrate an emitter's own rise, t / (k A) and less, is what is left of image
    // terms of order 1 / (k w): their rounding grows as w / t, to 1e-12 of the result at a
    // thousandth (1e-10 at 1e-5).
    const double narrower = std::min(l.emitter_width, l.emitter_length);
    if (l.slab.thickness_um < kThinnest * narrower) {
        return issue(P::kSubstrate,
                     "the substrate must be at least " + Number(kThinnest * narrower) +
                         " um thick (" + Number(kThinnest) + " of the emitter's " +
                         (l.emitter_width <= l.emitter_length ? "width" : "length") + ")");
    }
    const double stripe_pitch = l.pitch_x / l.stripes;
    if (l.emitter_width > stripe_pitch) {
        return issue(P::kEmitter,
                     "the stripes overlap: " + std::to_string(l.stripes) +
                         (l.stripes == 1 ? " stripe " : " stripes ") + Number(l.emitter_width) +
                         (l.stripes == 1 ? " um wide does not fit" : " um wide do not fit") +
                         " in a pitch of " + Number(l.pitch_x) + " um");
    }
    if (l.emitter_length > l.pitch_y) {
        return issue(P::kEmitter, "the cells overlap: emitters " + Number(l.emitter_length) +
                                      " um long do not fit in a pitch of " + Number(l.pitch_y) +
                                      " um");
    }
    const double cells = static_cast<double>(l.rows) * static_cast<double>(l.columns);
    const double bytes = MatrixBytes(cells, l.stripes);
    if (bytes > max_bytes) {
        return issue(
            P::kShape,
            "an array of " + Number(cells) + " cells" +
                (l.stripes > 1 ? " of " + std::to_string(l.stripes) + " stripes each" : "") +
                " would need about " + Number(Gibibytes(bytes)) +
                " GiB for its thermal matrix alone");
    }
    return std::nullopt;
}

std::optional<std::string> LayoutProblem(const Layout& layout, double max_bytes) {
    auto found = LayoutIssueOf(layout, max_bytes);
    if (!found) return std::nullopt;
    return std::move(found->why);
}

std::vector<Rectangle> Stripes(const Layout& l) {
    std::vector<Rectangle> stripes;
    const double stripe_pitch = l.pitch_x / l.stripes;
    for (int row = 0; row < l.rows; ++row) {
        for (int column = 0; column < l.columns; ++column) {
            const double centre_x = column * l.pitch_x;
            for (int s = 0; s < l.stripes; ++s) {
                const double offset = (s - (l.stripes - 1) / 2.0) * stripe_pitch;
                stripes.push_back(
                    {centre_x + offset, row * l.pitch_y, l.emitter_width, l.emitter_length});
            }
        }
    }
    return stripes;
}

Eigen::MatrixXd CellThermalMatrix(const Layout& l) {
    const Eigen::MatrixXd stripes = ThermalMatrix(l.slab, Stripes(l));
    const int n = l.cells();
    const int s = l.stripes;
    Eigen::MatrixXd cells(n, n);
    // One triangle, mirrored: the blocks' sums in another order would round apart.
    for (int j = 0; j < n; ++j) {
        for (int i = j; i < n; ++i) {
            cells(i, j) = cells(j, i) = stripes.block(i * s, j * s, s, s).sum() / (s * s);
        }
    }
    cells.diagonal().array() += l.extra_rth;
    if (l.bump_rth > 0) {
        // R (I + R / R_bump)^-1: the two commute, and the result is symmetric but for rounding.
        Eigen::MatrixXd m = cells / l.bump_rth;
        m.diagonal().array() += 1;
        const Eigen::MatrixXd through = m.partialPivLu().solve(cells);
        cells = (through + through.transpose()) / 2;
    }
    return cells;
}

}  // namespace calc::array
