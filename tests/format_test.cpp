// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/format.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct FormatCase {
    const char* name;
    double value;
    std::string text;
};

class ResultPattern : public testing::TestWithParam<FormatCase> {};

TEST_P(ResultPattern, FormatsWithTwoSpacesAndOneDecimal) {
    EXPECT_EQ(runtime::FormatPattern(GetParam().value, "  ####.0"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ResultPattern,
    testing::Values(
        FormatCase{"Limit", 1428.3344, "  1428.3"}, FormatCase{"RoundsUp", 130.16491, "  130.2"},
        FormatCase{"TwoDigits", 12.871922, "  12.9"}, FormatCase{"BelowOne", 0.04, "  .0"},
        FormatCase{"FiveDigits", 12345.67, "  12345.7"}, FormatCase{"Zero", 0.0, "  .0"},
        FormatCase{"NegativeZeroHasNoSign", -0.0, "  .0"},
        FormatCase{"HalfwayAwayFromZero", 0.25, "  .3"},
        FormatCase{"HalfwayAboveOne", 2.25, "  2.3"},
        FormatCase{"HalfwaySeventyFive", 0.75, "  .8"},
        FormatCase{"BelowHalfwayBinary", 0.35, "  .3"},
        FormatCase{"AboveHalfwayBinary", 0.45, "  .5"},
        FormatCase{"CarriesIntoNewDigit", 9.96, "  10.0"}, FormatCase{"RoundsToOne", 0.96, "  1.0"},
        FormatCase{"ExactTenth", 0.5, "  .5"},
        FormatCase{"LargeHalfway", 0x1p50 + 0.25, "  1125899906842624.3"},
        FormatCase{"Integer", 0x1p53, "  9007199254740992.0"},
        FormatCase{"Negative", -12.25, "  -12.3"},
        FormatCase{"NegativeRoundsToZero", -0.04, "  .0"},
        FormatCase{"AllDigitsOfTheLargest", DBL_MAX,
                   "  179769313486231570814527423731704356798070567525844996598917476803157260780"
                   "028538760589558632766878171540458953514382464234321326889464182768467546703"
                   "537516986049910576551282076245490090389328944075868508455133942304583236903"
                   "222948165808559332123348274797826204144723168738177180919299881250404026184"
                   "124858368.0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PatternCase {
    const char* name;
    const char* pattern;
    double value;
    std::string text;
};

class OtherPatterns : public testing::TestWithParam<PatternCase> {};

TEST_P(OtherPatterns, FollowThePlaceholders) {
    EXPECT_EQ(runtime::FormatPattern(GetParam().value, GetParam().pattern), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Patterns, OtherPatterns,
                         testing::Values(PatternCase{"LeadingZeroPlaceholder", "0.00", 0.125,
                                                     "0.13"},
                                         PatternCase{"NoDecimalsHalfway", "#", 2.5, "3"},
                                         PatternCase{"NoDecimalsCarry", "#", 9.5, "10"},
                                         PatternCase{"ZeroPadding", "000", 7, "007"},
                                         PatternCase{"Suffix", "#.0 mA", 1.04, "1.0 mA"},
                                         PatternCase{"PointWithoutDecimals", "#.", 3.7, "4."}),
                         [](const auto& info) { return std::string(info.param.name); });

// An independent oracle: the exact decimal expansion of the double, rounded half away from
// zero by hand.
std::string ExactlyRounded(double value, int decimals) {
    std::vector<char> buffer(1500);
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, 1100)
                         .ptr;
    std::string exact(buffer.data(), end);  // every digit of the binary value
    const std::size_t point = exact.find('.');
    std::string kept = exact.substr(0, point) + exact.substr(point + 1, decimals);
    if (exact[point + 1 + decimals] >= '5') {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    std::string integer = kept.substr(0, kept.size() - decimals);
    integer.erase(0, integer.find_first_not_of('0'));
    return "  " + integer + "." + kept.substr(kept.size() - decimals);
}

TEST(FormatPattern, AgreesWithTheExactExpansionOverManyValues) {
    std::mt19937_64 random(20261218);
    std::uniform_int_distribution<int> exponent(-70, 60);
    std::uniform_real_distribution<double> mantissa(1, 2);
    std::uniform_int_distribution<std::int64_t> quarters(0, std::int64_t{1} << 54);
    for (int i = 0; i < 100000; ++i) {
        double value = std::ldexp(mantissa(random), exponent(random));
        if (i % 4 == 1) value = static_cast<double>(quarters(random)) / 4;  // ties and 2^53
        if (i % 4 == 2) value = std::nextafter(value, 0.0);
        for (int decimals : {1, 2, 3, 5}) {
            const std::string pattern = "  #." + std::string(decimals, '0');
            ASSERT_EQ(runtime::FormatPattern(value, pattern), ExactlyRounded(value, decimals))
                << std::hexfloat << value << " with " << decimals << " decimals";
        }
    }
}

TEST(FormatPattern, RejectsWhatItCannotShow) {
    EXPECT_THROW(runtime::FormatPattern(std::numeric_limits<double>::infinity(), "#.0"),
                 std::invalid_argument);
    EXPECT_THROW(runtime::FormatPattern(1, "no digits"), std::invalid_argument);
    EXPECT_THROW(runtime::FormatPattern(1, "0.#"), std::invalid_argument);
}

}  // namespace
