// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/stability.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using calc::StabilityInputs;
using runtime::ErrorKind;

// The name is a std::string, unlike in the other case tables, because it is read from the file at
// run time.
struct ModelCase {
    std::string name;
    StabilityInputs in;  // N, cell, svia, Rb, beta, Re, Vce
    double imax;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ModelCase.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

// Throws unless the whole text is one number. "-0x1.8p+1" loses its sign, then its "0x", and
// "1.8p+1" is read as 3, giving -3.
double Parse(const std::string& text) {
    // Hexadecimal for the results, so that they are exact: from_chars takes it without "0x".
    const bool negative = text.starts_with('-');
    // The sign goes first because it stands before the "0x", which would otherwise not be
    // recognised.
    std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
    const bool hex = digits.starts_with("0x");
    if (hex) digits.remove_prefix(2);
    double value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value,
                        hex ? std::chars_format::hex : std::chars_format::general);
    // from_chars stops quietly at the first character it cannot use, so "4.2V" would pass as 4.2
    // without the check on end.
    if (ec != std::errc{} || end != digits.data() + digits.size()) {
        throw std::runtime_error("not a number in the reference table: " + text);
    }
    return negative ? -value : value;
}

// The reference table that the Python tests read too: IEEE double evaluation in the written
// order, to the last bit.
std::vector<ModelCase> ReferenceCases() {
    // A file that cannot be opened raises nothing here: the reads fail, no case is added, and the
    // check for an empty table reports it.
    std::ifstream file(R2MEL_TEST_DATA "/model_reference.csv");
    std::vector<ModelCase> cases;
    std::string line;
    std::getline(file, line);  // the header
    while (std::getline(file, line)) {
        std::vector<std::string> f;
        std::istringstream row(line);
        // getline yields no field after a trailing comma, so a row with an empty last column has
        // eight fields and is rejected below.
        for (std::string field; std::getline(row, field, ',');) f.push_back(field);
        if (f.size() != 9) throw std::runtime_error("a bad row in the reference table: " + line);
        // The columns are the name, the seven inputs in the order of StabilityInputs, then the
        // limit. Any fourth column other than "svia" means a flip chip.
        cases.push_back({f[0],
                         {Parse(f[1]), Parse(f[2]), f[3] == "svia", Parse(f[4]), Parse(f[5]),
                          Parse(f[6]), Parse(f[7])},
                         Parse(f[8])});
    }
    if (cases.empty()) throw std::runtime_error("no reference table at " R2MEL_TEST_DATA);
    return cases;
}

class CurrentLimitModel : public testing::TestWithParam<ModelCase> {};

TEST_P(CurrentLimitModel, MatchesTheReferenceBitForBit) {
    // EXPECT_EQ and not EXPECT_DOUBLE_EQ, which would let results four units in the last place
    // apart pass.
    EXPECT_EQ(calc::ComputeImax(GetParam().in), GetParam().imax);
}

// The table is read while the tests are being registered, so a bad row stops the run before any
// test starts. The names in the table must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Cases, CurrentLimitModel, testing::ValuesIn(ReferenceCases()),
                         [](const auto& info) { return info.param.name; });

struct CouplingCase {
    double N;
    double k;
};

void PrintTo(const CouplingCase& c, std::ostream* os) { *os << "N = " << c.N; }

class Coupling : public testing::TestWithParam<CouplingCase> {};

// The factor is picked by exact comparison, so 2.5, or even the next double above 2, gets 1 and
// not 1.1, while anything above 3 gets 1.25.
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

// The numerator is 0 and the denominator about -0.019, so the quotient is -0.0. That is not below
// zero, so an array without cells does not count as stable.
TEST(CurrentLimitModel, ZeroCellsGiveZeroEvenWhenDenominatorIsNegative) {
    const double imax = calc::ComputeImax({0, 270, true, 180, 70, 0.2, 4.2});
    EXPECT_EQ(imax, 0.0);
    // Needed beside the check above, since 0.0 and -0.0 compare equal.
    EXPECT_TRUE(std::signbit(imax));
}

// Thermal resistance turns negative, so the denominator is about -2.716 - 2.735 = -5.45 and the
// limit about -131, with the same sign as a stable design's.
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
// Each case gets through the steps before the one it names. In CouplingOverflows, 107460 / cell is
// just under kMax and only the factor 1.25 takes it over, whereas TinyCellSize overflows in the
// division itself. EffectiveSumOverflows has beta = 0, so the base term is exactly kMax and adding
// Re overflows. A zero divisor gives kDivisionByZero, but zero over zero gives kInvalidOperation,
// as with Rb = 0 and beta = -1.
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
