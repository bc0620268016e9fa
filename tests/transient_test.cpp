// SPDX-License-Identifier: GPL-3.0-or-later
// The layout's thermal impedance in time against what is known of it independently: the 1-D
// limits early and late, the steady matrix, a half-space's Z(t) by direct integration of the
// point source's Green's function, reciprocity, and the pulse train summed term by term.
#include "calc/transient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <span>
#include <vector>

#include "calc/array_analysis.h"
#include "calc/array_design.h"
#include "calc/array_layout.h"
#include "calc/foster.h"

namespace {

using calc::array::HeatCapacity;
using calc::array::Rectangle;
using calc::array::Slab;

constexpr double kInf = std::numeric_limits<double>::infinity();

double Kappa(const Slab& slab, const HeatCapacity& c) { return slab.conductivity / c.PerVolume(); }

// The centre of a source far wider than the heat has spread sees the 1-D rise
// 2 q sqrt(kappa t / pi) / k, and, in the steady state, q t / k through the slab.
TEST(StepRise, CentreOfAWideSourceIsOneDimensional) {
    const Slab slab{100, 45.5};
    const HeatCapacity capacity;
    const Rectangle source{0, 0, 8000, 8000};
    const Rectangle centre{0, 0, 0, 0};
    const double q = 1 / (8e-3 * 8e-3);
    const std::vector<double> times{1e-9, 1e-8, 1e-7, kInf};
    const auto z = calc::array::StepRise(slab, capacity, source, centre, times);
    for (std::size_t k = 0; k + 1 < times.size(); ++k) {
        const double expected =
            2 * q * std::sqrt(Kappa(slab, capacity) * times[k] / std::numbers::pi) / 45.5;
        EXPECT_NEAR(z[k], expected, 1e-10 * expected) << times[k];
    }
    const double steady = q * 100e-6 / 45.5;
    EXPECT_NEAR(z.back(), steady, 1e-9 * steady);
}

// G(r, t) of one watt switched on at a point of a half-space's adiabatic top.
double PointSourceStep(double r_um, double sigma_um, double k) {
    return std::erfc(r_um / sigma_um) / (2 * std::numbers::pi * k * r_um * 1e-6);
}

// Composite Gauss-Legendre of f over [lo, hi] in `panels` panels.
template <typename F>
double Quadrature(F&& f, double lo, double hi, int panels) {
    std::vector<double> x, w;
    calc::array::GaussLegendre(16, x, w);
    double sum = 0;
    const double h = (hi - lo) / panels;
    for (int p = 0; p < panels; ++p) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            sum += w[i] * h / 2 * f(lo + h * (p + (x[i] + 1) / 2));
        }
    }
    return sum;
}

// The mean over a w x l stripe of its own step response on a half-space, by the
// distribution of the difference of two points in it, (w - |x|)(l - |y|) / (w l)^2, in
// polar coordinates about the singular r = 0.
double HalfSpaceSelf(double w, double l, double sigma, double k) {
    const auto density = [&](double r, double th) {
        const double x = r * std::cos(th), y = r * std::sin(th);
        return 4 * (w - x) * (l - y) / (w * w * l * l) * PointSourceStep(r, sigma, k) * r;
    };
    const double corner = std::atan2(l, w);
    const auto ray = [&](double th, double reach) {
        const double near = std::min(reach, 10 * sigma);  // erfc(10) is below 2e-45
        return Quadrature([&](double r) { return density(r, th); }, 0, near, 24);
    };
    return Quadrature([&](double th) { return ray(th, w / std::cos(th)); }, 0, corner, 8) +
           Quadrature([&](double th) { return ray(th, l / std::sin(th)); }, corner,
                      std::numbers::pi / 2, 8);
}

// The same for a second stripe `c` um along x: nowhere singular.
double HalfSpaceCoupling(double w, double l, double c, double sigma, double k) {
    const auto along_y = [&](double x) {
        return Quadrature(
            [&](double y) {
                return (w - std::fabs(x - c)) * (l - std::fabs(y)) / (w * w * l * l) *
                       PointSourceStep(std::hypot(x, y), sigma, k);
            },
            -l, l, 16);
    };
    return Quadrature(along_y, c - w, c, 4) + Quadrature(along_y, c, c + w, 4);
}

