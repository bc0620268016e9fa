// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/solve.h"

#include <cmath>

#include "test_support.h"

namespace {

using calc::SolveStatus;
using calc::StabilityInputs;
using calc::Unknown;

// The field order is N, cell, svia, Rb, beta, Re, Vce. By the closed form in
// sweep_boundary_test.cpp, heating is 0.64675 * 4.2 = 2.7164 ohm and ballast is 0.2 + 180 / 71 =
// 2.7352 ohm, so the denominator is about -0.019 and the design is just stable.
const StabilityInputs kDefaults{24, 270, true, 180, 70, 0.2, 4.2};

// Takes the inputs by value, so the write through InputValue changes this copy and leaves the
// caller's case as it was.
StabilityInputs With(StabilityInputs in, Unknown unknown, double value) {
    calc::InputValue(in, calc::BoxOf(unknown)) = value;
    return in;
}

// A limit below zero means stable. Zero, including -0.0, counts as not stable, and so does a value
// at which the model raises an error, so an edge may lie right beside a failure.
bool SafeAt(const StabilityInputs& in, Unknown unknown, double value) {
    try {
        return calc::ComputeImax(With(in, unknown, value)) < 0;
    } catch (const runtime::RuntimeError&) {
        return false;
    }
}

struct SolveCase {
    const char* name;
    StabilityInputs in;
    Unknown unknown;
};

class Solve : public testing::TestWithParam<SolveCase> {};

// The answer is the edge to the last bit: " SAFE" at it, not one double short of it.
TEST_P(Solve, EdgeIsTheFirstStableDouble) {
    const SolveCase& c = GetParam();
    const calc::Solution s = calc::SolveInputs(c.in, c.unknown);
    ASSERT_TRUE(s.holds());
    // One double towards the unstable side: in these cases stability is lost as Vce rises but as
    // Re or Rb falls, so Vce steps up and the resistances step down.
    const double short_of_it =
        std::nextafter(s.value, c.unknown == Unknown::Vce ? HUGE_VAL : -HUGE_VAL);
    EXPECT_TRUE(SafeAt(c.in, c.unknown, s.value)) << s.value;
    EXPECT_FALSE(SafeAt(c.in, c.unknown, short_of_it)) << s.value;
}

TEST_P(Solve, ValueForLimitGivesThatLimit) {
    const SolveCase& c = GetParam();
    // For the defaults solved for Re, the denominator must be 712.08 / target, and Re is 0.1811
    // less that: about -1424 for 0.5, -1.24 for 500 and 0.123 for 12345. The targets thus give
    // answers on both sides of zero.
    for (double target : {0.5, 500.0, 12345.0}) {
        const calc::Solution s = calc::SolveInputs(c.in, c.unknown, target);
        ASSERT_TRUE(s.has_value()) << target;
        EXPECT_NEAR(calc::ComputeImax(With(c.in, c.unknown, s.value)), target, target * 1e-9);
        // A negative resistance or voltage still solves the equation, so it has a value and passes
        // the check above, but holds() must be true only from zero up.
        EXPECT_EQ(s.holds(), s.value >= 0) << s.value;
    }
}

// GoogleTest builds the test names from these, so each must be unique in the list and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Solve,
    testing::Values(SolveCase{"ReDefaults", kDefaults, Unknown::Re},
                    SolveCase{"RbDefaults", kDefaults, Unknown::Rb},
                    SolveCase{"VceDefaults", kDefaults, Unknown::Vce},
                    SolveCase{"ReFlipChip", {8, 200, false, 50, 60, 0.5, 6}, Unknown::Re},
                    SolveCase{"RbTwoCells", {2, 100, true, 0, 100, 0, 3}, Unknown::Rb},
                    SolveCase{"VceThreeCells", {3, 100, true, 10, 50, 0.1, 4}, Unknown::Vce}),
    [](const auto& info) { return std::string(info.param.name); });

struct StatusCase {
    const char* name;
    StabilityInputs in;
    Unknown unknown;
    double target;  // 0: the edge of stability
    SolveStatus status;
};

class SolveStatuses : public testing::TestWithParam<StatusCase> {};

TEST_P(SolveStatuses, SayWhatTheAnswerIs) {
    const StatusCase& c = GetParam();
    // A zero target only picks the overload that solves for the edge; it is not passed on as a
    // limit.
    const calc::Solution s = c.target == 0 ? calc::SolveInputs(c.in, c.unknown)
                                           : calc::SolveInputs(c.in, c.unknown, c.target);
    // Compared as integers so that a failure prints the two status numbers.
    EXPECT_EQ(static_cast<int>(s.status), static_cast<int>(c.status)) << s.value;
    // Wherever a solve for a target reports a value, whatever its status, that value must give the
    // target. An edge has no finite limit to compare with.
    if (s.has_value() && c.target != 0) {
        EXPECT_NEAR(calc::ComputeImax(With(c.in, c.unknown, s.value)), c.target, c.target * 1e-9);
    }
}

