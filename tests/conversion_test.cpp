// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/conversion.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "test_support.h"

namespace {

using runtime::ErrorKind;
using runtime::TextToDouble;

// Checks TextToDouble from three sides: against tables of texts with the exact double or the error
// kind expected, against strtod on generated numbers, and under a numeric locale that writes a
// decimal comma. Each table row becomes a test of its own, and the generator lambda at the end of
// each table turns the row's name into the test's suffix. Names must therefore be unique within
// their table and hold only letters, digits or underscores. The locale test changes state of the
// whole process, which strtod also reads, so it has to put the old locale back.
struct Accepted {
    const char* name;
    std::string text;
    double value;
};

class ConversionAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(ConversionAccepts, GivesTheCorrectlyRoundedDouble) {
    const Accepted& c = GetParam();
    const double value = TextToDouble(c.text);
    // Exact equality, with no tolerance: a result one bit off is a failure.
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    // -0.0 == 0.0 holds, so only the sign bit tells "-0" and "-1e-999" from a plain zero.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << '"' << c.text << '"';
}

// Several rows sit on rounding edges. 9007199254740993 is 2^53 + 1, halfway between two doubles,
// and the tie goes to the even one, 2^53. In 9007199254740992e-22 both 2^53 and 1e22 are exact
// doubles, so the one division rounds just once.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConversionAccepts,
    testing::Values(
        Accepted{"DefaultN", "24", 24}, Accepted{"DefaultCell", "270", 270},
        Accepted{"DefaultRb", "180", 180}, Accepted{"DefaultBeta", "70", 70},
        Accepted{"DefaultRe", "0.2", 0.2}, Accepted{"DefaultVce", "4.2", 4.2},
        Accepted{"TrailingPoint", "5.", 5}, Accepted{"LeadingPoint", ".5", 0.5},
        Accepted{"Plus", "+3", 3}, Accepted{"Minus", "-1", -1},
        Accepted{"NegativeZero", "-0", -0.0}, Accepted{"Zero", "0.000", 0},
        Accepted{"LeadingZeros", "007.50", 7.5}, Accepted{"SpacesAndTabs", " \t 4.2\t ", 4.2},
        Accepted{"Exponent", "1e3", 1000}, Accepted{"CapitalExponent", "2.5E-1", 0.25},
        Accepted{"SignedExponent", "-.5e+2", -50},
        Accepted{"LargestDouble", "1.7976931348623157e308", 0x1.fffffffffffffp+1023},
        Accepted{"RoundsDownToLargest", "1.7976931348623158e308", 0x1.fffffffffffffp+1023},
        Accepted{"Subnormal", "1e-310", 0x0.012688b70e62bp-1022},
        Accepted{"SmallestSubnormal", "4.9406564584124654e-324", 0x0.0000000000001p-1022},
        Accepted{"UnderflowsToZero", "1e-999", 0.0},
        Accepted{"UnderflowsToNegativeZero", "-1e-999", -0.0},
        Accepted{"TinyWithManyZeros", std::string("0.").append(400, '0').append("1"), 0.0},
        Accepted{"HugeExponentOfZero", "0e99999999999999999999", 0.0},
        Accepted{"CorrectlyRoundedLongDigits",
                 "0.1000000000000000055511151231257827021181583404541015625", 0.1},
        Accepted{"LargestExactSignificand", "9007199254740992e-22", 0x1p53 / 1e22},
        Accepted{"SignificandBeyond53Bits", "9007199254740993", 0x1p53},
        Accepted{"TwentyDigits", "12345678901234567890e-10", 1234567890.123456789},
        Accepted{"LargestExactPowerOfTen", "1e22", 1e22},
        Accepted{"InexactPowerOfTen", "1e23", 1e23},
        Accepted{"SmallestExactPowerOfTen", "3e-22", 3e-22},
        Accepted{"BeyondExactPowersOfTen", "3e-23", 3e-23},
        Accepted{"BigDigitsSmallExponent", std::string("1").append(400, '0').append("e-400"), 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct Rejected {
    const char* name;
    // A std::string carries its length, so the EmbeddedNul row keeps all three characters; a plain
    // C string would end at the NUL and leave "4", a valid number.
    std::string text;
    ErrorKind kind;
};

class ConversionRejects : public testing::TestWithParam<Rejected> {};

TEST_P(ConversionRejects, RaisesARunTimeError) {
    EXPECT_RUNTIME_ERROR(TextToDouble(GetParam().text), GetParam().kind);
}

constexpr auto kMismatch = ErrorKind::kTypeMismatch;
// kOverflow is for well-formed numbers too large for a double; text that is not a number gives
// kMismatch. Too small is no error: the accepted table expects a signed zero.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConversionRejects,
    testing::Values(
        Rejected{"Empty", "", kMismatch}, Rejected{"Blank", "  \t", kMismatch},
        Rejected{"DecimalComma", "4,2", kMismatch}, Rejected{"LetterO", "27O", kMismatch},
        Rejected{"InnerSpace", "2 7", kMismatch}, Rejected{"PointOnly", ".", kMismatch},
        Rejected{"SignOnly", "-", kMismatch}, Rejected{"TwoSigns", "+-1", kMismatch},
        Rejected{"TwoPoints", "1.2.3", kMismatch}, Rejected{"BareExponent", "1e", kMismatch},
        Rejected{"ExponentSignOnly", "1e+", kMismatch},
        Rejected{"ExponentWithoutMantissa", "e5", kMismatch},
        Rejected{"FractionalExponent", "1e2.5", kMismatch}, Rejected{"Hex", "0x10", kMismatch},
        Rejected{"Infinity", "inf", kMismatch}, Rejected{"NaN", "nan", kMismatch},
        Rejected{"Unit", "4.2V", kMismatch}, Rejected{"Newline", "4.2\n", kMismatch},
        Rejected{"NonBreakingSpace", "4.2\u00A0", kMismatch},
        Rejected{"EmbeddedNul",
                 std::string("4\0"
                             "2",
                             3),
                 kMismatch},
        Rejected{"Overflow", "1e999", ErrorKind::kOverflow},
        Rejected{"NegativeOverflow", "-2e308", ErrorKind::kOverflow},
        Rejected{"OverflowByDigits", std::string(400, '9'), ErrorKind::kOverflow},
        Rejected{"OverflowHugeExponent", "1e99999999999999999999", ErrorKind::kOverflow}),
    [](const auto& info) { return std::string(info.param.name); });

// glibc's strtod rounds correctly; over many generated numbers the two agree to the last bit.
TEST(Conversion, AgreesWithStrtodOnGeneratedNumbers) {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937_64 random(42);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int i = 0; i < 200000; ++i) {
        std::string text = pick(3) == 0 ? "-" : "";
        // The count is drawn once, in the initializer: 0 to 24 digits.
        for (int d = pick(25); d-- > 0;) text += static_cast<char>('0' + pick(10));
        text += '.';
        for (int d = pick(25); d-- > 0;) text += static_cast<char>('0' + pick(10));
        // With no digit on either side the text would be rejected, so a 7 goes in before the
        // point: "-." becomes "-7.".
        if (text == "." || text == "-.") text.insert(text.size() - 1, "7");
        // Exponents run from -350 to 349, past both ends of the double's range.
        if (pick(2) == 0) text += "e" + std::to_string(pick(700) - 350);
        double value = 0;
        try {
            value = TextToDouble(text);
        } catch (const runtime::RuntimeError& error) {
            // The generated texts are all well-formed, so overflow is the one error allowed, and
            // strtod must then give an infinity.
            EXPECT_EQ(error.kind(), ErrorKind::kOverflow) << text;
            EXPECT_TRUE(std::isinf(std::strtod(text.c_str(), nullptr))) << text;
            continue;
        }
        const double reference = std::strtod(text.c_str(), nullptr);
        // ASSERT stops at the first difference instead of reporting up to 200000 of them.
        ASSERT_EQ(value, reference) << text;
        ASSERT_EQ(std::signbit(value), std::signbit(reference)) << text;
    }
}

// A designer's desktop may use the decimal comma; the boxes still take the full stop.
TEST(Conversion, IgnoresTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string that the pointer refers to.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale returns null and changes nothing, so skipping here leaves nothing to
    // restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale here";
    // EXPECT, not ASSERT, which would return on failure before the locale is restored.
    EXPECT_EQ(TextToDouble("4.2"), 4.2);
    EXPECT_RUNTIME_ERROR(TextToDouble("4,2"), kMismatch);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