struct HalfSpaceCase {
    const char* name;
    double offset_um;
    double time_s;
};

class HalfSpace : public testing::TestWithParam<HalfSpaceCase> {};

TEST_P(HalfSpace, MatchesThePointSourceIntegrated) {
    const Slab slab{1e7, 45.5};  // no back within reach
    const HeatCapacity capacity;
    const Rectangle source{0, 0, 3, 20};
    const Rectangle receiver{GetParam().offset_um, 0, 3, 20};
    const double t = GetParam().time_s;
    const double times[1] = {t};
    const double z = calc::array::StepRise(slab, capacity, source, receiver, times).front();
    const double sigma_um = std::sqrt(4 * Kappa(slab, capacity) * t) * 1e6;
    const double expected = GetParam().offset_um == 0
                                ? HalfSpaceSelf(3, 20, sigma_um, 45.5)
                                : HalfSpaceCoupling(3, 20, GetParam().offset_um, sigma_um, 45.5);
    EXPECT_NEAR(z, expected, 1e-6 * expected);
}

INSTANTIATE_TEST_SUITE_P(
    StepRise, HalfSpace,
    testing::Values(HalfSpaceCase{"Self10ns", 0, 1e-8}, HalfSpaceCase{"Self1us", 0, 1e-6},
                    HalfSpaceCase{"Self100us", 0, 1e-4}, HalfSpaceCase{"Next1us", 30, 1e-6},
                    HalfSpaceCase{"Next100us", 30, 1e-4}, HalfSpaceCase{"Far100us", 90, 1e-4}),
    [](const auto& info) { return std::string(info.param.name); });

// Reciprocity: the mean over B of A's field is the mean over A of B's, per watt, at every
// time, for stripes of different sizes; and each grows with time to the steady matrix's.
TEST(StepRise, ReciprocalGrowingToTheSteadyRise) {
    const Slab slab{100, 45.5};
    const HeatCapacity capacity;
    const Rectangle a{0, 0, 3, 20};
    const Rectangle b{37, 11, 5, 12};
    auto times = calc::array::LogTimes(1e-9, 10, 60);
    times.push_back(kInf);
    const auto ab = calc::array::StepRise(slab, capacity, a, b, times);
    const auto ba = calc::array::StepRise(slab, capacity, b, a, times);
    for (std::size_t k = 0; k < times.size(); ++k) {
        EXPECT_NEAR(ab[k], ba[k], 1e-10 * ab.back()) << times[k];
        if (k > 0) {
            EXPECT_GE(ab[k], ab[k - 1]) << times[k];
        }
    }
    const double steady = calc::array::MeanRise(slab, a, b);
    EXPECT_NEAR(ab.back(), steady, 1e-9 * steady);
    EXPECT_NEAR(ab[times.size() - 2], steady, 1e-9 * steady);  // 10 s is steady for 100 um
}