// The defaults with svia off. Heating falls to 0.6 * 2.7164 = 1.630 ohm, below the base term 180 /
// 71 = 2.535 ohm, so the design is stable even with Re at zero.
const StabilityInputs kFlipChip{24, 270, false, 180, 70, 0.2, 4.2};
// Some answers are negative: the defaults with Re = 0 already allow 712.08 / 0.1811, about 3930
// mA, so a target of 1000 needs Re near -0.53. With N = -24 the coupling is 1, and 100 mA needs
// Vce near -8.5. In other cases no answer exists: zero cells make the numerator zero, so no value
// of the unknown can give 500. At 1e19 the denominator would have to be 7e-17, finer than the
// 4e-16 between doubles near 2.7.
INSTANTIATE_TEST_SUITE_P(
    Cases, SolveStatuses,
    testing::Values(
        StatusCase{"StableWithoutEmitterBallast", kFlipChip, Unknown::Re, 0,
                   SolveStatus::kStableWithoutBallast},
        StatusCase{"LimitAboveTargetWithoutBallast", kDefaults, Unknown::Re, 1000,
                   SolveStatus::kNegativeLimitAboveTarget},
        StatusCase{"StableWithoutBallastNeverReachesTarget", kFlipChip, Unknown::Re, 1000,
                   SolveStatus::kNegativeStableWithoutBallast},
        StatusCase{"NegativeVoltage",
                   {-24, 270, true, 180, 70, 0.2, 4.2},
                   Unknown::Vce,
                   100,
                   SolveStatus::kNegativeVoltage},
        StatusCase{"RbWithGainBelowMinusOne",
                   {24, 270, true, 180, -2, 0.2, 4.2},
                   Unknown::Rb,
                   0,
                   SolveStatus::kGainPlusOneNegative},
        StatusCase{"RbWithGainMinusOne",
                   {24, 270, true, 180, -1, 0.2, 4.2},
                   Unknown::Rb,
                   0,
                   SolveStatus::kGainPlusOneZero},
        StatusCase{"RbForLimitWithGainMinusOne",
                   {24, 270, true, 180, -1, 0.2, 4.2},
                   Unknown::Rb,
                   500,
                   SolveStatus::kGainPlusOneZero},
        StatusCase{
            "NoCells", {0, 270, true, 180, 70, 0.2, 4.2}, Unknown::Re, 0, SolveStatus::kNoCells},
        StatusCase{"NoCellsForLimit",
                   {0, 270, true, 180, 70, 0.2, 4.2},
                   Unknown::Vce,
                   500,
                   SolveStatus::kNoCells},
        StatusCase{"VceWithNegativeCellSize",
                   {24, -270, true, 180, 70, 0.2, 4.2},
                   Unknown::Vce,
                   0,
                   SolveStatus::kThermalResistanceNotPositive},
        StatusCase{"ReBeyondDoubleRange",
                   {24, 1, true, 180, 70, 0.2, 1e308},
                   Unknown::Re,
                   0,
                   SolveStatus::kNoFiniteValue},
        // Near den = 0 the doubles are too coarse for a limit this high.
        StatusCase{"LimitBeyondPrecision", kDefaults, Unknown::Re, 1e19,
                   SolveStatus::kPrecisionLost},
        StatusCase{"VoltageLimitBeyondPrecision", kDefaults, Unknown::Vce, 1e18,
                   SolveStatus::kPrecisionLost},
        StatusCase{"LimitFarBeyondPrecision", kDefaults, Unknown::Re, 1e300,
                   SolveStatus::kPrecisionLost}),
    [](const auto& info) { return std::string(info.param.name); });

// The step is checked along with the kind because several steps can raise the same kind: the two
// overflow cases below fail in different places.
struct KnownErrorCase {
    const char* name;
    StabilityInputs in;
    Unknown unknown;
    runtime::ErrorKind kind;
    calc::Step step;
};

class SolveError : public testing::TestWithParam<KnownErrorCase> {};

// The model's errors for the steps that do not need the unknown, with the step that raised
// them: a step the solve ran.
TEST_P(SolveError, GivesTheKnownStepsError) {
    const KnownErrorCase& c = GetParam();
    const calc::Solution s = calc::SolveInputs(c.in, c.unknown);
    EXPECT_EQ(s.status, SolveStatus::kError);
    EXPECT_FALSE(s.holds());
    EXPECT_FALSE(s.has_value());
    // The next line dereferences the error, so the test has to stop here if there is none.
    ASSERT_TRUE(s.known.error);
    EXPECT_EQ(s.known.error->kind(), c.kind);
    EXPECT_EQ(calc::StepName(s.known.reached), calc::StepName(c.step));
}

