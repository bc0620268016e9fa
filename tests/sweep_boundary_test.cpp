// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/sweep_boundary.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "calc/bisect.h"
#include "test_support.h"

namespace {

using calc::InputBox;
using calc::StabilityInputs;

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// The calculator's closed form, written out from its definition in long double, apart from
// the model's code: Imax = N n V_T / (phi R_th V_CE - (R_e + R_b / (beta + 1))), with
// n V_T = 1.15 * 25.8 mV, phi = 1.3 mV/degC, R_th = 107460 / cell, times 1.1, 1.2 or 1.25 for
// 2, 3 or more cells, times 0.6 on a flip chip.
struct ClosedForm {
    long double N, cell, Rb, beta, Re, Vce;
    bool svia;

    explicit ClosedForm(const StabilityInputs& d)
        : N(d.N), cell(d.cell), Rb(d.Rb), beta(d.beta), Re(d.Re), Vce(d.Vce), svia(d.svia) {}

    long double& operator[](InputBox box) {
        switch (box) {
            case InputBox::N:
                return N;
            case InputBox::cell:
                return cell;
            case InputBox::Rb:
                return Rb;
            case InputBox::beta:
                return beta;
            case InputBox::Re:
                return Re;
            case InputBox::Vce:
                return Vce;
        }
        return Vce;
    }
    long double Coupling() const { return N == 2 ? 1.1L : N == 3 ? 1.2L : N > 3 ? 1.25L : 1; }
    long double Heating() const {  // phi R_th V_CE, ohm
        return 0.0013L * 107460 / cell * Coupling() * (svia ? 1 : 0.6L) * Vce;
    }
    long double Ballast() const { return Re + Rb / (beta + 1); }
    long double Numerator() const { return N * 1.15L * 25.8L; }
    long double Imax() const { return Numerator() / (Heating() - Ballast()); }
    // Zero where the limit is `target_mA` (where the array turns stable for an infinite one):
    // the denominator less the numerator over the target.
    long double Gap(long double target_mA) const {
        return Heating() - Ballast() - Numerator() / target_mA;
    }
};

// The value of `swept` where the closed form's limit is `target_mA` (infinite: the SAFE
// edge), solved for each input by hand.
long double Solved(const StabilityInputs& d, InputBox swept, long double target_mA) {
    ClosedForm c(d);
    const long double q = c.Numerator() / target_mA;  // the denominator the target needs
    const long double per_volt = c.Heating() / c.Vce;
    switch (swept) {
        case InputBox::Vce:
            return (q + c.Ballast()) / per_volt;
        case InputBox::Re:
            return c.Heating() - c.Rb / (c.beta + 1) - q;
        case InputBox::Rb:
            return (c.Heating() - c.Re - q) * (c.beta + 1);
        case InputBox::beta:
            return c.Rb / (c.Heating() - c.Re - q) - 1;
        case InputBox::cell:
            return c.Heating() * c.cell / (q + c.Ballast());
        case InputBox::N:  // the denominator does not depend on N beyond 3 cells
            return target_mA * (c.Heating() - c.Ballast()) / (1.15L * 25.8L);
    }
    return NAN;
}

// How far the model's answer may lie from the closed form's: the search gives the last double
// where the model's test holds, and the model's dozen rounded operations shift the zero of
// its gap by up to some ulps of the terms that make it up, so by that over the gap's slope.
double Tolerance(const StabilityInputs& d, InputBox swept, long double target_mA, double x) {
    ClosedForm c(d);
    c[swept] = x;
    const long double error = 16 * kEpsilon *
                              (std::fabs(c.Heating()) + std::fabs(c.Re) +
                               std::fabs(c.Rb / (c.beta + 1)) + c.Numerator() / target_mA);
    const long double h = 1e-6L * std::fabs(x);
    ClosedForm lower = c;
    ClosedForm upper = c;
    lower[swept] = x - h;
    upper[swept] = x + h;
    const long double slope = (upper.Gap(target_mA) - lower.Gap(target_mA)) / (2 * h);
    return static_cast<double>(error / std::fabs(slope)) + 2 * std::fabs(x) * kEpsilon;
}

// The calculator's defaults (N, cell, svia, Rb, beta, Re, Vce); at 6 V the Re, Rb and beta
// that stabilise them are moderate values.
const StabilityInputs kDefaults{24, 270, true, 180, 70, 0.2, 4.2};
const StabilityInputs kAtSix{24, 270, true, 180, 70, 0.2, 6};
const StabilityInputs kFlipChip{8, 200, false, 50, 60, 0.5, 6};
const StabilityInputs kTwoCells{2, 100, true, 10, 50, 0.1, 4};

calc::SweptDesign Along(const StabilityInputs& d, InputBox swept) { return {d, swept}; }

struct BoundaryCase {
    const char* name;
    StabilityInputs design;
    InputBox swept;
    double target_mA;  // infinite: the SAFE edge
    double inside;     // the limit at or above the target there (stable, for the edge)
    double outside;
};

class Boundary : public testing::TestWithParam<BoundaryCase> {};

// The model's crossing and SAFE edge lie where the closed form has them, to the rounding of
// the model's own arithmetic; and each is the last double on its side.
TEST_P(Boundary, FoundWhereTheClosedFormHasIt) {
    const BoundaryCase& c = GetParam();
    const bool edge = std::isinf(c.target_mA);
    // The table's brackets are what the closed form says they are.
    ClosedForm inside(c.design);
    ClosedForm outside(c.design);
    inside[c.swept] = c.inside;
    outside[c.swept] = c.outside;
    ASSERT_LE(inside.Gap(c.target_mA), 0);
    ASSERT_GT(outside.Gap(c.target_mA), 0);
    if (!edge) {
        ASSERT_GE(inside.Imax(), c.target_mA);
    }
    const calc::SweptDesign design = Along(c.design, c.swept);
    const calc::Found found = edge
                                  ? calc::SafeEdgeBetween(design, c.inside, c.outside)
                                  : calc::CrossingBetween(design, c.target_mA, c.inside, c.outside);
    ASSERT_TRUE(found.found);
    const double expected = static_cast<double>(Solved(c.design, c.swept, c.target_mA));
    EXPECT_NEAR(found.value, expected, Tolerance(c.design, c.swept, c.target_mA, expected))
        << "relative " << (found.value - expected) / expected;
    // Strictly between the brackets, and the last double of the inside.
    EXPECT_LT(std::fabs(found.value - c.inside), std::fabs(c.outside - c.inside));
    const auto holds = [&](double x) {
        const std::optional<double> imax = calc::LimitAt(design, x);
        return imax && (edge ? *imax < 0 : *imax >= c.target_mA);
    };
    EXPECT_TRUE(holds(found.value));
    EXPECT_FALSE(holds(std::nextafter(found.value, c.outside)));
}

// Brackets the model does not have either side of the boundary: not found, and the answer is
// the sample the search would start from.
TEST_P(Boundary, NotFoundWithoutABracket) {
    const BoundaryCase& c = GetParam();
    const calc::SweptDesign design = Along(c.design, c.swept);
    const bool edge = std::isinf(c.target_mA);
    const auto ask = [&](double from, double to) {
        return edge ? calc::SafeEdgeBetween(design, from, to)
                    : calc::CrossingBetween(design, c.target_mA, from, to);
    };
    for (const auto& [from, to] : {std::pair{c.outside, c.inside}, std::pair{c.inside, c.inside}}) {
        const calc::Found found = ask(from, to);
        EXPECT_FALSE(found.found) << from << " to " << to;
        EXPECT_EQ(found.value, from);
    }
}

constexpr double kEdge = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, Boundary,
    testing::Values(BoundaryCase{"VceAt300mA", kDefaults, InputBox::Vce, 300, 5, 9},
                    BoundaryCase{"VceFlipChipAt1000mA", kFlipChip, InputBox::Vce, 1000, 2.6, 5},
                    BoundaryCase{"ReAt3000mA", kAtSix, InputBox::Re, 3000, 1.3, 0.5},
                    BoundaryCase{"RbAt500mA", kAtSix, InputBox::Rb, 500, 200, 100},
                    BoundaryCase{"BetaAt500mA", kAtSix, InputBox::beta, 500, 60, 120},
                    BoundaryCase{"CellAt1000mA", kDefaults, InputBox::cell, 1000, 250, 150},
                    BoundaryCase{"NAt500mA", kAtSix, InputBox::N, 500, 30, 10},
                    BoundaryCase{"VceTwoCellsAt5mA", kTwoCells, InputBox::Vce, 5, 0.5, 10},
                    BoundaryCase{"VceEdge", kDefaults, InputBox::Vce, kEdge, 3, 5},
                    BoundaryCase{"VceEdgeFlipChip", kFlipChip, InputBox::Vce, kEdge, 2, 3},
                    BoundaryCase{"VceEdgeTwoCells", kTwoCells, InputBox::Vce, kEdge, 0.1, 1},
                    BoundaryCase{"ReEdge", kAtSix, InputBox::Re, kEdge, 2, 1},
                    BoundaryCase{"RbEdge", kAtSix, InputBox::Rb, kEdge, 300, 200},
                    BoundaryCase{"BetaEdge", kAtSix, InputBox::beta, kEdge, 30, 60},
                    BoundaryCase{"CellEdge", kDefaults, InputBox::cell, kEdge, 300, 200}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the model fails beyond the edge (beta + 1 = 0 divides by zero), the edge is the last
// double before the failure: the first above -1.
TEST(SafeEdge, EndsWhereTheModelFails) {
    const calc::SweptDesign design = Along(kAtSix, InputBox::beta);
    ASSERT_FALSE(calc::LimitAt(design, -1));
    const calc::Found found = calc::SafeEdgeBetween(design, -0.5, -1);
    ASSERT_TRUE(found.found);
    EXPECT_EQ(found.value, std::nextafter(-1.0, 0.0));
}

// Samples of the closed form along `swept`.
std::vector<calc::LimitSample> Line(const StabilityInputs& d, InputBox swept,
                                    std::initializer_list<double> xs) {
    std::vector<calc::LimitSample> line;
    for (double x : xs) {
        ClosedForm c(d);
        c[swept] = x;
        line.push_back({x, static_cast<double>(c.Imax())});
    }
    return line;
}

TEST(Crossings, OfALineAskedOfTheModel) {
    // The limit at 300 mA between 7 and 8 V.
    const std::vector<calc::LimitSample> line = Line(kDefaults, InputBox::Vce, {5, 6, 7, 8, 9});
    const calc::SweptDesign design = Along(kDefaults, InputBox::Vce);
    const std::vector<calc::Crossing> crossings = calc::CrossingsOf(&design, line, 300);
    ASSERT_EQ(crossings.size(), 1u);
    EXPECT_EQ(crossings[0].before.x, 7);
    EXPECT_EQ(crossings[0].after.x, 8);
    ASSERT_TRUE(crossings[0].x.found);
    const double expected = static_cast<double>(Solved(kDefaults, InputBox::Vce, 300));
    EXPECT_NEAR(crossings[0].x.value, expected, Tolerance(kDefaults, InputBox::Vce, 300, expected));
    // Beyond every sample, none.
    EXPECT_TRUE(calc::CrossingsOf(&design, line, 1e6).empty());
    EXPECT_TRUE(calc::CrossingsOf(&design, line, 1).empty());
}

// A sample exactly at the target is the crossing itself: not searched for past it.
TEST(Crossings, AtASampleExactlyOnTheTarget) {
    const calc::SweptDesign design = Along(kAtSix, InputBox::Re);
    std::vector<calc::LimitSample> line;
    for (double re : {0.0, 0.25, 0.5, 0.75}) line.push_back({re, *calc::LimitAt(design, re)});
    // Rising with Re: the target at the second sample, the third above it.
    const double target = line[1].imax_mA;
    const std::vector<calc::Crossing> crossings = calc::CrossingsOf(&design, line, target);
    ASSERT_EQ(crossings.size(), 1u);
    EXPECT_FALSE(crossings[0].x.found);
    EXPECT_EQ(crossings[0].x.value, 0.25);
    // At the line's last sample, counted with the pair it ends, and found there.
    const std::vector<calc::Crossing> last = calc::CrossingsOf(&design, line, line[3].imax_mA);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].after.x, 0.75);
    ASSERT_TRUE(last[0].x.found);
    EXPECT_NEAR(last[0].x.value, 0.75, Tolerance(kAtSix, InputBox::Re, line[3].imax_mA, 0.75));
}

