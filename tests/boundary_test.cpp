#include "calc/boundary.h"

#include <algorithm>
#include <cmath>

#include "test_support.h"

namespace {

using calc::StabilityInputs;
using calc::Unknown;

const StabilityInputs kDefaults{24, 270, true, 180, 70, 0.2, 4.2};

double& Field(StabilityInputs& in, Unknown unknown) {
    switch (unknown) {
        case Unknown::Re:
            return in.Re;
        case Unknown::Rb:
            return in.Rb;
        case Unknown::Vce:
            return in.Vce;
    }
    return in.Re;
}

double ImaxWith(StabilityInputs in, Unknown unknown, double value) {
    Field(in, unknown) = value;
    return calc::ComputeImax(in);
}

struct SolveCase {
    const char* name;
    StabilityInputs in;
    Unknown unknown;
};

class Solve : public testing::TestWithParam<SolveCase> {};

// Put the answer back into the model: just past it the array is stable, just short of it not.
TEST_P(Solve, BoundarySeparatesStableFromUnstable) {
    const SolveCase& c = GetParam();
    const auto boundary = calc::StabilityBoundary(c.in, c.unknown);
    ASSERT_TRUE(boundary.has_value());
    const double step = 1e-9 * std::max(1.0, std::fabs(*boundary));
    const double stable_side = c.unknown == Unknown::Vce ? -step : step;
    EXPECT_LT(ImaxWith(c.in, c.unknown, *boundary + stable_side), 0) << *boundary;
    EXPECT_GT(ImaxWith(c.in, c.unknown, *boundary - stable_side), 0) << *boundary;
}

TEST_P(Solve, ValueForLimitGivesThatLimit) {
    const SolveCase& c = GetParam();
    for (double target : {0.5, 500.0, 12345.0}) {
        const auto value = calc::ValueForLimit(c.in, c.unknown, target);
        ASSERT_TRUE(value.has_value()) << target;
        EXPECT_NEAR(ImaxWith(c.in, c.unknown, *value), target, target * 1e-9) << *value;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Solve,
    testing::Values(SolveCase{"ReDefaults", kDefaults, Unknown::Re},
                    SolveCase{"RbDefaults", kDefaults, Unknown::Rb},
                    SolveCase{"VceDefaults", kDefaults, Unknown::Vce},
                    SolveCase{"ReFlipChip", {8, 200, false, 50, 60, 0.5, 6}, Unknown::Re},
                    SolveCase{"RbTwoCells", {2, 100, true, 0, 100, 0, 3}, Unknown::Rb},
                    SolveCase{"VceThreeCells", {3, 100, true, 10, 50, 0.1, 4}, Unknown::Vce}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Solve, DefaultsBoundaries) {
    // With the defaults the array is stable up to about 4.22 V.
    const double vce = *calc::StabilityBoundary(kDefaults, Unknown::Vce);
    EXPECT_GT(vce, 4.2);
    EXPECT_LT(vce, 4.25);
    EXPECT_LT(*calc::StabilityBoundary(kDefaults, Unknown::Re), 0.2);
}

struct NoValueCase {
    const char* name;
    StabilityInputs in;
    Unknown unknown;
    double target;  // 0: the stability boundary
};

class SolveWithoutAnswer : public testing::TestWithParam<NoValueCase> {};

TEST_P(SolveWithoutAnswer, SaysSo) {
    const NoValueCase& c = GetParam();
    const auto value = c.target == 0 ? calc::StabilityBoundary(c.in, c.unknown)
                                     : calc::ValueForLimit(c.in, c.unknown, c.target);
    EXPECT_FALSE(value.has_value()) << *value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolveWithoutAnswer,
    testing::Values(
        NoValueCase{"RbWithGainBelowMinusOne", {24, 270, true, 180, -2, 0.2, 4.2}, Unknown::Rb, 0},
        NoValueCase{"RbWithGainMinusOne", {24, 270, true, 180, -1, 0.2, 4.2}, Unknown::Rb, 0},
        NoValueCase{
            "RbForLimitWithGainMinusOne", {24, 270, true, 180, -1, 0.2, 4.2}, Unknown::Rb, 500},
        NoValueCase{"NoCells", {0, 270, true, 180, 70, 0.2, 4.2}, Unknown::Re, 0},
        NoValueCase{"NoCellsForLimit", {0, 270, true, 180, 70, 0.2, 4.2}, Unknown::Vce, 500},
        NoValueCase{
            "VceWithNegativeCellSize", {24, -270, true, 180, 70, 0.2, 4.2}, Unknown::Vce, 0},
        NoValueCase{"ReBeyondDoubleRange", {24, 270, true, 1e308, -0.5, 0.2, 4.2}, Unknown::Re, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Solve, RaisesTheModelsErrors) {
    EXPECT_RUNTIME_ERROR(calc::StabilityBoundary({24, 0, true, 180, 70, 0.2, 4.2}, Unknown::Re),
                         runtime::ErrorKind::kDivisionByZero);
}

}  // namespace
