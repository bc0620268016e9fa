// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/array_analysis.h"

#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "calc/evaluate.h"
#include "calc/stability.h"
#include "calc/transient.h"
#include "runtime/format.h"

namespace calc::array {

namespace {

// A pattern's entry at least this near its largest (+1) names a cell the current goes to.
constexpr double kTakes = 0.9;
// How alike two thermal resistances must be for a mirror to leave the array as it is, and
// how nearly a mode must change sign under it: both well above the matrix's and the
// eigenvector's rounding, well below any difference a layout or a spread makes.
constexpr double kSameResistance = 1e-12;
constexpr double kOddMode = 1e-6;
// The state reported at a limit is the branch's this far below it: any nearer and, at a
// fold, Newton has no point to converge to.
constexpr double kBelowTheLimit = 1e-7;
// Points of the branch up to it: enough that each is reached from one close to it.
constexpr int kPointsToTheLimit = 4;
constexpr double kMostOfTheWay = 0.95;

// The junction's limit to this fraction of its total: the rise is smooth along the branch.
constexpr double kJunctionTolerance = 1e-13;
// Branch points below the collapse in which to find the first hotter than the limit.
constexpr int kJunctionPoints = 32;
// Without a collapse to end the branch, totals doubled from this fraction of the current
// that warms a cell's own thermal resistance by the limit, at most this many times.
constexpr double kJunctionFirstStep = 1e-3;
constexpr int kJunctionDoublings = 80;
// A walk to a point starts this fraction of the way there, where equal currents are close.
constexpr double kWalkStart = 1e-3;

// The layout's mirrors: across the middle column, the middle row, and both (a half turn).
constexpr std::pair<bool, bool> kMirrors[] = {{true, false}, {false, true}, {true, true}};

int Image(const Layout& layout, int cell, bool flip_x, bool flip_y) {
    const int row = cell / layout.columns;
    const int column = cell % layout.columns;
    return (flip_y ? layout.rows - 1 - row : row) * layout.columns +
           (flip_x ? layout.columns - 1 - column : column);
}

LimitKind KindOf(const Layout& layout, const Cells& cells, const Eigen::VectorXd& pattern) {
    const auto n = static_cast<int>(cells.count());
    if (pattern.size() != n) return LimitKind::kFold;
    const double scale = cells.R.cwiseAbs().maxCoeff();
    const auto spread = [&](int i) {
        return cells.is_spread.size() == 0 ? 0.0 : cells.is_spread(i);
    };
    for (const auto& [flip_x, flip_y] : kMirrors) {
        bool same = true;
        for (int i = 0; i < n && same; ++i) {
            const int image = Image(layout, i, flip_x, flip_y);
            same = spread(image) == spread(i);
            for (int j = 0; j < n && same; ++j) {
                same = std::fabs(cells.R(image, Image(layout, j, flip_x, flip_y)) -
                                 cells.R(i, j)) <= kSameResistance * scale;
            }
        }
        if (!same) continue;
        bool odd = true;
        for (int i = 0; i < n && odd; ++i) {
            odd = std::fabs(pattern(Image(layout, i, flip_x, flip_y)) + pattern(i)) <= kOddMode;
        }
        if (odd) return LimitKind::kSymmetryBreaking;
    }
    return LimitKind::kFold;
}

Hottest HottestOf(const Eigen::VectorXd& currents_A, const Eigen::VectorXd& rise_K) {
    Hottest hottest;
    hottest.cells = TiedForLargest(rise_K);
    hottest.rise_K = rise_K(hottest.cells.front());
    hottest.current_mA = currents_A(hottest.cells.front()) * 1000;
    return hottest;
}

LimitReport Report(const ArrayDesign& design, const Cells& cells, const Limit& limit) {
    LimitReport report;
    report.status = limit.status;
    report.evaluations = limit.evaluations;
    if (report.status != LimitStatus::kFound) {
        report.why = limit.why;
        if (limit.onto) {
            report.takes = {static_cast<int>(*limit.onto)};
            report.why = "the current moves onto " +
                         CellName(design.layout, static_cast<int>(*limit.onto)) +
                         " without an instability";
        }
        return report;
    }
    report.mA = *limit.total_A * 1000;
    report.pattern = limit.pattern;
    report.kind = KindOf(design.layout, cells, limit.pattern);
    report.whole_array = limit.pattern.size() > 0 && limit.pattern.minCoeff() > 0;
    // A mode and its negative are the same mode; of a symmetry-breaking pair the side named
    // first is the one with the first cell, so that the answer does not flip with rounding.
    if (report.kind == LimitKind::kSymmetryBreaking) {
        for (int i = 0; i < static_cast<int>(report.pattern.size()); ++i) {
            if (std::fabs(report.pattern(i)) >= kTakes) {
                if (report.pattern(i) < 0) report.pattern = -report.pattern;
                break;
            }
        }
    }
    for (int i = 0; i < static_cast<int>(limit.pattern.size()); ++i) {
        if (report.pattern(i) >= kTakes) report.takes.push_back(i);
        if (report.kind == LimitKind::kSymmetryBreaking && report.pattern(i) <= -kTakes) {
            report.mirrored.push_back(i);
        }
    }
    // From the search's own point near the limit, on the branch it followed (Newton from
    // equal currents may land on another: a row of three through a drive's resistance, with
    // the outer two sharing the current); else most of the way at once, along the branch
    // where Newton does not reach it from equal currents. Then Newton from each point to the
    // next of a ladder closing in on the limit (a tenth of what is left each rung), to just
    // below it.
    OperatingPoint near;
    if (limit.nearest.converged && limit.nearest.total_A < *limit.total_A) {
        near = limit.nearest;
    } else {
        near = Solve(cells, *limit.total_A * kMostOfTheWay);
    }
    if (!near.converged) {
        const auto branch = Branch(cells, *limit.total_A * kMostOfTheWay, kPointsToTheLimit);
        if (branch.empty() || !branch.back().converged) return report;
        near = branch.back();
    }
    for (double left = 1 - kMostOfTheWay; near.converged;) {
        left = std::max(left / 10, kBelowTheLimit);
        const double total = *limit.total_A * (1 - left);
        if (total > near.total_A) near = Solve(cells, total, &near);
        if (left == kBelowTheLimit) break;
    }
    if (!near.converged) {
        // The ladder's rungs too far apart for the branch's bend: followed all the way, at
        // the cost of many more points, rather than no temperature at the limit.
        const auto all = Branch(cells, *limit.total_A * (1 - kBelowTheLimit), kPointsToTheLimit);
        if (!all.empty()) near = all.back();
    }
    if (near.converged) report.hottest = HottestOf(near.currents, near.rise);
    return report;
}

std::string Survival(const ArrayDesign& design, const std::string& where, const Hottest& hottest) {
    const double junction = JunctionC(design, hottest.rise_K);
    if (!(junction > kSurvivableJunctionC)) return "";
    const bool tied = hottest.cells.size() > 1;
    return where + (tied ? " the hottest cells " : " the hottest cell ") +
           CellNames(design.layout, hottest.cells, " ") + (tied ? " are " : " is ") +
           runtime::ShortestText(hottest.rise_K) + " K above the base, a junction at " +
           runtime::ShortestText(junction) + " °C: no III-V transistor survives above " +
           runtime::ShortestText(kSurvivableJunctionC) + " °C";
}

double HottestRise(const OperatingPoint& point) { return point.rise.maxCoeff(); }

// The total at which the hottest junction is at `junction_C`, along the even branch up to
// `ceiling_A` (the collapse, where that branch ends) or, without one, as far as it goes.
LimitReport JunctionLimit(const ArrayDesign& design, const Cells& cells, double junction_C,
                          std::optional<double> ceiling_A) {
    LimitReport report;
    const double rise_K = junction_C + kKelvinAtZeroCelsius - design.base_temperature;
    // As it was given: the rise and back would round it.
    const std::string limit_text = runtime::ShortestText(junction_C) + " °C";
    OperatingPoint low;  // the last point below the limit
    std::optional<OperatingPoint> high;
    if (ceiling_A) {
        const auto branch = Branch(cells, *ceiling_A * (1 - kBelowTheLimit), kJunctionPoints);
        for (const OperatingPoint& point : branch) {
            if (!point.converged) break;
            if (HottestRise(point) >= rise_K) {
                high = point;
                break;
            }
            low = point;
        }
        if (!high && !branch.empty() && branch.back().converged) {
            report.status = LimitStatus::kNone;
            report.why = "the hottest junction stays below " + limit_text +
                         " up to the collapse limit of " +
                         runtime::ShortestText(*ceiling_A * 1000) + " mA";
            return report;
        }
    } else {
        const double own = cells.R.diagonal().maxCoeff();
        double total =
            kJunctionFirstStep * rise_K / (own * cells.Vce) * static_cast<double>(cells.count());
        low = Solve(cells, total);
        for (int k = 0; k < kJunctionDoublings && low.converged && !high; ++k) {
            total *= 2;
            // Walked to, not jumped: where the current moves onto one cell on the way,
            // Newton from so far below lands on another branch.
            OperatingPoint point = Walk(cells, low, total);
            if (!point.converged) break;
            if (HottestRise(point) >= rise_K) {
                high = std::move(point);
            } else {
                low = std::move(point);
            }
        }
    }
    if (!high || !low.converged || low.currents.size() == 0) {
        report.status = LimitStatus::kFailed;
        report.why = "the branch could not be followed to a junction at " + limit_text;
        return report;
    }
    if (HottestRise(low) >= rise_K) {  // hotter than that from the first point on
        high = low;
    }
    // Bisection: the hottest rise grows with the total along the branch.
    double lo = low.currents.size() > 0 && HottestRise(low) < rise_K ? low.total_A : 0;
    double hi = high->total_A;
    while (hi - lo > kJunctionTolerance * hi) {
        const double middle = lo + (hi - lo) / 2;
        if (!(middle > lo && middle < hi)) break;
        OperatingPoint point = lo > 0 ? Walk(cells, low, middle) : Solve(cells, middle, &*high);
        ++report.evaluations;
        if (!point.converged) break;
        if (HottestRise(point) >= rise_K) {
            hi = middle;
            high = std::move(point);
        } else {
            lo = middle;
            low = std::move(point);
        }
    }
    report.status = LimitStatus::kFound;
    report.mA = hi * 1000;
    report.hottest = HottestOf(high->currents, high->rise);
    report.takes = report.hottest->cells;
    return report;
}

CalculatorEquivalent CalculatorOf(const ArrayDesign& design, const Cells& cells) {
    CalculatorEquivalent out;
    Eigen::Index hottest = 0;
    cells.R.rowwise().sum().maxCoeff(&hottest);
    const double own = cells.R(hottest, hottest);
    out.cell_um2 = calc::detail::kSpecificThermalResistance / own;
    out.coupling = cells.R.row(hottest).sum() / own;
    out.N = static_cast<double>(cells.count());
    StabilityInputs inputs;
    inputs.N = out.N;
    inputs.cell = out.cell_um2;
    inputs.svia = true;
    inputs.Rb = design.Rb;
    inputs.beta = design.beta;
    inputs.Re = design.Re;
    inputs.Vce = design.Vce;
    const Evaluation e = EvaluateNumbers(inputs);
    if (e.ok()) {
        out.imax_mA = e.imax();
        out.result = ResultText(e.imax());
    }
    return out;
}

}  // namespace

runtime::Result<ArrayReport, DesignError> AnalyseCells(const ArrayDesign& design,
                                                       runtime::Result<Cells, DesignError> cells,
                                                       std::optional<double> at_mA);

std::string_view LimitKindName(LimitKind kind) {
    return kind == LimitKind::kSymmetryBreaking ? "symmetry-breaking" : "fold";
}

std::vector<int> TiedForLargest(const Eigen::VectorXd& values) {
    std::vector<int> tied;
    if (values.size() == 0) return tied;
    const double largest = values.maxCoeff();
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        if (values(i) >= largest - kTied * std::fabs(largest)) tied.push_back(i);
    }
    return tied;
}

