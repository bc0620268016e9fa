// SPDX-License-Identifier: GPL-3.0-or-later
// The cells of an array and their electrothermal feedback: each cell i carries I_i with
//   V_B = n V_T ln(I_i / I_S,i) - phi dT_i + R_eff I_i,   dT = K(R P),   P_i = V_CE I_i
// (the current through the emitter resistor heats at V_CE, as the calculator has it; K is
// the Kirchhoff transform of a conductivity falling as T^-alpha, the identity without). The
// operating point at a total current, and the limits where the feedback's loop gain reaches one:
// under voltage drive (V_B common) the fold of V_B, where the whole array runs away; under current
// drive (the total forced) the point where the cells' currents part and one or a few hog.
#pragma once

#include <Eigen/Dense>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calc::array {

inline constexpr double kIdealityThermalVoltage = 1.15 * 0.0258;  // n V_T, V
inline constexpr double kPhi = 0.0013;                            // V / K

struct Mirrors;

struct Cells {
    Eigen::MatrixXd R;          // thermal matrix, K/W
    double Vce = 5;             // V
    double Reff = 0;            // Re + Rb / (beta + 1), ohm per cell
    Eigen::VectorXd is_spread;  // relative I_S of each cell (0 for all equal); empty for none
    // The base drive's source resistance referred to the total current, R_S / (beta + 1), in
    // ohm: 0 is voltage drive (the runaway), the collapse is current drive whatever it is.
    double drive_resistance = 0;
    // k(T) = k(T0) (T / T0)^-alpha; 0 keeps the conductivity constant.
    double alpha = 0;
    double base_temperature = 300;  // T0, K
    // The layout's mirrors that leave R and the spread as they are (calc/mirrors.h), set
    // with them; null for none. With them the states the mirrors leave as they are, the even
    // branch, are solved one current per orbit and their margins block by block.
    std::shared_ptr<const Mirrors> mirrors;

    Eigen::Index count() const { return R.rows(); }
};

// The state at a total current: how it was found, and whether it was.
struct OperatingPoint {
    double total_A = 0;        // the total it was solved for
    Eigen::VectorXd currents;  // A
    Eigen::VectorXd rise;      // K
    double base_voltage = 0;   // V_B relative to n V_T ln(1 A / I_S)
    int iterations = 0;
    double residual = 0;  // V, the largest cell equation's
    bool converged = false;
};

// Newton on the cells' equations and the total, from `start` (the previous point along a
// sweep) or from equal currents.
OperatingPoint Solve(const Cells& cells, double total_A, const OperatingPoint* start = nullptr);

// How far the feedback is from its limit: the lowest eigenvalue of the cells' Jacobian
// scaled by their own incremental resistances, over all modes (voltage drive) or over the
// modes that keep the total (current drive). One at vanishing current, zero at the limit.
double VoltageDriveMargin(const Cells& cells, const OperatingPoint& point);
double CurrentDriveMargin(const Cells& cells, const OperatingPoint& point);

// The even branch at `points` totals evenly spaced up to `to_A` (the last at it), each from
// the one before; it stops after the first point that does not converge.
std::vector<OperatingPoint> Branch(const Cells& cells, double to_A, int points);

// The point at `to_A` of the branch through `from` (converged), reached in steps that move
// the shares as little as Branch's; not converged where the branch cannot be followed there.
OperatingPoint Walk(const Cells& cells, OperatingPoint from, double to_A);

// The branch on which `cell` takes the current, past the collapse and through any turn of the
// total: the points where that cell carries `step_A`, 2 `step_A`, ... (its own current, not
// the total, is the parameter, so that a total that turns back is no end), from the even
// branch at low current until it carries `share` of the total, runs 500 K above the base,
// or the branch cannot be followed (the last point then not converged).
std::vector<OperatingPoint> FollowCell(const Cells& cells, Eigen::Index cell, double step_A,
                                       double share = 0.8, int most = 100000);

// How a limit search ended: with the limit; with none, proved (the ballast outweighs the
// feedback at any current, or one cell has no other to take its current from); or without
// an answer (the branch was lost on the way, or no limit below the search's ceiling), which
// a caller should take as a failure, not as a stable array.
enum class LimitStatus { kFound, kNone, kFailed };

struct Limit {
    std::optional<double> total_A;  // set only when found
    std::string why;                // why there is none, or where the search failed (mA)
    Eigen::VectorXd pattern;        // the unstable mode at the limit: which cells take more
    int evaluations = 0;            // operating points solved
    LimitStatus status = LimitStatus::kFailed;
    int iterations = 0;  // the search's steps towards the limit
    double margin = std::numeric_limits<double>::quiet_NaN();  // at its last stable point
    // None, because the current moved onto this cell without the margin reaching zero.
    std::optional<Eigen::Index> onto;
    // Found: the stable point of the branch followed that its mode was taken at, near it.
    OperatingPoint nearest;
};

// The total currents at which the array runs away under voltage drive and collapses under
// current drive, to about 1e-12 relative: the total extrapolated to a margin of zero from
// points along the branch that close in on it. Where those lose the branch (a few cells
// taking the current over before any mode runs away), a march along it in short steps: a
// limit where the margin changes sign found between points either side, to the same; one
// where the branch turns back to about 1e-8. Where the branch cannot be followed, no
// limit, with the status failed and `why` saying where.
Limit RunawayLimit(const Cells& cells);
Limit CollapseLimit(const Cells& cells);

}  // namespace calc::array