// BaseTermOverflows divides 1e308 by 0.5, and 2e308 is past the largest double, about 1.8e308.
// NumeratorOverflowsSolvingRb also sets beta to -1, which would divide by zero in the effective
// resistance step; getting the numerator's overflow instead shows both that the step was skipped
// and that a known step's error wins over the kGainPlusOneZero status.
INSTANTIATE_TEST_SUITE_P(
    Cases, SolveError,
    testing::Values(
        KnownErrorCase{"ZeroCellSize",
                       {24, 0, true, 180, 70, 0.2, 4.2},
                       Unknown::Re,
                       runtime::ErrorKind::kDivisionByZero,
                       calc::Step::kThermalResistance},
        // beta + 1 = 0 fails whatever Re is, as does a base resistance term beyond the range.
        KnownErrorCase{"GainMinusOne",
                       {24, 270, true, 180, -1, 0.2, 4.2},
                       Unknown::Re,
                       runtime::ErrorKind::kDivisionByZero,
                       calc::Step::kEffectiveResistance},
        KnownErrorCase{"BaseTermOverflows",
                       {24, 270, true, 1e308, -0.5, 0.2, 4.2},
                       Unknown::Re,
                       runtime::ErrorKind::kOverflow,
                       calc::Step::kEffectiveResistance},
        // Solving for Rb skips step 5: the numerator is what fails.
        KnownErrorCase{"NumeratorOverflowsSolvingRb",
                       {1e308, 270, true, 180, -1, 0.2, 4.2},
                       Unknown::Rb,
                       runtime::ErrorKind::kOverflow,
                       calc::Step::kNumerator}),
    [](const auto& info) { return std::string(info.param.name); });

// From texts the unknown's own box is never read: a bad text there does not matter.
TEST(Solve, FromTextsNeverReadsTheUnknownsBox) {
    // The comparison with kDefaults below relies on the default texts converting to those same
    // numbers.
    calc::DesignTexts design;
    design[calc::InputBox::Re] = "not a number";
    const calc::Solution s = calc::Solve(design, Unknown::Re);
    EXPECT_EQ(s.value, calc::SolveInputs(kDefaults, Unknown::Re).value);
    // The Re box still holds the bad text, so the division by zero expected below can only come
    // from cell.
    design[calc::InputBox::cell] = "0";
    const calc::Solution failed = calc::Solve(design, Unknown::Re);
    ASSERT_EQ(failed.status, SolveStatus::kError);
    EXPECT_EQ(failed.known.error->kind(), runtime::ErrorKind::kDivisionByZero);
}

// A design generator with a fixed seed: every answer that holds, holds when fed back.
TEST(Solve, EveryAnswerThatHoldsHoldsWhenFedBack) {
    // A xorshift generator, whose state must not start at zero: shifts and exclusive ors would
    // keep it there.
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Dropping 11 of the 64 bits leaves 53, which a double holds exactly, so the result lies
        // in [0, 1) without rounding up to 1.
        return static_cast<double>(state >> 11) / 0x1p53;
    };
    int answered = 0;
    for (int i = 0; i < 3000; ++i) {
        // Braced initialisers are evaluated left to right, so each draw always lands in the same
        // field. The ranges keep N a whole number from 1 to 40, cell at 20 or more and beta + 1 at
        // 21 or more, so neither divisor can be zero.
        const StabilityInputs in{std::floor(1 + 40 * next()),
                                 20 + 500 * next(),
                                 next() < 0.5,
                                 300 * next(),
                                 20 + 200 * next(),
                                 next(),
                                 1 + 10 * next()};
        // The remainders by 3 and by 2 repeat together every 6 rounds, so each unknown index meets
        // each mode 500 times.
        const auto unknown = calc::kUnknowns[i % 3];
        const bool at_limit = i % 2 == 1;
        // Drawn even when solving for the edge, so that every round uses eight draws and the
        // designs do not depend on the mode.
        const double target = 1 + 5000 * next();
        const calc::Solution s =
            at_limit ? calc::SolveInputs(in, unknown, target) : calc::SolveInputs(in, unknown);
        if (!s.holds()) continue;
        ++answered;
        if (at_limit) {
            EXPECT_NEAR(calc::ComputeImax(With(in, unknown, s.value)), target, target * 1e-9);
        } else {
            EXPECT_TRUE(SafeAt(in, unknown, s.value));
            EXPECT_FALSE(
                SafeAt(in, unknown,
                       std::nextafter(s.value, unknown == Unknown::Vce ? HUGE_VAL : -HUGE_VAL)));
        }
    }
    // Rounds whose answer does not hold are skipped, so without this count the test could pass
    // having checked nothing.
    EXPECT_GT(answered, 1000);
}

}  // namespace
