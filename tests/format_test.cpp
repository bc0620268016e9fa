// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/format.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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

// The shortest round-trip text, as std::to_chars writes it: the shorter of the fixed and the
// exponent forms (fixed on a tie), two exponent digits at least, large integers exactly.
struct ShortestCase {
    const char* name;
    double value;
    std::string text;
};

class ShortestFormat : public testing::TestWithParam<ShortestCase> {};

std::string ToChars(double value) {
    char buffer[64];
    return {buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr};
}

TEST_P(ShortestFormat, FormatsAsToCharsDoes) {
    const ShortestCase& c = GetParam();
    EXPECT_EQ(runtime::ShortestText(c.value), c.text);
    EXPECT_EQ(ToChars(c.value), c.text);
    std::string appended = "x";
    runtime::AppendShortestText(appended, c.value);
    EXPECT_EQ(appended, "x" + c.text);
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, ShortestFormat,
    testing::Values(
        ShortestCase{"Zero", 0.0, "0"}, ShortestCase{"NegativeZero", -0.0, "-0"},
        ShortestCase{"Tenth", 0.2, "0.2"},
        ShortestCase{"Limit", 1428.3343574531218, "1428.3343574531218"},
        ShortestCase{"Stable", -0x1.26f31ec4a7014p+15, "-37753.56009408846"},
        ShortestCase{"SumOfTenths", 0.1 + 0.2, "0.30000000000000004"},
        ShortestCase{"ExponentWhenShorter", 1e19, "1e+19"},
        ShortestCase{"FixedOnATie", 0.001, "0.001"}, ShortestCase{"SmallExponent", 0.0001, "1e-04"},
        ShortestCase{"SmallDigits", 5e-05, "5e-05"}, ShortestCase{"Integer", 123456, "123456"},
        ShortestCase{"PowerAsExponent", 1e15, "1e+15"},
        ShortestCase{"TwoToThe53", 0x1p53, "9007199254740992"},
        ShortestCase{"LargeIntegerExactly", 0x1p60, "1152921504606846976"},
        ShortestCase{"LargeIntegerRounded", 123456789012345678.0, "123456789012345680"},
        ShortestCase{"BeyondSixtyFourBits", 1.2345678901234567e21, "1234567890123456774144"},
        ShortestCase{"ThreeDigitExponent", 1e-100, "1e-100"},
        ShortestCase{"Largest", DBL_MAX, "1.7976931348623157e+308"},
        ShortestCase{"SmallestNormal", -DBL_MIN, "-2.2250738585072014e-308"},
        ShortestCase{"SmallestSubnormal", std::numeric_limits<double>::denorm_min(), "5e-324"},
        ShortestCase{"Infinity", kInfinity, "inf"},
        ShortestCase{"MinusInfinity", -kInfinity, "-inf"},
        ShortestCase{"NaN", std::numeric_limits<double>::quiet_NaN(), "nan"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every value the patterns are held to above, and millions of others of every kind: each
// bit pattern, integers, decimals of a few digits, powers of two and ten and their
// neighbours.
TEST(ShortestFormat, FormatsEveryKindOfValueAsToCharsDoes) {
    std::vector<double> values;
    for (const FormatCase& c : std::initializer_list<FormatCase>{{"", 1428.3344, ""},
                                                                 {"", 130.16491, ""},
                                                                 {"", 12.871922, ""},
                                                                 {"", 0.04, ""},
                                                                 {"", 12345.67, ""},
                                                                 {"", 0.25, ""},
                                                                 {"", 0x1p50 + 0.25, ""},
                                                                 {"", 0x1p53, ""},
                                                                 {"", -12.25, ""},
                                                                 {"", DBL_MAX, ""}}) {
        values.push_back(c.value);
    }
    for (int k = -1074; k <= 1023; ++k) {
        const double power = std::ldexp(1.0, k);
        values.insert(values.end(), {power, 3 * power, std::nextafter(power, 0.0)});
    }
    for (int k = -323; k <= 308; ++k) {
        const double power = std::pow(10.0, k);
        values.insert(values.end(),
                      {power, std::nextafter(power, 0.0), std::nextafter(power, kInfinity)});
    }
    std::mt19937_64 random(20240611);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 400000; ++i) {
        const std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        values.push_back(static_cast<double>(random() % 100000) * std::pow(10.0, exponent(random)));
        values.push_back(static_cast<double>(random() % 1000000000) / 1000);
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), exponent(random)));
        values.push_back(static_cast<double>(random() >> (random() % 64)));
    }
    for (double value : values) {
        for (double signed_value : {value, -value}) {
            ASSERT_EQ(runtime::ShortestText(signed_value), ToChars(signed_value))
                << std::hexfloat << signed_value;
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
