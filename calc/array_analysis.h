// SPDX-License-Identifier: GPL-3.0-or-later
// The array analysis of a checked design in one call, as calc::Evaluate is the calculator's:
// its limits, what each is and which cells it moves the current into, how hot the cells
// are, the state at a total current, and what of it a designer must be warned about. Every
// front end writes this report (io/array_report.h); none runs the pieces itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/array_design.h"
#include "calc/electrothermal.h"

namespace calc::array {

// Cells whose values are within this fraction of the largest are tied for it: a symmetric
// layout's mirror images agree to rounding, and none of them is named as if alone.
inline constexpr double kTied = 1e-9;

// A junction above this, in degrees C, is past what any III-V transistor survives: a state
// hotter than it is printed with a warning.
inline constexpr double kSurvivableJunctionC = 250;

enum class LimitKind {
    kFold,              // the branch turns back (under voltage drive the runaway always is)
    kSymmetryBreaking,  // a mirror of the layout leaves the array as it is and the unstable
                        // mode changes sign under it: the current parts where it was even
};
std::string_view LimitKindName(LimitKind kind);  // "fold", "symmetry-breaking"

// The hottest cells of a state, all that are tied.
struct Hottest {
    std::vector<int> cells;  // by index, rows first
    double rise_K = 0;       // above the base
    double current_mA = 0;   // of the first of them
};

struct LimitReport {
    LimitStatus status = LimitStatus::kFailed;
    double mA = 0;    // kFound only
    std::string why;  // kNone and kFailed: why there is none, or where the search stopped
    LimitKind kind = LimitKind::kFold;
    bool whole_array = false;   // the unstable mode moves every cell's current the same way
    Eigen::VectorXd pattern;    // the unstable mode, its largest entry +1
    std::vector<int> takes;     // the cells it moves the current into (within a tenth of +1)
    std::vector<int> mirrored;  // symmetry-breaking: their mirror images, which may as well
    int evaluations = 0;
    std::optional<Hottest> hottest;  // just below the limit, where that state was reached
};

// No limit, because the current moved onto one cell (its `takes`) without an instability:
// no stable array either, that cell heating on without bound.
inline bool MovesOntoOneCell(const LimitReport& limit) {
    return limit.status == LimitStatus::kNone && !limit.takes.empty();
}

struct PointReport {
    double at_mA = 0;
    bool converged = false;
    int iterations = 0;
    double residual_V = 0;
    Eigen::VectorXd currents_mA;
    Eigen::VectorXd rise_K;
    Hottest hottest;
    // Under voltage drive (or the design's drive) the array has run away below this total.
    bool past_runaway = false;
};

// What the calculator would need to describe the array: the cell size whose empirical thermal
// resistance is the hottest cell's own term, 107460 / R_ii, the coupling the array has (that
// cell's row of the matrix over its own term: what its neighbours add), and the calculator's
// own limit for as many cells at that size (which applies its fixed coupling, 1.25 from four
// cells on, and a constant conductivity).
struct CalculatorEquivalent {
    double cell_um2 = 0;
    double coupling = 0;
    double N = 0;
    std::optional<double> imax_mA;  // none where the calculation fails
    std::string result;             // the result box's text: "  ####.0" or " SAFE"
};

// Pulsed operation, quasi-static: the analysis with R replaced by the peak matrix, the rise
// at the end of a pulse per watt held through it (calc/transient.h). The cells' powers are
// taken as constant through the pulse, their electrical response instant.
struct PulsedReport {
    double width_s = 0;
    double duty = 0;  // 0: a single pulse
    Eigen::MatrixXd peak;
    LimitReport runaway;
    LimitReport collapse;
    std::optional<LimitReport> junction;
    std::optional<double> limit_mA;
    std::string limited_by;
    std::optional<PointReport> at;
};

struct ArrayReport {
    ArrayDesign design;
    Cells cells;
    LimitReport runaway;   // under the design's drive: voltage, or through its source resistance
    LimitReport collapse;  // under current drive
    // With a T_j max: the total at which the hottest cell's junction reaches it, along the
    // even branch (kNone where the collapse comes first, or it is never reached).
    std::optional<LimitReport> junction;
    // The highest total the design holds to, the lowest of the drive's limits (both when
    // none is named) and, with a T_j max, the junction's, and which it is; none where the
    // array is stable at any current and no junction limit is asked.
    std::optional<double> limit_mA;
    std::string limited_by;  // "runaway", "collapse", "junction"
    CalculatorEquivalent calculator;
    std::optional<PointReport> at;
    // With a pulse (design.pulse_s > 0): the same limits at the end of the pulse.
    std::optional<PulsedReport> pulsed;
    // Said beside the result: states no device survives, a state past the drive's limit.
    std::vector<std::string> warnings;
    // How many of them are of a limit (DC or in the pulse) at which a junction is past what
    // any survives.
    std::size_t limits_past_survival = 0;
    // Why the analysis has no answer to give (a limit not found, a target past the collapse,
    // no operating point there): with it, the report is an error, exit 1.
    std::optional<std::string> failure;
};

// The analysis of a design DesignProblem passed, with the state at `at_mA` where given
// (AtProblem passed). A design whose cells cannot be formed (R_eff beyond the double range)
// is the error.
runtime::Result<ArrayReport, DesignError> Analyse(const ArrayDesign& design,
                                                  std::optional<double> at_mA);
// The same for a design whose layout's thermal matrix is already built (a solve or a sweep
// over an electrical input).
runtime::Result<ArrayReport, DesignError> AnalyseWith(const ArrayDesign& design,
                                                      const Eigen::MatrixXd& matrix,
                                                      std::optional<double> at_mA);

// The cells tied for the largest of `values` (relative kTied).
std::vector<int> TiedForLargest(const Eigen::VectorXd& values);

// A cell's name from its index in a layout: "r2c3".
std::string CellName(const Layout& layout, int cell);

// The names of cells, joined by `separator`.
std::string CellNames(const Layout& layout, const std::vector<int>& cells,
                      std::string_view separator);

// The junction temperature of a rise above the design's base, in degrees C.
double JunctionC(const ArrayDesign& design, double rise_K);

}  // namespace calc::array
