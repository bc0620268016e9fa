// SPDX-License-Identifier: GPL-3.0-or-later
// The array's limits against closed forms: with uniform coupling (every self term R_s,
// every mutual term R_m) the runaway is the calculator's formula with R_th * coupling =
// R_s + (N - 1) R_m, and the collapse Winkler's N n V_T / (phi V_CE (R_s - R_m) - R_eff);
// one cell is the calculator's own result.
#include "calc/electrothermal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "calc/stability.h"
#include "runtime/format.h"

namespace {

using calc::array::Cells;
using calc::array::LimitStatus;

constexpr double kNVt = 1.15 * 0.0258;
constexpr double kPhi = 0.0013;

// A row of cells whose coupling falls with their distance apart: R_ij = by_distance[|i - j|].
Cells Row(const std::vector<double>& by_distance, double vce, double reff) {
    const int n = static_cast<int>(by_distance.size());
    Cells cells;
    cells.R.resize(n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            cells.R(i, j) = by_distance[static_cast<std::size_t>(std::abs(i - j))];
    }
    cells.Vce = vce;
    cells.Reff = reff;
    return cells;
}

// The thermal matrix of a row at r2mel-cli's layout (3 x 20 um emitters at a 30 um pitch on
// 100 um of GaAs), K/W by the cells' distance apart, as `r2mel-cli --array 1x8 --json` has it.
const std::vector<double> kRowOfEight{1074.1531574792891, 89.05273954791261, 34.89954404350411,
                                      17.23558320118641,  9.264331357519842, 5.1835922959186504,
                                      2.9659730086902774, 1.7212471940475507};

Cells Uniform(int n, double self, double mutual, double vce, double reff) {
    Cells cells;
    cells.R = Eigen::MatrixXd::Constant(n, n, mutual);
    cells.R.diagonal().setConstant(self);
    cells.Vce = vce;
    cells.Reff = reff;
    return cells;
}

struct UniformCase {
    const char* name;
    int n;
    double self, mutual, vce, reff;
};

class UniformCoupling : public testing::TestWithParam<UniformCase> {};

TEST_P(UniformCoupling, LimitsAreTheClosedForms) {
    const UniformCase& c = GetParam();
    const Cells cells = Uniform(c.n, c.self, c.mutual, c.vce, c.reff);
    const double runaway = c.n * kNVt / (kPhi * c.vce * (c.self + (c.n - 1) * c.mutual) - c.reff);
    const double collapse = c.n * kNVt / (kPhi * c.vce * (c.self - c.mutual) - c.reff);
    const auto found_runaway = calc::array::RunawayLimit(cells);
    ASSERT_TRUE(found_runaway.total_A) << found_runaway.why;
    EXPECT_EQ(found_runaway.status, LimitStatus::kFound);
    EXPECT_NEAR(*found_runaway.total_A, runaway, 1e-12 * runaway);
    // The last point is as near the limit as the search goes.
    EXPECT_GT(found_runaway.margin, 0);
    EXPECT_LT(found_runaway.margin, 1e-3);
    // The whole array together.
    EXPECT_NEAR(found_runaway.pattern.minCoeff(), 1, 1e-9);
    const auto found_collapse = calc::array::CollapseLimit(cells);
    ASSERT_TRUE(found_collapse.total_A) << found_collapse.why;
    EXPECT_NEAR(*found_collapse.total_A, collapse, 1e-12 * collapse);
    // Current moves between cells: what some gain, others lose.
    EXPECT_NEAR(found_collapse.pattern.sum(), 0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Arrays, UniformCoupling,
                         testing::Values(UniformCase{"TwoCells", 2, 1000, 200, 5, 0.5},
                                         UniformCase{"EightCells", 8, 1074, 120, 4, 1.2},
                                         UniformCase{"TwentyFourCells", 24, 500, 25, 5, 2.7}),
                         [](const auto& info) { return std::string(info.param.name); });

// A source resistance in the base drive adds N R_S / (beta + 1) to the whole array's
// ballast; current that only moves between cells does not pass it.
TEST(Electrothermal, SourceResistanceBallastsTheWholeArrayOnly) {
    const int n = 8;
    const double self = 1074, mutual = 120, vce = 4, reff = 1.2, drive = 0.35;
    Cells cells = Uniform(n, self, mutual, vce, reff);
    cells.drive_resistance = drive;
    const double runaway = n * kNVt / (kPhi * vce * (self + (n - 1) * mutual) - reff - n * drive);
    const double collapse = n * kNVt / (kPhi * vce * (self - mutual) - reff);
    const auto found_runaway = calc::array::RunawayLimit(cells);
    ASSERT_TRUE(found_runaway.total_A) << found_runaway.why;
    EXPECT_NEAR(*found_runaway.total_A, runaway, 1e-12 * runaway);
    const auto found_collapse = calc::array::CollapseLimit(cells);
    ASSERT_TRUE(found_collapse.total_A) << found_collapse.why;
    EXPECT_NEAR(*found_collapse.total_A, collapse, 1e-12 * collapse);
}

// With k(T) = k0 (T / T0)^-alpha a uniform array's even state warms by K(theta), theta =
// R_even V_CE I at constant conductivity, and a mode of coupling R_mode reaches its limit
// where n V_T / I + R_eff = phi V_CE R_mode K'(theta), K' = (1 - (alpha - 1) theta / T0)^(
// -alpha / (alpha - 1)), exp(theta / T0) for alpha = 1. Solved here by bisection on that
// closed form, apart from the analysis's eigenvalues.
struct KirchhoffCase {
    const char* name;
    int n;
    double self, mutual, vce, reff, alpha;
};

class Kirchhoff : public testing::TestWithParam<KirchhoffCase> {};

double ModeLimit(const KirchhoffCase& c, double r_even, double r_mode) {
    const double t0 = 300;
    const auto slope = [&](double theta) {
        return c.alpha == 1 ? std::exp(theta / t0)
                            : std::pow(1 - (c.alpha - 1) * theta / t0, -c.alpha / (c.alpha - 1));
    };
    // Per cell: positive below the limit, negative above.
    const auto gain = [&](double cell) {
        return kNVt / cell + c.reff - kPhi * c.vce * r_mode * slope(r_even * c.vce * cell);
    };
    double low = 1e-9, high = 1e-9;
    while (gain(high) > 0) high *= 2;
    for (int i = 0; i < 200 && high - low > 1e-17 * high; ++i) {
        const double mid = low + (high - low) / 2;
        (gain(mid) > 0 ? low : high) = mid;
    }
    return c.n * (low + (high - low) / 2);
}

TEST_P(Kirchhoff, LimitsFollowTheWarmedConductivity) {
    const KirchhoffCase& c = GetParam();
    Cells cells = Uniform(c.n, c.self, c.mutual, c.vce, c.reff);
    cells.alpha = c.alpha;
    const double r_even = c.self + (c.n - 1) * c.mutual;
    const double runaway = ModeLimit(c, r_even, r_even);
    const auto found = calc::array::RunawayLimit(cells);
    ASSERT_TRUE(found.total_A) << found.why;
    EXPECT_NEAR(*found.total_A, runaway, 1e-10 * runaway);
    if (c.n > 1) {
        const double collapse = ModeLimit(c, r_even, c.self - c.mutual);
        const auto found_collapse = calc::array::CollapseLimit(cells);
        ASSERT_TRUE(found_collapse.total_A) << found_collapse.why;
        EXPECT_NEAR(*found_collapse.total_A, collapse, 1e-10 * collapse);
    }
    // The conductivity only falls as the cells warm: every limit is below the constant one's.
    Cells constant = cells;
    constant.alpha = 0;
    if (const auto linear = calc::array::RunawayLimit(constant).total_A) {
        EXPECT_LT(*found.total_A, *linear);
    }
}

INSTANTIATE_TEST_SUITE_P(Arrays, Kirchhoff,
                         testing::Values(KirchhoffCase{"OneCellGaAs", 1, 1074, 0, 5, 0.5, 1.3},
                                         KirchhoffCase{"EightCellsGaAs", 8, 1074, 120, 4, 1.2, 1.3},
                                         KirchhoffCase{"ExponentOne", 4, 900, 150, 5, 0.8, 1.0},
                                         KirchhoffCase{"BallastAloneWouldHold", 2, 1000, 200, 5, 6,
                                                       1.3}),
                         [](const auto& info) { return std::string(info.param.name); });

// One cell of the calculator's defaults at V_CE = 6: its thermal resistance and ballast.
TEST(Electrothermal, OneCellIsTheCalculator) {
    const calc::StabilityInputs in{1, 270, true, 180, 70, 0.2, 6};
    Cells cells;
    cells.R = Eigen::MatrixXd::Constant(1, 1, 107460.0 / 270);
    cells.Vce = in.Vce;
    cells.Reff = in.Re + in.Rb / (in.beta + 1);
    const double imax_mA = calc::ComputeImax(in);
    const auto found = calc::array::RunawayLimit(cells);
    ASSERT_TRUE(found.total_A) << found.why;
    EXPECT_NEAR(*found.total_A * 1000, imax_mA, 1e-12 * imax_mA);
    const auto collapse = calc::array::CollapseLimit(cells);
    EXPECT_FALSE(collapse.total_A);
    EXPECT_EQ(collapse.status, LimitStatus::kNone);
}

// A cell whose saturation current is a little higher takes a little more current, and is
// the one that hogs.
TEST(Electrothermal, TheStrongerCellHogs) {
    Cells cells = Uniform(4, 1000, 150, 5, 0.5);
    cells.is_spread = Eigen::VectorXd::Zero(4);
    cells.is_spread(2) = 0.001;
    const auto point = calc::array::Solve(cells, 0.01);
    ASSERT_TRUE(point.converged);
    EXPECT_NEAR(point.currents.sum(), 0.01, 1e-15);
    Eigen::Index largest = 0;
    point.currents.maxCoeff(&largest);
    EXPECT_EQ(largest, 2);
    const auto collapse = calc::array::CollapseLimit(cells);
    ASSERT_TRUE(collapse.total_A) << collapse.why;
    collapse.pattern.maxCoeff(&largest);
    EXPECT_EQ(largest, 2);
}

TEST(Electrothermal, BallastThatOutweighsTheFeedbackIsStable) {
    const auto limit = calc::array::RunawayLimit(Uniform(4, 100, 10, 2, 5));
    EXPECT_FALSE(limit.total_A);
    EXPECT_EQ(limit.status, LimitStatus::kNone);
    EXPECT_NE(limit.why.find("stable at any current"), std::string::npos);
}

// Every number a limit's text gives is in the shortest text that reads back as itself, and
// every current in mA.
void ExpectShortestMilliamps(const std::string& why) {
    const std::regex number(R"(([-+]?[0-9][0-9.e+-]*)( m?A\b)?)");
    int currents = 0;
    for (auto it = std::sregex_iterator(why.begin(), why.end(), number);
         it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[1];
        EXPECT_EQ(runtime::ShortestText(std::stod(text)), text) << why;
        if ((*it)[2].matched) {
            EXPECT_EQ((*it)[2].str(), " mA") << why;
            ++currents;
        }
    }
    EXPECT_GT(currents, 0) << why;
}

// Three cells in a row at 3.5 V under current drive: as the current grows the middle one
// takes it over smoothly, and the margin falls to a tenth and rises again, never through
// zero. There is no collapse, and the search says why: the cell the current moves onto,
// against the branch walked in fine steps to well past the margin's least.
TEST(Electrothermal, CurrentMovedOntoOneCellWithoutAnInstabilityIsNoCollapse) {
    const Cells cells = Row({kRowOfEight.begin(), kRowOfEight.begin() + 3}, 3.5, 1 + 50.0 / 71);
    const auto limit = calc::array::CollapseLimit(cells);
    EXPECT_FALSE(limit.total_A);
    ASSERT_EQ(limit.status, LimitStatus::kNone) << limit.why;
    ASSERT_TRUE(limit.onto);
    EXPECT_EQ(*limit.onto, 1);
    // The margin falls to its least near 0.02 A and rises again.
    const auto branch = calc::array::Branch(cells, 0.2, 2000);
    double least = 1;
    for (const auto& point : branch) {
        ASSERT_TRUE(point.converged) << point.total_A;
        least = std::min(least, calc::array::CurrentDriveMargin(cells, point));
    }
    EXPECT_GT(least, 0);
    EXPECT_LT(least, 0.5);
    EXPECT_GE(branch.back().currents(1), 0.999 * branch.back().total_A);
}

// A drive through a source resistance, c = R_S / (beta + 1) per the total, on a row of eight
// at 3.5 V (R_eff = 1.5 + 50 / 101 ohm). Apart from the margins: on the branch at a forced
// total V_B falls with the current past the voltage-drive runaway, and the drive's own
// voltage V_B + c I turns back where dV_B/dI = -c (det(J + c 1 1^T) = det J (1 + c 1^T J^-1
// 1), and dV_B/dI = 1 / 1^T J^-1 1), unless the collapse comes first: its mode keeps the
// total, passes nothing through R_S, and limits the array whatever R_S.
struct DriveCase {
    const char* name;
    double source_ohm;
    double lower_ohm;  // a smaller source resistance, whose runaway is no higher
};

class SourceResistance : public testing::TestWithParam<DriveCase> {};

Cells RowThrough(double source_ohm) {
    Cells cells = Row(kRowOfEight, 3.5, 1.5 + 50.0 / 101);
    cells.drive_resistance = source_ohm / 101;
    return cells;
}

// dV_B/dI on the branch at a forced total, by central differences, each point from `start`
// below it on the branch.
double BaseVoltageSlope(const Cells& cells, const calc::array::OperatingPoint& start,
                        double total) {
    const double h = 1e-6 * total;
    const auto above = calc::array::Solve(cells, total + h, &start);
    const auto below = calc::array::Solve(cells, total - h, &start);
    EXPECT_TRUE(above.converged && below.converged) << total;
    return (above.base_voltage - below.base_voltage) / (2 * h);
}

TEST_P(SourceResistance, RunawayRisesTowardsTheCollapseAndNoFurther) {
    const DriveCase& c = GetParam();
    const Cells cells = RowThrough(c.source_ohm);
    const auto runaway = calc::array::RunawayLimit(cells);
    ASSERT_EQ(runaway.status, LimitStatus::kFound) << runaway.why;
    const auto voltage_drive = calc::array::RunawayLimit(RowThrough(0));
    const auto collapse = calc::array::CollapseLimit(cells);
    ASSERT_TRUE(voltage_drive.total_A && collapse.total_A);
    EXPECT_GE(*runaway.total_A, *voltage_drive.total_A * (1 - 1e-12));
    EXPECT_LE(*runaway.total_A, *collapse.total_A * (1 + 1e-12));
    EXPECT_GE(*runaway.total_A,
              *calc::array::RunawayLimit(RowThrough(c.lower_ohm)).total_A * (1 - 1e-12));
    // Where dV_B/dI = -c, by bisection between the voltage-drive runaway (slope zero) and the
    // collapse; the collapse itself where the slope there is still above -c.
    const double c_ohm = cells.drive_resistance;
    double low = *voltage_drive.total_A, high = *collapse.total_A * (1 - 1e-9);
    const auto start = calc::array::Branch(cells, low, 40).back();
    ASSERT_TRUE(start.converged);
    double expected = *collapse.total_A;
    if (c_ohm > 0 && BaseVoltageSlope(cells, start, high) < -c_ohm) {
        while (high - low > 1e-10 * high) {
            const double mid = low + (high - low) / 2;
            (BaseVoltageSlope(cells, start, mid) > -c_ohm ? low : high) = mid;
        }
        expected = low + (high - low) / 2;
    } else if (c_ohm == 0) {
        expected = *voltage_drive.total_A;
    }
    // The differences hold the total to about 1e-10 of itself.
    EXPECT_NEAR(*runaway.total_A, expected, 1e-9 * expected);
}

INSTANTIATE_TEST_SUITE_P(RowOfEight, SourceResistance,
                         testing::Values(DriveCase{"VoltageDrive", 0, 0},
                                         DriveCase{"TenOhm", 10, 0}, DriveCase{"FiftyOhm", 50, 10},
                                         // 52 ohm and above: was "stable at any current", the
                                         // drive's resistance taken to ballast every mode.
                                         DriveCase{"FiftyTwoOhm", 52, 50},
                                         DriveCase{"SixtyOhm", 60, 52},
                                         DriveCase{"TwoHundredOhm", 200, 60},
                                         DriveCase{"TenKilohm", 1e4, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sign of the determinant of the cells' Jacobian bordered by the total's row, each cell
// scaled by its own incremental resistance g = n V_T / I + R_eff: with K = 1 - phi V_CE
// g^-1/2 R g^-1/2 and w = g^-1/2, det [[K, -w], [w^T, 0]] = |w|^2 det(Q^T K Q), Q spanning the
// modes that keep the total. It changes where one of them passes through zero.
int BorderedSign(const Cells& cells, const calc::array::OperatingPoint& point) {
    const Eigen::Index n = cells.count();
    const Eigen::VectorXd scale = (kNVt / point.currents.array() + cells.Reff).rsqrt().matrix();
    Eigen::MatrixXd bordered = Eigen::MatrixXd::Zero(n + 1, n + 1);
    bordered.topLeftCorner(n, n) =
        Eigen::MatrixXd::Identity(n, n) -
        kPhi * cells.Vce * scale.asDiagonal() * cells.R * scale.asDiagonal();
    bordered.topRightCorner(n, 1) = -scale;
    bordered.bottomLeftCorner(1, n) = scale.transpose();
    const double det = bordered.fullPivLu().determinant();
    return det > 0 ? 1 : det < 0 ? -1 : 0;
}

// The collapse of a row of eight at 5 V, R_eff = R_e + 180 / 71 ohm. Above about 3.7 ohm
// the middle pair takes the current over before any mode runs away, and the margin falls
// towards zero, turns back up and falls again: at 3.8 ohm through zero where the pair parts
// (the search lost the branch: "not reached below 1023.715360 A"); from 3.9 ohm the pair's own
// feedback, phi V_CE (R_s - R_m), no longer outweighs R_eff, and the branch is followed to
// where the other cells carry less than a double holds, no limit found.
struct RowCollapseCase {
    const char* name;
    double re;
    bool found;
};

class RowCollapse : public testing::TestWithParam<RowCollapseCase> {};

TEST_P(RowCollapse, FoundWhereTheBorderedJacobianTurnsSingularOrFailed) {
    const RowCollapseCase& c = GetParam();
    const Cells cells = Row(kRowOfEight, 5, c.re + 180.0 / 71);
    const auto collapse = calc::array::CollapseLimit(cells);
    if (!c.found) {
        EXPECT_EQ(collapse.status, LimitStatus::kFailed) << collapse.why;
        EXPECT_FALSE(collapse.total_A);
        ExpectShortestMilliamps(collapse.why);
        return;
    }
    ASSERT_EQ(collapse.status, LimitStatus::kFound) << collapse.why;
    // Along the branch (its own continuation, not the search's) to just below and just
    // above the limit: 1e-10 either side, the search's 1e-12 with room, where the mode's
    // eigenvalue is some 1e-12, still far above the rounding of the determinant.
    const auto below = calc::array::Branch(cells, *collapse.total_A * (1 - 1e-10), 1000).back();
    const auto above = calc::array::Branch(cells, *collapse.total_A * (1 + 1e-10), 1000).back();
    ASSERT_TRUE(below.converged && above.converged);
    EXPECT_EQ(BorderedSign(cells, below), 1);
    EXPECT_EQ(BorderedSign(cells, above), -1);
}

INSTANTIATE_TEST_SUITE_P(RowOfEight, RowCollapse,
                         testing::Values(RowCollapseCase{"ThreeAndAHalfOhm", 3.5, true},
                                         RowCollapseCase{"ThreePointEightOhm", 3.8, true},
                                         RowCollapseCase{"ThreePointNineOhm", 3.9, false},
                                         RowCollapseCase{"FiveOhm", 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
