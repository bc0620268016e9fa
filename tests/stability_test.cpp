#include "calc/stability.h"

#include <cmath>

#include "test_support.h"

namespace {

using calc::StabilityInputs;
using runtime::ErrorKind;

struct ModelCase {
    const char* name;
    StabilityInputs in;  // N, cell, svia, Rb, beta, Re, Vce
    double imax;
};

class CurrentLimitModel : public testing::TestWithParam<ModelCase> {};

// Reference values from IEEE double evaluation in the written order; equal to the last bit.
TEST_P(CurrentLimitModel, MatchesTheReferenceBitForBit) {
    EXPECT_EQ(calc::ComputeImax(GetParam().in), GetParam().imax);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentLimitModel,
    testing::Values(
        ModelCase{"Defaults", {24, 270, true, 180, 70, 0.2, 4.2}, -0x1.26f31ec4a7014p+15},
        ModelCase{"DefaultsFlipChip", {24, 270, false, 180, 70, 0.2, 4.2}, -0x1.421757a6f1c47p+9},
        ModelCase{"Vce5", {24, 270, true, 180, 70, 0.2, 5}, 0x1.6515661ccd954p+10},
        ModelCase{"NoBallast", {24, 270, true, 0, 70, 0, 4.2}, 0x1.062559544bf12p+8},
        ModelCase{"TwoCells", {2, 100, true, 0, 100, 0, 3}, 0x1.9be6c9d8a2ff7p+3},
        ModelCase{"ThreeCells", {3, 100, true, 10, 50, 0.1, 4}, 0x1.bc6540b64c271p+3},
        ModelCase{"EightCellsFlipChip", {8, 200, false, 50, 60, 0.5, 6}, 0x1.04546fad12b5cp+7},
        ModelCase{"OneCell", {1, 270, true, 180, 70, 0.2, 4.2}, -0x1.a640086c75751p+5},
        ModelCase{"FractionBelowThree", {2.5, 100, true, 0, 100, 0, 3}, 0x1.1b2eaac4f00f9p+4},
        ModelCase{"FractionAboveThree", {3.5, 100, true, 0, 100, 0, 3}, 0x1.3d2a06f10cde3p+4}),
    [](const auto& info) { return std::string(info.param.name); });

struct CouplingCase {
    double N;
    double k;
};

void PrintTo(const CouplingCase& c, std::ostream* os) { *os << "N = " << c.N; }

class Coupling : public testing::TestWithParam<CouplingCase> {};

TEST_P(Coupling, DependsOnTheExactCellCount) {
    EXPECT_EQ(calc::CouplingFactor(GetParam().N), GetParam().k) << "N = " << GetParam().N;
}

INSTANTIATE_TEST_SUITE_P(Counts, Coupling,
                         testing::Values(CouplingCase{-5, 1}, CouplingCase{0, 1},
                                         CouplingCase{1, 1}, CouplingCase{2, 1.1},
                                         CouplingCase{2.5, 1},
                                         CouplingCase{std::nextafter(2.0, 3.0), 1},
                                         CouplingCase{3, 1.2}, CouplingCase{3.5, 1.25},
                                         CouplingCase{std::nextafter(3.0, 4.0), 1.25},
                                         CouplingCase{1e300, 1.25}));

TEST(CurrentLimitModel, ZeroCellsGiveZeroEvenWhenDenominatorIsNegative) {
    const double imax = calc::ComputeImax({0, 270, true, 180, 70, 0.2, 4.2});
    EXPECT_EQ(imax, 0.0);
    EXPECT_TRUE(std::signbit(imax));
}

TEST(CurrentLimitModel, NegativeCellSizeIsNotRejected) {
    EXPECT_LT(calc::ComputeImax({24, -270, true, 180, 70, 0.2, 4.2}), 0);
}

struct FaultCase {
    const char* name;
    StabilityInputs in;
    ErrorKind kind;
};

class CurrentLimitModelFault : public testing::TestWithParam<FaultCase> {};

TEST_P(CurrentLimitModelFault, RaisesTheFailingStepsError) {
    EXPECT_RUNTIME_ERROR(calc::ComputeImax(GetParam().in), GetParam().kind);
}

constexpr double kMax = 1.7976931348623157e308;
INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentLimitModelFault,
    testing::Values(
        FaultCase{"ZeroCellSize", {24, 0, true, 180, 70, 0.2, 4.2}, ErrorKind::kDivisionByZero},
        FaultCase{"TinyCellSize", {24, 1e-310, true, 180, 70, 0.2, 4.2}, ErrorKind::kOverflow},
        FaultCase{"CouplingOverflows",
                  {24, 107460 / kMax * 1.0000001, true, 180, 70, 0.2, 4.2},
                  ErrorKind::kOverflow},
        FaultCase{"GainMinusOne", {24, 270, true, 180, -1, 0.2, 4.2}, ErrorKind::kDivisionByZero},
        FaultCase{"GainMinusOneNoBaseResistor",
                  {24, 270, true, 0, -1, 0.2, 4.2},
                  ErrorKind::kInvalidOperation},
        FaultCase{"BaseTermOverflows", {24, 270, true, kMax, -0.5, 0.2, 4.2}, ErrorKind::kOverflow},
        FaultCase{
            "EffectiveSumOverflows", {24, 270, true, kMax, 0, kMax, 4.2}, ErrorKind::kOverflow},
        FaultCase{"NumeratorOverflows", {kMax, 270, true, 180, 70, 0.2, 4.2}, ErrorKind::kOverflow},
        FaultCase{
            "DenominatorProductOverflows", {24, 1, true, 180, 70, 0.2, kMax}, ErrorKind::kOverflow},
        FaultCase{"DenominatorDifferenceOverflows",
                  {24, 270, true, 0, 70, -kMax, 1e306},
                  ErrorKind::kOverflow},
        FaultCase{"ZeroDenominator", {24, 270, true, 0, 70, 0, 0}, ErrorKind::kDivisionByZero},
        FaultCase{"ZeroOverZero", {0, 270, true, 0, 70, 0, 0}, ErrorKind::kInvalidOperation},
        FaultCase{"QuotientOverflows", {1e300, 270, true, 0, 70, 0, 1e-300}, ErrorKind::kOverflow}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