// The cells' Z(t) is R at long times, self terms and couplings to 1e-9 of themselves: two
// computations that share nothing but the rectangles (images in space, closed forms in x
// and y, against erf spreads integrated in time).
TEST(CellImpedance, LongTimesGiveTheSteadyMatrix) {
    calc::array::Layout layout;
    layout.rows = 2;
    layout.columns = 3;
    layout.stripes = 2;
    layout.extra_rth = 50;
    const double times[2] = {1e-6, kInf};
    const auto z = calc::array::CellImpedance(layout, HeatCapacity{}, times);
    const Eigen::MatrixXd r = calc::array::CellThermalMatrix(layout);
    ASSERT_EQ(z.size(), 2u);
    const Eigen::MatrixXd off = (z[1] - r).array() / r.array();
    EXPECT_LE(off.diagonal().cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LE((off - Eigen::MatrixXd(off.diagonal().asDiagonal())).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LE((z[1] - z[1].transpose()).cwiseAbs().maxCoeff(), 0.0);
    EXPECT_TRUE(((z[1] - z[0]).array() > 0).all());
    EXPECT_GE(z[0].diagonal().minCoeff(), 50);
}

// Long past the slab's settling (0.4 ms for 100 um of GaAs) Z is the steady matrix at any
// time, however far and whatever time precedes it: an interval out to 1000 s, its integrand
// nought but near its start, was taken as nought.
TEST(CellImpedance, FarTimesGiveTheSteadyMatrix) {
    calc::array::Layout layout;
    layout.columns = 8;
    const Eigen::MatrixXd r = calc::array::CellThermalMatrix(layout);
    const double short_first[4] = {1e-5, 1e3, 1e6, 1e9};
    const double far_only[2] = {1e3, 1e9};
    for (const auto& times :
         {std::span<const double>(short_first), std::span<const double>(far_only)}) {
        const auto z = calc::array::CellImpedance(layout, HeatCapacity{}, times);
        for (std::size_t k = times.size() - 2; k < times.size(); ++k) {
            EXPECT_LE(((z[k] - r).array() / r.array()).cwiseAbs().maxCoeff(), 1e-9)
                << "at " << times[k] << " s";
        }
    }
    const double alone[1] = {1e-5};
    EXPECT_LE((calc::array::CellImpedance(layout, HeatCapacity{}, short_first)[0] -
               calc::array::CellImpedance(layout, HeatCapacity{}, alone)[0])
                  .cwiseAbs()
                  .maxCoeff(),
              0.0);
}

// The peak of a pulse train against its terms summed one by one out to the steady state,
// each term a difference of two Z(t) integrated from 0: trains whose later periods the
// analysis takes from one fit of the smooth integrand, short and long duties, one stripe
// and two.
struct Train {
    const char* name;
    double width_s, period_s;
    int stripes;
};

void PrintTo(const Train& train, std::ostream* out) { *out << train.name; }

class PulseTrain : public testing::TestWithParam<Train> {};

TEST_P(PulseTrain, IsItsTermsSummed) {
    const Train& train = GetParam();
    calc::array::Layout layout;
    layout.columns = 2;
    layout.stripes = train.stripes;
    const HeatCapacity capacity;
    // Past 12 ms of 100 um of GaAs the terms are below 1e-14 of the steady rise.
    const int periods = static_cast<int>(std::ceil(12e-3 / train.period_s));
    std::vector<double> times;
    for (int m = 0; m < periods; ++m) {
        times.push_back(m * train.period_s);
        times.push_back(m * train.period_s + train.width_s);
    }
    times.push_back(kInf);
    const auto z = calc::array::CellImpedance(layout, capacity, times);
    Eigen::MatrixXd sum = Eigen::MatrixXd::Zero(2, 2);
    for (int m = 0; m < periods; ++m) sum += z[2 * m + 1] - z[2 * m];
    ASSERT_LE((z[z.size() - 2] - z.back()).cwiseAbs().maxCoeff(), 1e-14 * z.back().maxCoeff());
    const Eigen::MatrixXd peak =
        calc::array::PeakMatrix(layout, capacity, train.width_s, train.period_s);
    EXPECT_LE((peak - sum).cwiseAbs().maxCoeff(), 1e-10 * sum.maxCoeff());
    const Eigen::MatrixXd single =
        calc::array::PeakMatrix(layout, capacity, train.width_s, std::nullopt);
    // The same integral, the peak matrix's to 1e-12 of its largest entry, the table's to
    // 1e-12 of each.
    EXPECT_LE((single - z[1]).cwiseAbs().maxCoeff(), 1e-11 * z[1].maxCoeff());
    EXPECT_TRUE(((peak - single).array() > 0).all());
}

INSTANTIATE_TEST_SUITE_P(PeakMatrix, PulseTrain,
                         testing::Values(Train{"TenPercent", 10e-6, 100e-6, 1},
                                         Train{"NinetyPercentTwoStripes", 30e-6, 33.3e-6, 2},
                                         Train{"OnePercent", 2e-6, 200e-6, 1},
                                         Train{"QuarterTwoStripes", 5e-6, 20e-6, 2}),
                         [](const testing::TestParamInfo<Train>& info) { return info.param.name; });

// Narrow stripes on a thick substrate, where the spreads' rounding keeps panels from ever
// meeting the absolute tolerance: the integrals end (they halved on to 2^40 panels) at
// values between none and the DC rise, symmetric, a train above its single pulse.
TEST(PeakMatrix, NarrowStripesOnAThickSubstrateEnd) {
    calc::array::Layout layout;
    layout.columns = 2;
    layout.stripes = 10;
    layout.slab.thickness_um = 1000;
    const HeatCapacity capacity;
    const Eigen::MatrixXd r = calc::array::CellThermalMatrix(layout);
    const Eigen::MatrixXd single = calc::array::PeakMatrix(layout, capacity, 1e-6, std::nullopt);
    const Eigen::MatrixXd train = calc::array::PeakMatrix(layout, capacity, 1e-6, 1e-5);
    for (const Eigen::MatrixXd* m : {&single, &train}) {
        EXPECT_TRUE(m->allFinite());
        EXPECT_TRUE((m->array() > 0).all());
        EXPECT_TRUE((m->array() < r.array()).all());
        EXPECT_LE((*m - m->transpose()).cwiseAbs().maxCoeff(), 1e-12 * m->maxCoeff());
    }
    EXPECT_TRUE((train.diagonal().array() > single.diagonal().array()).all());
}

// A train too fine to sum out (T of 200 ns on a slab that settles in ms): a cell's own peak
// lies between its mean, D R, and D R plus a single pulse (its Z is concave).
TEST(PeakMatrix, FineTrainBetweenItsMeanAndOnePulseMore) {
    calc::array::Layout layout;
    layout.columns = 2;
    const HeatCapacity capacity;
    const double times[2] = {100e-9, kInf};
    const auto z = calc::array::CellImpedance(layout, capacity, times);
    const Eigen::MatrixXd peak = calc::array::PeakMatrix(layout, capacity, 100e-9, 200e-9);
    const Eigen::MatrixXd mean = 0.5 * z[1];
    EXPECT_TRUE(((peak - mean).diagonal().array() > 0).all());
    EXPECT_TRUE(((mean + z[0] - peak).diagonal().array() > 0).all());
}

// The own term's duty-cycle family, as a datasheet draws it: the single pulse is Z(t_p); a
// train's peak is the array's own peak term (the cell alone is enough), above its mean D R,
// and no higher than the steady R, which a duty near 1 all but reaches.
TEST(OwnDutyFamily, BetweenThePulseAndTheSteadyRise) {
    calc::array::Layout layout;
    layout.rows = 2;
    layout.columns = 3;
    layout.stripes = 2;
    layout.extra_rth = 50;
    const HeatCapacity capacity;
    const double widths[3] = {5e-6, 30e-6, 1e-3};
    const double duties[4] = {0, 0.1, 0.5, 0.999};
    const auto family = calc::array::OwnDutyFamily(layout, capacity, widths, duties);
    ASSERT_EQ(family.size(), 4u);
    const auto z = calc::array::CellImpedance(layout, capacity, widths);
    const double r = calc::array::CellThermalMatrix(layout)(0, 0);
    for (std::size_t w = 0; w < 3; ++w) {
        SCOPED_TRACE(widths[w]);
        EXPECT_NEAR(family[0][w], z[w](0, 0), 1e-12 * r);
        for (std::size_t d = 1; d < 4; ++d) {
            const double peak =
                calc::array::PeakMatrix(layout, capacity, widths[w], widths[w] / duties[d])(0, 0);
            EXPECT_NEAR(family[d][w], peak, 1e-12 * r);
            EXPECT_GT(family[d][w], duties[d] * r);
            EXPECT_GE(family[d][w], family[d - 1][w] * (1 - 1e-12));
            EXPECT_LE(family[d][w], r * (1 + 1e-12));
        }
        EXPECT_NEAR(family[3][w], r, 1e-3 * r);
    }
}

}  // namespace

namespace {

using calc::array::ArrayInput;

calc::array::ArrayTexts RowTexts() {
    calc::array::ArrayTexts texts;
    texts[ArrayInput::kShape] = "1x8";
    texts[ArrayInput::kVce] = "5";
    return texts;
}

struct TimeCase {
    const char* name;
    const char* text;
    double seconds;
};

class PulseText : public testing::TestWithParam<TimeCase> {};

// A pulse's width is seconds or a number with its unit, read to the last digit.
TEST_P(PulseText, ReadsAsATime) {
    auto texts = RowTexts();
    texts[ArrayInput::kPulse] = GetParam().text;
    const auto read = calc::array::ReadTexts(texts);
    ASSERT_TRUE(read) << read.error().Message("--pulse");
    EXPECT_EQ(read->design.pulse_s, GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Pulsed, PulseText,
    testing::Values(TimeCase{"Micro", "10us", 1e-5}, TimeCase{"MicroSign", "10\xC2\xB5s", 1e-5},
                    TimeCase{"GreekMu", "2.5\xCE\xBCs", 2.5e-6}, TimeCase{"Milli", "1.5ms", 1.5e-3},
                    TimeCase{"Nano", "200ns", 2e-7}, TimeCase{"Seconds", "2s", 2},
                    TimeCase{"Bare", "2.5e-6", 2.5e-6}, TimeCase{"DC", "0", 0},
                    TimeCase{"ExponentAndUnit", "1e3us", 1e-3},
                    TimeCase{"ExponentInSeconds", "1E-5s", 1e-5},
                    TimeCase{"SignedExponent", "2.5e+2ns", 2.5e-7},
                    TimeCase{"ExponentWithZeros", "1e-000005s", 1e-5}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    ArrayInput input;
    const char* text;
    ArrayInput other;
    const char* other_text;
    calc::array::DesignError::Kind kind;
    const char* says;
};

class PulseRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(PulseRefused, NamesTheInput) {
    auto texts = RowTexts();
    texts[GetParam().input] = GetParam().text;
    texts[GetParam().other] = GetParam().other_text;
    const auto read = calc::array::ReadTexts(texts);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, GetParam().kind);
    EXPECT_NE(read.error().Message("x").find(GetParam().says), std::string::npos)
        << read.error().Message("x");
}

using Kind = calc::array::DesignError::Kind;
INSTANTIATE_TEST_SUITE_P(
    Pulsed, PulseRefused,
    testing::Values(RefusedCase{"UnitAlone", ArrayInput::kPulse, "us", ArrayInput::kDuty, "0",
                                Kind::kForm, "a time"},
                    RefusedCase{"UnknownUnit", ArrayInput::kPulse, "3min", ArrayInput::kDuty, "0",
                                Kind::kForm, "a time"},
                    RefusedCase{"ExponentNotWhole", ArrayInput::kPulse, "1e3.5us",
                                ArrayInput::kDuty, "0", Kind::kForm, "a time"},
                    RefusedCase{"ExponentAlone", ArrayInput::kPulse, "1e+us", ArrayInput::kDuty,
                                "0", Kind::kForm, "a time"},
                    RefusedCase{"ExponentTwoSigns", ArrayInput::kPulse, "1e+-5s", ArrayInput::kDuty,
                                "0", Kind::kForm, "a time"},
                    RefusedCase{"BelowADouble", ArrayInput::kPulse, "1e-330s", ArrayInput::kDuty,
                                "0", Kind::kForm, "a time"},
                    RefusedCase{"ExponentTooLong", ArrayInput::kPulse, "1e-9999999us",
                                ArrayInput::kDuty, "0", Kind::kForm, "a time"},
                    RefusedCase{"Negative", ArrayInput::kPulse, "-1us", ArrayInput::kDuty, "0",
                                Kind::kValue, "from 0"},
                    RefusedCase{"DutyOfOne", ArrayInput::kDuty, "1", ArrayInput::kPulse, "10us",
                                Kind::kValue, "below 1"},
                    RefusedCase{"DutyWithoutPulse", ArrayInput::kDuty, "0.1", ArrayInput::kPulse,
                                "0", Kind::kValue, "needs a pulse"},
                    RefusedCase{"WithBumps", ArrayInput::kPulse, "10us", ArrayInput::kBumpRth,
                                "100", Kind::kValue, "through-substrate vias only"},
                    RefusedCase{"NoCapacity", ArrayInput::kSpecificHeat, "0", ArrayInput::kPulse,
                                "10us", Kind::kValue, "above zero"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the DC search and the pulse's both fail, the failure names both: the DC one alone
// hid that the pulsed collapse was not found either.
TEST(PulsedLimits, AFailureInThePulseIsSaidBesideTheDcOne) {
    calc::array::ArrayTexts texts;
    texts[ArrayInput::kShape] = "4x6";
    texts[ArrayInput::kVce] = "3.88";
    texts[ArrayInput::kPulse] = "200us";
    texts[ArrayInput::kAlpha] = "0";
    texts[ArrayInput::kStripes] = "5";
    const auto read = calc::array::ReadTexts(texts);
    ASSERT_TRUE(read);
    const auto report = calc::array::Analyse(read->design, std::nullopt);
    ASSERT_TRUE(report && report->pulsed && report->failure);
    ASSERT_EQ(report->collapse.status, calc::array::LimitStatus::kFailed);
    ASSERT_EQ(report->pulsed->collapse.status, calc::array::LimitStatus::kFailed);
    EXPECT_TRUE(report->failure->starts_with("the collapse limit was not found"));
    EXPECT_NE(report->failure->find("; in the pulse: the collapse limit was not found"),
              std::string::npos)
        << *report->failure;
}

double PulsedLimit(const char* width, const char* duty) {
    auto texts = RowTexts();
    texts[ArrayInput::kPulse] = width;
    texts[ArrayInput::kDuty] = duty;
    const auto read = calc::array::ReadTexts(texts);
    const auto report = calc::array::Analyse(read->design, std::nullopt);
    return report->pulsed ? report->pulsed->limit_mA.value_or(0) : 0;
}

// A pulse long enough to settle is DC again; a short
// one carries more, and repeating it carries less than it does alone, more than DC.
TEST(PulsedLimits, BetweenTheSinglePulseAndDC) {
    const auto read = calc::array::ReadTexts(RowTexts());
    const double dc = *calc::array::Analyse(read->design, std::nullopt)->limit_mA;
    EXPECT_NEAR(PulsedLimit("10s", "0"), dc, 1e-9 * dc);
    const double single = PulsedLimit("10us", "0");
    const double train = PulsedLimit("10us", "0.1");
    EXPECT_GT(single, train);
    EXPECT_GT(train, 1.2 * dc);
}

}  // namespace

namespace {

// Each of a row's fits holds its bound (of the cell's own steady R) between the samples it
// was fitted on too, at 1000 times of its own, with terms whose sum is the steady value,
// positive in a self term.
TEST(Foster, HoldsItsBoundAtEveryTime) {
    calc::array::Layout layout;
    layout.columns = 8;
    const HeatCapacity capacity;
    const auto fits = calc::array::FitLayout(layout, capacity);
    ASSERT_EQ(fits.by_offset.size(), 8u);
    std::vector<double> times = calc::array::LogTimes(1.07e-9, 9.3, 1000);
    times.push_back(kInf);
    const auto z = calc::array::CellImpedance(layout, capacity, times);
    for (int j = 0; j < 8; ++j) {
        const auto& fit = fits.Between(0, j);
        const double steady = z.back()(0, j);
        double sum = 0;
        for (const auto& term : fit.terms) {
            if (j == 0) {
                EXPECT_GT(term.R, 0);  // a cell's own network is one chain
            }
            EXPECT_GT(term.tau, 0);
            sum += term.R;
        }
        EXPECT_NEAR(sum, steady, 1e-5 * steady) << j;
        EXPECT_LE(fit.terms.size(), 40u) << j;
        for (std::size_t k = 0; k + 1 < times.size(); ++k) {
            ASSERT_LE(std::fabs(calc::array::FosterAt(fit, times[k]) - z[k](0, j)),
                      calc::array::kFosterBound * z.back()(0, 0))
                << j << " at " << times[k];
        }
    }
}

}  // namespace

// A pulse far longer than the slab's own time (0.38 ms for 100 um of GaAs) ends at the DC
// rise, alone or in a train: 300 s and 1e6 s gave a peak of 1e-9 K/W and less, and a
// design "stable at any current".
TEST(PeakMatrix, LongPulseEndsAtTheDcRise) {
    calc::array::Layout layout;
    layout.columns = 3;
    const HeatCapacity capacity;
    const Eigen::MatrixXd r = calc::array::CellThermalMatrix(layout);
    for (double width : {1.0, 300.0, 1e6}) {
        for (std::optional<double> period : {std::optional<double>(), std::optional(10 * width)}) {
            const Eigen::MatrixXd peak = calc::array::PeakMatrix(layout, capacity, width, period);
            EXPECT_LE((peak - r).cwiseAbs().maxCoeff(), 1e-12 * r.maxCoeff())
                << width << " s, period " << period.value_or(0);
        }
    }
}