struct PairCase {
    const char* name;
    std::vector<double> limits;  // at x = 0, 1, 2, ...
    double target;
    std::vector<std::pair<double, double>> pairs;  // the samples' x either side of each
};

class CrossingPairs : public testing::TestWithParam<PairCase> {};

// Which neighbours a crossing lies between, without a design: each counted once; none found.
TEST_P(CrossingPairs, EachCountedOnce) {
    const PairCase& c = GetParam();
    std::vector<calc::LimitSample> line;
    for (std::size_t i = 0; i < c.limits.size(); ++i) {
        line.push_back({static_cast<double>(i), c.limits[i]});
    }
    std::vector<std::pair<double, double>> pairs;
    for (const calc::Crossing& crossing : calc::CrossingsOf(nullptr, line, c.target)) {
        EXPECT_FALSE(crossing.x.found);
        // Not found, the answer is the sample at or above the target.
        const bool before_above = crossing.before.imax_mA >= c.target;
        EXPECT_EQ(crossing.x.value, before_above ? crossing.before.x : crossing.after.x);
        pairs.emplace_back(crossing.before.x, crossing.after.x);
    }
    EXPECT_EQ(pairs, c.pairs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrossingPairs,
    testing::Values(
        PairCase{"DownUpDown", {100, 400, 200, 500, 50}, 300, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        PairCase{"NeverThere", {100, 200, 250}, 300, {}},
        PairCase{"AtASampleBetween", {200, 300, 400}, 300, {{1, 2}}},
        PairCase{"AtTheLastSample", {200, 300}, 300, {{0, 1}}},
        PairCase{"TouchingAndBack", {400, 300, 400}, 300, {{1, 2}}},
        PairCase{"OneSample", {300}, 300, {}},
        // The differences' product underflows: still not a crossing.
        PairCase{"AboveATinyTarget", {2e-170, 3e-170}, 1e-170, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RangeCase {
    const char* name;
    StabilityInputs design;
    InputBox swept;
    std::vector<double> xs;
    // Each range's ends: the closed form's edge where found, else the sample itself.
    std::vector<std::pair<std::optional<double>, std::optional<double>>> found;
    std::vector<std::pair<double, double>> samples;  // the ranges from sample to sample
};

class SafeRanges : public testing::TestWithParam<RangeCase> {};

// A sweep's SAFE ranges reach the model's edges between the samples, the sweep's ends where
// they are its first or last sample; without a design, from sample to sample.
TEST_P(SafeRanges, ReachTheEdges) {
    const RangeCase& c = GetParam();
    const calc::SweptDesign design = Along(c.design, c.swept);
    std::vector<calc::StabilitySample> samples;
    for (double x : c.xs) {
        const std::optional<double> imax = calc::LimitAt(design, x);
        samples.push_back({x, imax && *imax < 0});
    }
    const std::vector<calc::SafeRange> ranges = calc::SafeRangesOf(&design, samples);
    ASSERT_EQ(ranges.size(), c.found.size());
    const auto check = [&](const calc::Found& end, const std::optional<double>& edge,
                           double sample) {
        EXPECT_EQ(end.found, edge.has_value()) << sample;
        if (!edge) {
            EXPECT_EQ(end.value, sample);
        } else {
            EXPECT_NEAR(end.value, *edge, Tolerance(c.design, c.swept, kEdge, *edge));
        }
    };
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        check(ranges[r].from, c.found[r].first, c.samples[r].first);
        check(ranges[r].to, c.found[r].second, c.samples[r].second);
    }
    std::vector<std::pair<double, double>> plain;
    for (const calc::SafeRange& range : calc::SafeRangesOf(nullptr, samples)) {
        EXPECT_FALSE(range.from.found || range.to.found);
        plain.emplace_back(range.from.value, range.to.value);
    }
    EXPECT_EQ(plain, c.samples);
}

const double kVceEdge = static_cast<double>(Solved(kDefaults, InputBox::Vce, kEdge));
const double kReEdge = static_cast<double>(Solved(kAtSix, InputBox::Re, kEdge));
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeRanges,
    testing::Values(RangeCase{"VceFromTheStart",
                              kDefaults,
                              InputBox::Vce,
                              {3, 3.5, 4, 4.5, 5},
                              {{std::nullopt, kVceEdge}},
                              {{3, 4}}},
                    RangeCase{"ReToTheEnd",
                              kAtSix,
                              InputBox::Re,
                              {0, 0.5, 1, 1.5, 2},
                              {{kReEdge, std::nullopt}},
                              {{1.5, 2}}},
                    RangeCase{"OneSampleAtTheEnd",
                              kAtSix,
                              InputBox::Re,
                              {0.5, 1, 1.5},
                              {{kReEdge, std::nullopt}},
                              {{1.5, 1.5}}},
                    RangeCase{"NoneStable", kDefaults, InputBox::Vce, {5, 6, 7}, {}, {}},
                    RangeCase{"StableThroughout",
                              kDefaults,
                              InputBox::Vce,
                              {1, 2, 3},
                              {{std::nullopt, std::nullopt}},
                              {{1, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// At 3.1 V a negative cell size is stable too (a negative thermal resistance) and zero fails:
// two ranges, the first up to the last stable double before the failure, within a hair of
// zero, the second from the edge the closed form has.
const StabilityInputs kLowVoltage{24, 270, true, 180, 70, 0.2, 3.1};

TEST(SafeRanges, EitherSideOfAFailure) {
    const calc::SweptDesign design = Along(kLowVoltage, InputBox::cell);
    std::vector<calc::StabilitySample> samples;
    for (double cell : {-100, -50, 0, 50, 100, 150, 200, 250, 300}) {
        const std::optional<double> imax = calc::LimitAt(design, cell);
        samples.push_back({cell, imax && *imax < 0});
    }
    ASSERT_FALSE(calc::LimitAt(design, 0));
    const std::vector<calc::SafeRange> ranges = calc::SafeRangesOf(&design, samples);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_FALSE(ranges[0].from.found);
    EXPECT_EQ(ranges[0].from.value, -100);
    ASSERT_TRUE(ranges[0].to.found);
    EXPECT_LT(ranges[0].to.value, 0);
    EXPECT_GT(ranges[0].to.value, -1e-300);
    const double edge = static_cast<double>(Solved(kLowVoltage, InputBox::cell, kEdge));
    ASSERT_GT(edge, 150);
    ASSERT_LT(edge, 200);
    ASSERT_TRUE(ranges[1].from.found);
    EXPECT_NEAR(ranges[1].from.value, edge, Tolerance(kLowVoltage, InputBox::cell, kEdge, edge));
    EXPECT_FALSE(ranges[1].to.found);
    EXPECT_EQ(ranges[1].to.value, 300);
}

struct ApproachCase {
    const char* name;
    StabilityInputs design;
    InputBox swept;
    double from;  // beside the SAFE range, with a limit
    double ceiling_mA;
};

class TowardsEdge : public testing::TestWithParam<ApproachCase> {};

// The limit closing in on the edge: each point halfway again, its limit the closed form's to
// the model's rounding (which grows as the denominator cancels), until the first above the
// ceiling, or where the limit is no longer above zero at the edge's own double.
TEST_P(TowardsEdge, ClosesInOnTheEdge) {
    const ApproachCase& c = GetParam();
    const calc::SweptDesign design = Along(c.design, c.swept);
    const double edge = static_cast<double>(Solved(c.design, c.swept, kEdge));
    const std::vector<calc::LimitSample> points =
        calc::LimitTowardsEdge(design, edge, c.from, c.ceiling_mA);
    ASSERT_FALSE(points.empty());
    for (std::size_t k = 0; k < points.size(); ++k) {
        const calc::LimitSample& p = points[k];
        EXPECT_EQ(p.x, edge + (c.from - edge) * std::ldexp(1.0, -static_cast<int>(k) - 1));
        ClosedForm closed(c.design);
        closed[c.swept] = p.x;
        EXPECT_GT(p.imax_mA, 0);
        // The model's rounding, relative, grows as the denominator cancels; past the closed
        // form's edge (by less than its rounding) there is nothing to compare.
        const long double denominator = closed.Heating() - closed.Ballast();
        if (denominator > 0) {
            const long double imax = closed.Imax();
            const long double terms = std::fabs(closed.Heating()) + std::fabs(closed.Ballast());
            const double tolerance =
                static_cast<double>(16 * kEpsilon * imax * (1 + terms / denominator));
            EXPECT_NEAR(p.imax_mA, static_cast<double>(imax), tolerance) << k;
        }
        if (k + 1 < points.size()) {
            EXPECT_LE(p.imax_mA, c.ceiling_mA) << k;
        }
    }
    if (std::isfinite(c.ceiling_mA)) {
        EXPECT_GT(points.back().imax_mA, c.ceiling_mA);
    } else {
        // Every point up to the edge's double, where the limit is not above zero.
        const double next =
            edge + (c.from - edge) * std::ldexp(1.0, -static_cast<int>(points.size()) - 1);
        const std::optional<double> beyond = calc::LimitAt(design, next);
        EXPECT_TRUE(points.size() == 60 || !beyond || !(*beyond > 0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TowardsEdge,
    testing::Values(ApproachCase{"VceDownToTheEdge", kDefaults, InputBox::Vce, 4.5, 1e5},
                    ApproachCase{"ReUpToTheEdge", kAtSix, InputBox::Re, 1, 1e4},
                    ApproachCase{"CellUpToTheEdge", kDefaults, InputBox::cell, 250, 2e5},
                    ApproachCase{"VceWithoutACeiling", kDefaults, InputBox::Vce, 4.5,
                                 std::numeric_limits<double>::infinity()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SweptDesignOf, ConvertsAsTheCalculatorDoes) {
    calc::DesignTexts texts;
    texts[InputBox::N] = "8";
    texts.mounting = calc::Mounting::FlipChip;
    const std::optional<calc::SweptDesign> design = calc::SweptDesignOf(texts, InputBox::Re);
    ASSERT_TRUE(design);
    EXPECT_EQ(design->swept, InputBox::Re);
    EXPECT_EQ(design->inputs.N, 8);
    EXPECT_FALSE(design->inputs.svia);
    EXPECT_EQ(calc::LimitAt(*design, 0.3), calc::ImaxWith(design->inputs, InputBox::Re, 0.3));
    texts[InputBox::cell] = "0";  // divides by zero
    EXPECT_FALSE(calc::SweptDesignOf(texts, InputBox::Re));
    texts[InputBox::cell] = "x";
    EXPECT_FALSE(calc::SweptDesignOf(texts, InputBox::Re));
}

}  // namespace

namespace {

// Over the whole range of doubles, from either end: the keys of the two ends lie further apart
// than an int64 holds, and the edge is still the last double that holds.
TEST(EdgeBetween, SpansTheWholeRangeOfDoubles) {
    constexpr double kMost = std::numeric_limits<double>::max();
    const auto below = [](double x) { return x < -298.58029228990683; };
    EXPECT_EQ(calc::EdgeBetween(-kMost, kMost, below), std::nextafter(-298.58029228990683, -kMost));
    const auto above = [](double x) { return x > 1e300; };
    EXPECT_EQ(calc::EdgeBetween(kMost, -kMost, above), std::nextafter(1e300, kMost));
}

}  // namespace
