// SPDX-License-Identifier: GPL-3.0-or-later
// The array's one analysis call: the current at a junction temperature against closed forms,
// tied cells, and the lowest limit a design holds to.
#include "calc/array_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "array_support.h"

namespace {

using calc::array::ArrayDesign;
using calc::array::LimitStatus;

struct JunctionCase {
    const char* name;
    int columns;
    double alpha;
    double tj_max_C;
};

class JunctionLimit : public testing::TestWithParam<JunctionCase> {};

// One cell, or two alike: the cells share the total evenly, so the hottest rise is the
// row sum of the matrix times V_CE times the cell's share, through the Kirchhoff transform
// T - T0 = T0 ((1 - (a - 1) theta / T0)^(-1 / (a - 1)) - 1), inverted here for theta.
TEST_P(JunctionLimit, IsTheClosedFormForCellsThatShareEvenly) {
    const JunctionCase& c = GetParam();
    ArrayDesign design = Design(1, c.columns);
    design.alpha = c.alpha;
    design.tj_max_C = c.tj_max_C;
    const auto report = calc::array::Analyse(design, std::nullopt);
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->junction);
    ASSERT_EQ(report->junction->status, LimitStatus::kFound) << report->junction->why;
    const double t0 = design.base_temperature;
    const double rise = c.tj_max_C + calc::array::kKelvinAtZeroCelsius - t0;
    double theta = rise;
    if (c.alpha == 1) {
        theta = t0 * std::log1p(rise / t0);
    } else if (c.alpha != 0) {
        theta = t0 / (c.alpha - 1) * (1 - std::pow(1 + rise / t0, -(c.alpha - 1)));
    }
    const double row_sum = report->cells.R.row(0).sum();
    const double expected_mA = theta / (row_sum * design.Vce) * c.columns * 1000;
    EXPECT_NEAR(report->junction->mA, expected_mA, 1e-12 * expected_mA);
    EXPECT_EQ(report->junction->takes.size(), static_cast<std::size_t>(c.columns));
}

INSTANTIATE_TEST_SUITE_P(Cases, JunctionLimit,
                         testing::Values(JunctionCase{"OneCell", 1, 0, 150},
                                         JunctionCase{"OneCellWarming", 1, 1.3, 150},
                                         JunctionCase{"OneCellExponentOne", 1, 1, 120},
                                         JunctionCase{"TwoCells", 2, 0, 60},
                                         JunctionCase{"TwoCellsWarming", 2, 1.3, 45}),
                         [](const auto& info) { return std::string(info.param.name); });

// A junction limit the collapse comes before is none, not a number past it; the limit a
// design holds to is the lowest, and the drive named decides which of the two counts.
TEST(ArrayAnalysis, LimitIsTheLowestTheDriveHoldsTo) {
    ArrayDesign design = Design(1, 8);
    design.tj_max_C = 1000;
    auto report = calc::array::Analyse(design, std::nullopt);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->junction->status, LimitStatus::kNone);
    EXPECT_EQ(report->limited_by, "runaway");
    EXPECT_EQ(*report->limit_mA, report->runaway.mA);
    design.drive = calc::array::Drive::kCurrent;
    report = calc::array::Analyse(design, std::nullopt);
    EXPECT_EQ(report->limited_by, "collapse");
    EXPECT_EQ(*report->limit_mA, report->collapse.mA);
    design.tj_max_C = 60;
    report = calc::array::Analyse(design, std::nullopt);
    EXPECT_EQ(report->limited_by, "junction");
    EXPECT_LT(*report->limit_mA, report->runaway.mA);
}

// A row of three at r2mel-cli's defaults: the middle cell takes the current over with no
// collapse. Every state past that is the one the branch walks to, not equal currents' (from
// which Newton lands where the outer two share it): the junction's limit and the state at a
// current are the branch's, walked in fine steps, and the cell's heating on is warned of.
TEST(ArrayAnalysis, WithoutACollapseStatesAreTheBranchsThatMovesOntoOneCell) {
    ArrayDesign design = calc::array::DefaultDesign();
    design.layout.columns = 3;
    design.drive = calc::array::Drive::kCurrent;
    design.tj_max_C = 150;
    const auto report = calc::array::Analyse(design, 50.0);
    ASSERT_TRUE(report);
    ASSERT_FALSE(report->failure) << *report->failure;
    EXPECT_EQ(report->collapse.status, LimitStatus::kNone);
    EXPECT_EQ(report->collapse.takes, (std::vector<int>{1}));
    EXPECT_NE(report->collapse.why.find("onto r1c2"), std::string::npos) << report->collapse.why;
    ASSERT_TRUE(report->junction);
    ASSERT_EQ(report->junction->status, LimitStatus::kFound) << report->junction->why;
    EXPECT_EQ(report->junction->takes, (std::vector<int>{1}));
    EXPECT_EQ(report->limited_by, "junction");
    const auto walked = calc::array::Branch(report->cells, report->junction->mA / 1000, 2000);
    ASSERT_TRUE(walked.back().converged);
    const double rise = 150 + calc::array::kKelvinAtZeroCelsius - design.base_temperature;
    EXPECT_NEAR(walked.back().rise(1), rise, 1e-9 * rise);
    ASSERT_TRUE(report->at);
    const auto at = calc::array::Branch(report->cells, 0.05, 2000).back();
    ASSERT_TRUE(at.converged);
    EXPECT_EQ(report->at->hottest.cells, (std::vector<int>{1}));
    EXPECT_NEAR(report->at->rise_K(1), at.rise(1), 1e-9 * at.rise(1));
    ASSERT_FALSE(report->warnings.empty());
    EXPECT_NE(report->warnings.front().find("no III-V transistor survives"), std::string::npos)
        << report->warnings.front();
}

TEST(ArrayAnalysis, TiedMeansWithinOnePartInABillion) {
    Eigen::VectorXd values(5);
    values << 1, 3, 3 * (1 - 0.9e-9), 3 * (1 - 1.1e-9), 2;
    EXPECT_EQ(calc::array::TiedForLargest(values), (std::vector<int>{1, 2}));
}

// Past the runaway under voltage drive a state is warned of; under current drive it holds.
TEST(ArrayAnalysis, PastTheRunawayOnlyUnderVoltageDrive) {
    ArrayDesign design = Design(1, 8);
    auto report = calc::array::Analyse(design, 40.0);
    ASSERT_TRUE(report && report->at);
    EXPECT_TRUE(report->at->past_runaway);
    EXPECT_EQ(report->warnings.size(), 1u);
    design.drive = calc::array::Drive::kCurrent;
    report = calc::array::Analyse(design, 40.0);
    EXPECT_FALSE(report->at->past_runaway);
    EXPECT_TRUE(report->warnings.empty());
}

// One cell is what the calculator describes: at the equivalent cell size its limit is the
// array's runaway, whatever the voltage and ballast.
TEST(ArrayAnalysis, OneCellIsTheCalculatorAtTheEquivalentSize) {
    for (const double vce : {3.0, 5.0, 8.0}) {
        ArrayDesign design = Design(1, 1);
        design.Vce = vce;
        const auto report = calc::array::Analyse(design, std::nullopt);
        ASSERT_TRUE(report);
        ASSERT_TRUE(report->calculator.imax_mA);
        EXPECT_EQ(report->calculator.coupling, 1);
        EXPECT_NEAR(*report->calculator.imax_mA, report->runaway.mA, 1e-12 * report->runaway.mA);
    }
}

}  // namespace