std::string CellName(const Layout& layout, int cell) {
    return CellName(cell / layout.columns + 1, cell % layout.columns + 1);
}

std::string CellNames(const Layout& layout, const std::vector<int>& cells,
                      std::string_view separator) {
    std::string names;
    for (int cell : cells) {
        if (!names.empty()) names += separator;
        names += CellName(layout, cell);
    }
    return names;
}

double JunctionC(const ArrayDesign& design, double rise_K) {
    return design.base_temperature + rise_K - kKelvinAtZeroCelsius;
}

runtime::Result<ArrayReport, DesignError> Analyse(const ArrayDesign& design,
                                                  std::optional<double> at_mA) {
    return AnalyseCells(design, CellsOf(design), at_mA);
}

runtime::Result<ArrayReport, DesignError> AnalyseWith(const ArrayDesign& design,
                                                      const Eigen::MatrixXd& matrix,
                                                      std::optional<double> at_mA) {
    return AnalyseCells(design, CellsWith(design, matrix), at_mA);
}

namespace {

// The quasi-static pulsed limits: the DC analysis of the design with the peak matrix for R;
// what it fails at or warns of is the report's, said to be in the pulse.
void AddPulsed(ArrayReport& report, std::optional<double> at_mA) {
    const ArrayDesign& design = report.design;
    std::optional<double> period;
    if (design.duty > 0) period = design.pulse_s / design.duty;
    PulsedReport& pulsed = report.pulsed.emplace();
    pulsed.width_s = design.pulse_s;
    pulsed.duty = design.duty;
    pulsed.peak = PeakMatrix(design.layout, design.capacity, design.pulse_s, period);
    ArrayDesign dc = design;
    dc.pulse_s = 0;
    dc.duty = 0;
    auto inner = AnalyseWith(dc, pulsed.peak, at_mA);
    if (!inner) return;  // the cells were formed once already: not reached
    pulsed.runaway = std::move(inner->runaway);
    pulsed.collapse = std::move(inner->collapse);
    pulsed.junction = std::move(inner->junction);
    pulsed.limit_mA = inner->limit_mA;
    pulsed.limited_by = inner->limited_by;
    pulsed.at = std::move(inner->at);
    for (const std::string& warning : inner->warnings) {
        report.warnings.push_back("in the pulse: " + warning);
    }
    report.limits_past_survival += inner->limits_past_survival;
    if (inner->failure) {
        // Both said where both fail: the DC failure alone hid the pulse's.
        const std::string in_pulse = "in the pulse: " + *inner->failure;
        report.failure = report.failure ? *report.failure + "; " + in_pulse : in_pulse;
    }
}

}  // namespace

