// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/arithmetic.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "test_support.h"

namespace {

using runtime::ErrorKind;
constexpr double kMax = DBL_MAX;
constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();

TEST(CheckedArithmetic, ResultsAreThePlainIeeeOperation) {
    // The correctly rounded results, written out: 0.30000000000000004, 0.3333333333333333
    // and 0.19999999999999998.
    EXPECT_EQ(runtime::Multiply(0.1, 3), 0x1.3333333333334p-2);
    EXPECT_EQ(runtime::Divide(1, 3), 0x1.5555555555555p-2);
    EXPECT_EQ(runtime::Subtract(0.3, 0.1), 0x1.9999999999999p-3);
    // Underflow is not a fault: it rounds to a subnormal or zero.
    EXPECT_EQ(runtime::Multiply(kMinSubnormal, 0.5), 0.0);
    EXPECT_EQ(runtime::Divide(kMinSubnormal, 3), 0.0);
    EXPECT_TRUE(std::signbit(runtime::Multiply(-0.0, 5)));
}

struct FaultCase {
    const char* name;
    double (*op)(double, double);
    double a;
    double b;
    ErrorKind kind;
};

class CheckedArithmeticFault : public testing::TestWithParam<FaultCase> {};

TEST_P(CheckedArithmeticFault, RaisesInsteadOfInfinityOrNan) {
    const FaultCase& c = GetParam();
    EXPECT_RUNTIME_ERROR(c.op(c.a, c.b), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckedArithmeticFault,
    testing::Values(
        FaultCase{"MultiplyOverflow", runtime::Multiply, kMax, 2, ErrorKind::kOverflow},
        FaultCase{"MultiplyNegativeOverflow", runtime::Multiply, -kMax, 1.5, ErrorKind::kOverflow},
        FaultCase{"DivideOverflow", runtime::Divide, kMax, 0.5, ErrorKind::kOverflow},
        FaultCase{"DivideByZero", runtime::Divide, 107460, 0, ErrorKind::kDivisionByZero},
        FaultCase{"DivideByNegativeZero", runtime::Divide, -1, -0.0, ErrorKind::kDivisionByZero},
        FaultCase{"ZeroByZero", runtime::Divide, 0, 0, ErrorKind::kInvalidOperation},
        FaultCase{"NegativeZeroByZero", runtime::Divide, -0.0, 0, ErrorKind::kInvalidOperation},
        FaultCase{"SubtractOverflow", runtime::Subtract, -kMax, kMax, ErrorKind::kOverflow}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NumericComparison, ComparesByValue) {
    EXPECT_TRUE(runtime::Equal(2.0, 2));
    EXPECT_FALSE(runtime::Equal(std::nextafter(2.0, 3.0), 2));
    EXPECT_TRUE(runtime::Greater(std::nextafter(3.0, 4.0), 3));
    EXPECT_FALSE(runtime::Greater(3.0, 3));
    EXPECT_TRUE(runtime::GreaterOrEqual(0.0, 0));
    EXPECT_TRUE(runtime::GreaterOrEqual(-0.0, 0));
    EXPECT_FALSE(runtime::GreaterOrEqual(-kMinSubnormal, 0));
}

struct PlainCase {
    const char* name;
    double x, y, divisor;
    ErrorKind kind;
};

class FloatingPointFaultCheck : public testing::TestWithParam<PlainCase> {};

TEST_P(FloatingPointFaultCheck, RaisesTheFaultThePlainArithmeticHad) {
    const PlainCase& c = GetParam();
    EXPECT_RUNTIME_ERROR(runtime::CheckFloatingPointFault(c.x + c.y / c.divisor, c.divisor),
                         c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloatingPointFaultCheck,
    testing::Values(PlainCase{"DivisionByZero", 0.2, 180, 0, ErrorKind::kDivisionByZero},
                    PlainCase{"NegativeDivisionByZero", 0.2, -180, -0.0,
                              ErrorKind::kDivisionByZero},
                    PlainCase{"ZeroByZero", 0.2, 0, 0, ErrorKind::kInvalidOperation},
                    PlainCase{"QuotientOverflows", 0, kMax, 0.5, ErrorKind::kOverflow},
                    PlainCase{"SumOverflows", kMax, kMax, 1, ErrorKind::kOverflow}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FloatingPointFaultCheckPasses, UnderflowAndOrdinaryResults) {
    EXPECT_EQ(runtime::CheckFloatingPointFault(0 + kMinSubnormal / 3, 3), 0.0);
    EXPECT_EQ(runtime::CheckFloatingPointFault(0.2 + 180 / 71.0, 71), 0x1.5e1b671f0229ep+1);
    EXPECT_EQ(runtime::CheckFloatingPointFault(-kMax, 1), -kMax);
}

}  // namespace
