// SPDX-License-Identifier: GPL-3.0-or-later
// A thermal impedance Z(t) as a Foster network for a circuit simulator: sum over k of
// R_k (1 - exp(-t / tau_k)), tau_k positive, so that the network is a chain of parallel RC
// cells any simulator runs. A cell's own Z takes positive R_k alone. A coupling, which rises
// late and is convex at first, cannot be held to the bound by a sum of positive terms (any
// such sum is concave in t): its negative terms make a second chain, whose rise is taken
// away from the first's. The time constants are a log-spaced grid made finer
// until the fit holds its bound; the R_k are non-negative least squares on it (Lawson and
// Hanson), with the steady value held, so that DC is the network's exactly.
#pragma once

#include <span>
#include <vector>

namespace calc::array {

struct FosterTerm {
    double R = 0;    // K/W; negative in a coupling's second chain
    double tau = 0;  // s
};

struct FosterFit {
    std::vector<FosterTerm> terms;
    double error = 0;  // the largest |fit - Z| over the samples, over the scale
};

// The bound a fit holds, from 1 ns to 10 s, of the scale: a cell's own steady thermal
// resistance, for its own Z and its couplings alike, since the rise of a cell is what each
// error adds to.
inline constexpr double kFosterBound = 1e-3;
inline constexpr double kFosterFirst = 1e-9;
inline constexpr double kFosterLast = 10;

// The fit of Z sampled at `times_s` (with `steady` its value at infinity, above zero): the
// coarsest grid whose fit is within half `bound` of `scale` at every sample (so that it
// holds `bound` between them too), or the closest found.
FosterFit FitFoster(std::span<const double> times_s, std::span<const double> z, double steady,
                    double scale, double bound = kFosterBound);

// The fit's value at t.
double FosterAt(const FosterFit& fit, double t);

struct Layout;
struct HeatCapacity;

// Every cell pair's Z(t) fitted: the cells' impedance depends on their offset alone, so one
// fit for each offset in rows and columns.
struct LayoutFoster {
    int columns = 1;
    std::vector<FosterFit> by_offset;  // |row offset| * columns + |column offset|
    const FosterFit& Between(int i, int j) const;
    double LargestError() const;
};
LayoutFoster FitLayout(const Layout& layout, const HeatCapacity& capacity);

}  // namespace calc::array
