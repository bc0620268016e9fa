// SPDX-License-Identifier: GPL-3.0-or-later
// Solving a layout for its ballast, voltage or pitch: the value found, put back, gives the
// limit asked for; for one cell it is the closed form's.
#include "calc/array_solve.h"

#include <gtest/gtest.h>

#include "array_support.h"
#include "calc/electrothermal.h"

namespace {

using calc::array::ArrayDesign;
using calc::array::ArraySolveStatus;
using calc::array::ArrayUnknown;

// One cell runs away at I = n V_T / (phi R V_CE - R_eff): the ballast or voltage for a
// limit of I in closed form, R_eff = phi R V_CE - n V_T / I.
struct OneCellCase {
    const char* name;
    ArrayUnknown unknown;
    double at_mA;
};

class OneCellSolve : public testing::TestWithParam<OneCellCase> {};

TEST_P(OneCellSolve, IsTheClosedForm) {
    const OneCellCase& c = GetParam();
    ArrayDesign design = Design(1, 1);
    const auto solved = calc::array::SolveArray(design, c.unknown, c.at_mA);
    ASSERT_TRUE(solved);
    ASSERT_EQ(solved->status, ArraySolveStatus::kHolds) << solved->sentence;
    const double R = solved->report->cells.R(0, 0);
    const double I = c.at_mA / 1000;
    const double nvt = calc::array::kIdealityThermalVoltage;
    const double phi = calc::array::kPhi;
    double expected = 0;
    switch (c.unknown) {
        case ArrayUnknown::kRe:
            expected = phi * R * design.Vce - nvt / I - design.Rb / (design.beta + 1);
            break;
        case ArrayUnknown::kRb:
            expected = (phi * R * design.Vce - nvt / I - design.Re) * (design.beta + 1);
            break;
        default:
            expected = (nvt / I + design.Re + design.Rb / (design.beta + 1)) / (phi * R);
            break;
    }
    EXPECT_NEAR(solved->value, expected, 1e-9 * expected);
    EXPECT_NEAR(solved->report->runaway.mA, c.at_mA, 1e-9 * c.at_mA);
}

INSTANTIATE_TEST_SUITE_P(Cases, OneCellSolve,
                         testing::Values(OneCellCase{"EmitterBallast", ArrayUnknown::kRe, 30},
                                         OneCellCase{"BaseBallast", ArrayUnknown::kRb, 30},
                                         OneCellCase{"Voltage", ArrayUnknown::kVce, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RoundTripCase {
    const char* name;
    int rows, columns;
    double alpha;
    ArrayUnknown unknown;
    double at_mA;
    std::optional<double> tj_max_C;
};

class ArraySolveRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Put back and analysed again (not the solver's own last point): the limit asked for.
TEST_P(ArraySolveRoundTrip, PutBackGivesTheLimit) {
    const RoundTripCase& c = GetParam();
    ArrayDesign design = Design(c.rows, c.columns);
    design.alpha = c.alpha;
    design.tj_max_C = c.tj_max_C;
    const auto solved = calc::array::SolveArray(design, c.unknown, c.at_mA);
    ASSERT_TRUE(solved);
    ASSERT_EQ(solved->status, ArraySolveStatus::kHolds) << solved->sentence;
    switch (c.unknown) {
        case ArrayUnknown::kRe:
            design.Re = solved->value;
            break;
        case ArrayUnknown::kRb:
            design.Rb = solved->value;
            break;
        case ArrayUnknown::kVce:
            design.Vce = solved->value;
            break;
        case ArrayUnknown::kPitchX:
            design.layout.pitch_x = solved->value;
            break;
        case ArrayUnknown::kPitchY:
            design.layout.pitch_y = solved->value;
            break;
    }
    const auto again = calc::array::Analyse(design, std::nullopt);
    ASSERT_TRUE(again && again->limit_mA);
    EXPECT_NEAR(*again->limit_mA, c.at_mA, 1e-9 * c.at_mA);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArraySolveRoundTrip,
    testing::Values(RoundTripCase{"RowForRe", 1, 8, 0, ArrayUnknown::kRe, 60, {}},
                    RoundTripCase{"WarmingRowForRe", 1, 8, 1.3, ArrayUnknown::kRe, 60, {}},
                    RoundTripCase{"GridForVce", 4, 6, 0, ArrayUnknown::kVce, 100, {}},
                    RoundTripCase{"GridForPitch", 2, 4, 0, ArrayUnknown::kPitchX, 45, {}},
                    RoundTripCase{"GridForRowPitch", 2, 4, 0, ArrayUnknown::kPitchY, 40, {}},
                    RoundTripCase{"JunctionForRb", 2, 4, 0, ArrayUnknown::kRb, 30, 60.0}),
    [](const auto& info) { return std::string(info.param.name); });

// A target no value reaches is said so, never answered.
TEST(ArraySolve, TargetNoValueReachesIsUnreachable) {
    ArrayDesign design = Design(1, 8);
    design.alpha = 1.3;  // the warmed conductivity caps the limit whatever the ballast
    const auto solved = calc::array::SolveArray(design, ArrayUnknown::kPitchX, 1e4);
    ASSERT_TRUE(solved);
    EXPECT_FALSE(solved->holds());
    EXPECT_FALSE(solved->sentence.empty());
}

}  // namespace