runtime::Result<ArrayReport, DesignError> AnalyseCells(const ArrayDesign& design,
                                                       runtime::Result<Cells, DesignError> cells,
                                                       std::optional<double> at_mA) {
    if (!cells) return runtime::Fail(cells.error());
    if (design.pulse_s > 0) {
        ArrayDesign dc = design;
        dc.pulse_s = 0;
        dc.duty = 0;
        auto report = AnalyseCells(dc, std::move(cells), std::nullopt);
        if (!report) return report;
        report->design = design;
        AddPulsed(*report, at_mA);
        return report;
    }
    ArrayReport report;
    report.design = design;
    report.cells = std::move(*cells);
    const Cells& c = report.cells;
    report.calculator = CalculatorOf(design, c);
    report.runaway = Report(design, c, RunawayLimit(c));
    report.collapse = Report(design, c, CollapseLimit(c));
    for (const auto& [name, limit] :
         {std::pair{"runaway", &report.runaway}, std::pair{"collapse", &report.collapse}}) {
        if (limit->status == LimitStatus::kFailed && !report.failure) {
            report.failure = std::string("the ") + name + " limit was not found: " + limit->why;
        }
        if (limit->hottest) {
            const std::string warning =
                Survival(design, std::string("at the ") + name + " limit", *limit->hottest);
            if (!warning.empty()) {
                report.warnings.push_back(warning);
                ++report.limits_past_survival;
            }
        }
    }
    // No limit, yet no safe array either, where the current moves onto one cell without an
    // instability: that cell heats on without bound.
    std::optional<LimitReport> heats;
    for (const auto& [limit, counts, drive] :
         {std::tuple{
              &report.runaway, design.drive != Drive::kCurrent,
              design.source_resistance > 0
                  ? "the drive through " + runtime::ShortestText(design.source_resistance) + " Ω"
                  : std::string("voltage drive")},
          std::tuple{&report.collapse, design.drive != Drive::kVoltage,
                     std::string("current drive")}}) {
        if (!counts || !MovesOntoOneCell(*limit)) continue;
        std::string warning = "under " + drive + " the current moves onto " +
                              CellName(design.layout, limit->takes.front()) +
                              " without an instability";
        if (!heats) heats = JunctionLimit(design, c, kSurvivableJunctionC, std::nullopt);
        if (heats->status == LimitStatus::kFound) {
            warning += ": its junction passes " + runtime::ShortestText(kSurvivableJunctionC) +
                       " °C, which no III-V transistor survives, at " +
                       runtime::ShortestText(heats->mA) + " mA";
        }
        report.warnings.push_back(warning);
    }
    if (design.tj_max_C && !report.failure) {
        std::optional<double> ceiling;
        if (report.collapse.status == LimitStatus::kFound) ceiling = report.collapse.mA / 1000;
        report.junction = JunctionLimit(design, c, *design.tj_max_C, ceiling);
        if (report.junction->status == LimitStatus::kFailed) {
            report.failure = "the junction's limit was not found: " + report.junction->why;
        }
    }
    if (!report.failure) {
        const auto consider = [&](const LimitReport* limit, const char* name) {
            if (limit && limit->status == LimitStatus::kFound &&
                (!report.limit_mA || limit->mA < *report.limit_mA)) {
                report.limit_mA = limit->mA;
                report.limited_by = name;
            }
        };
        if (design.drive != Drive::kCurrent) consider(&report.runaway, "runaway");
        if (design.drive != Drive::kVoltage) consider(&report.collapse, "collapse");
        consider(report.junction ? &*report.junction : nullptr, "junction");
    }
    if (!at_mA || report.failure) return report;
    if (report.collapse.status == LimitStatus::kFound && *at_mA >= report.collapse.mA) {
        // Past it the even state is gone: whatever point the equations have there is one
        // where a few cells carry the array, which this analysis does not follow.
        report.failure = "at " + runtime::ShortestText(*at_mA) +
                         " mA the array is past its collapse limit of " +
                         runtime::ShortestText(report.collapse.mA) + " mA";
        return report;
    }
    // The state the branch reaches, walked along from low current: Newton from equal
    // currents may land on another branch (where a spread or a hotter cell moves the current
    // over on the way, or the current moves onto one cell with no collapse).
    const OperatingPoint point = Walk(c, Solve(c, *at_mA / 1000 * kWalkStart), *at_mA / 1000);
    if (!point.converged) {
        report.failure = "no operating point at " + runtime::ShortestText(*at_mA) +
                         " mA: the array is past its limit there";
        return report;
    }
    PointReport& at = report.at.emplace();
    at.at_mA = *at_mA;
    at.converged = point.converged;
    at.iterations = point.iterations;
    at.residual_V = point.residual;
    at.currents_mA = point.currents * 1000;
    at.rise_K = point.rise;
    at.hottest = HottestOf(point.currents, point.rise);
    at.past_runaway = design.drive != Drive::kCurrent &&
                      report.runaway.status == LimitStatus::kFound && *at_mA > report.runaway.mA;
    if (at.past_runaway) {
        report.warnings.push_back(
            "at " + runtime::ShortestText(*at_mA) + " mA the array is past its runaway limit of " +
            runtime::ShortestText(report.runaway.mA) + " mA: under " +
            (design.source_resistance > 0
                 ? "a drive through " + runtime::ShortestText(design.source_resistance) + " Ω"
                 : std::string("voltage drive")) +
            " it has already run away; this is its state under current drive");
    }
    const std::string hot =
        Survival(design, "at " + runtime::ShortestText(*at_mA) + " mA", at.hottest);
    if (!hot.empty()) report.warnings.push_back(hot);
    return report;
}

}  // namespace calc::array
