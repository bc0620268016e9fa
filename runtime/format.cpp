// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

// Dragonbox from the headers alone, so that its hot path inlines and nothing is linked.
#define FMT_HEADER_ONLY
#include <fmt/format.h>

namespace runtime {

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void PutPair(char* at, std::uint32_t pair) { std::memcpy(at, kDigitPairs + 2 * pair, 2); }

// The eight digits of v < 10^8, leading zeros included.
void PutEight(char* out, std::uint32_t v) {
    const std::uint32_t high = v / 10000;
    const std::uint32_t low = v % 10000;
    PutPair(out, high / 100);
    PutPair(out + 2, high % 100);
    PutPair(out + 4, low / 100);
    PutPair(out + 6, low % 100);
}

int DigitCount(std::uint64_t v) {
    static constexpr std::uint64_t kPowers[] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000,
                                                100000000000000000,
                                                1000000000000000000,
                                                10000000000000000000u};
    const int guess = (std::bit_width(v) * 1233) >> 12;  // 1233 / 4096 just above log10(2)
    return guess + (v >= kPowers[guess] ? 1 : 0);
}

// The `count` digits of v (at most 17, a double's) at `out`, then 20 - count bytes of
// scratch: whole blocks are copied rather than a length's worth.
void PutDigits(char* out, std::uint64_t v, int count) {
    char digits[48];
    std::memset(digits + 24, 0, 24);  // what the whole block copies past the digits
    PutEight(digits + 16, static_cast<std::uint32_t>(v % 100000000));
    v /= 100000000;
    PutEight(digits + 8, static_cast<std::uint32_t>(v % 100000000));
    v /= 100000000;
    PutPair(digits + 6, static_cast<std::uint32_t>(v));  // below 100 for 17 digits
    std::memcpy(out, digits + 24 - count, 20);
}

constexpr int kMaxDecimals = 20;
// 309 integer digits, the point, the decimals and one more for a halfway value.
constexpr std::size_t kDigitsSize = 309 + 1 + kMaxDecimals + 1;

// Is `magnitude` exactly halfway between two neighbours at `decimals` places? That holds iff
// it is an odd multiple of 2^-(decimals+1): the only dyadic fractions odd/(2*10^decimals).
bool IsHalfway(double magnitude, int decimals) {
    double scaled = magnitude;
    for (int i = 0; i <= decimals; ++i) scaled *= 2;  // exact, or infinity
    if (!(scaled < 0x1p53)) return false;             // too large to have a fraction
    const auto whole = static_cast<std::int64_t>(scaled);
    return static_cast<double>(whole) == scaled && (whole & 1) != 0;
}

constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000};

// The common case, below 2^53 with at most three decimals, exactly in integers: with
// magnitude = m * 2^-k, the rounded value is (m * 10^decimals) / 2^k, rounded half up.
std::uint64_t RoundedScaled(double magnitude, int decimals) {
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biased_exponent = static_cast<int>(bits >> 52);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t mantissa =
        biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int shift = biased_exponent == 0 ? 1074 : 1075 - biased_exponent;  // >= 0 below 2^53

    const std::uint64_t scaled = mantissa * kPowersOfTen[decimals];  // < 2^63
    std::uint64_t rounded = 0;
    if (shift == 0) {
        rounded = scaled;
    } else if (shift < 64) {
        rounded = scaled >> shift;
        const std::uint64_t remainder = scaled & ((std::uint64_t{1} << shift) - 1);
        if (remainder >= std::uint64_t{1} << (shift - 1)) ++rounded;
    }  // else scaled / 2^shift < 1/2: rounds to zero
    return rounded;
}

char* FixedDigitsByIntegers(double magnitude, int decimals, char* out) {
    const std::uint64_t rounded = RoundedScaled(magnitude, decimals);
    const std::uint64_t unit = kPowersOfTen[decimals];
    char* end = std::to_chars(out, out + kDigitsSize, rounded / unit).ptr;
    if (decimals == 0) return end;
    *end++ = '.';
    std::uint64_t rest = rounded % unit;
    for (int i = decimals; i-- > 0;) {
        end[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    return end + decimals;
}

// Writes |value| with `decimals` places into `out` ("12.3"; "0.0" for zero) and returns its
// end. std::to_chars rounds exact ties to even; the pattern rounds them away from zero.
char* FixedDigits(double magnitude, int decimals, char* out) {
    if (magnitude < 0x1p53 && decimals <= 3) return FixedDigitsByIntegers(magnitude, decimals, out);

    const bool halfway = IsHalfway(magnitude, decimals);
    char* end = std::to_chars(out, out + kDigitsSize, magnitude, std::chars_format::fixed,
                              halfway ? decimals + 1 : decimals)
                    .ptr;
    if (!halfway) return end;

    // The exact value ends in ...5 one place further: drop it and round up.
    --end;
    if (end[-1] == '.') --end;
    for (char* p = end; p-- != out;) {
        if (*p == '.') continue;
        if (*p != '9') {
            ++*p;
            return end;
        }
        *p = '0';
    }
    // All nines carried out: shift right for the new leading digit.
    for (char* p = end; p != out; --p) *p = p[-1];
    *out = '1';
    return end + 1;
}

}  // namespace

NumberPattern::NumberPattern(std::string_view text) {
    const std::size_t first = text.find_first_of("#0.");
    const std::size_t last = text.find_last_of("#0.");
    if (first == std::string_view::npos) throw std::invalid_argument("pattern has no digits");

    prefix_ = text.substr(0, first);
    suffix_ = text.substr(last + 1);
    for (char c : text.substr(first, last - first + 1)) {
        if (c == '.' && !has_point_) {
            has_point_ = true;
        } else if (c == '0') {
            ++(has_point_ ? decimals_ : min_int_digits_);
        } else if (c != '#' || has_point_) {
            throw std::invalid_argument("unsupported digit pattern");
        }
    }
    if (decimals_ > kMaxDecimals) throw std::invalid_argument("too many decimals");
}

char* NumberPattern::FormatShort(double value, ShortText& text) const {
    // The common case straight into one buffer: a result text is formatted per click and
    // per batch row.
    const double magnitude = std::fabs(value);
    if (!(magnitude < 0x1p53 && decimals_ <= 3 && min_int_digits_ <= 16 &&
          prefix_.size() + suffix_.size() <= sizeof text - 24)) {
        return nullptr;  // NaN and infinity included
    }
    const std::uint64_t rounded = RoundedScaled(magnitude, decimals_);
    std::uint64_t integer = rounded;
    std::uint32_t fraction = 0;
    switch (decimals_) {  // each a division by a constant
        case 1:
            integer = rounded / 10;
            fraction = static_cast<std::uint32_t>(rounded % 10);
            break;
        case 2:
            integer = rounded / 100;
            fraction = static_cast<std::uint32_t>(rounded % 100);
            break;
        case 3:
            integer = rounded / 1000;
            fraction = static_cast<std::uint32_t>(rounded % 1000);
            break;
        default:
            break;
    }
    char* out = text;
    for (const char c : prefix_) *out++ = c;
    if (std::signbit(value) && rounded != 0) *out++ = '-';
    const int count = integer == 0 ? 0 : DigitCount(integer);  // '#' shows no lone zero
    for (int i = count; i < min_int_digits_; ++i) *out++ = '0';
    char* at = out + count;  // the digits from the last
    out = at;
    for (; integer >= 100; integer /= 100) {
        at -= 2;
        PutPair(at, static_cast<std::uint32_t>(integer % 100));
    }
    if (integer >= 10) {
        PutPair(at - 2, static_cast<std::uint32_t>(integer));
    } else if (count > 0) {
        at[-1] = static_cast<char>('0' + integer);
    }
    if (has_point_) {
        *out++ = '.';
        switch (decimals_) {
            case 1:
                *out++ = static_cast<char>('0' + fraction);
                break;
            case 2:
                PutPair(out, fraction);
                out += 2;
                break;
            case 3:
                *out = static_cast<char>('0' + fraction / 100);
                PutPair(out + 1, fraction % 100);
                out += 3;
                break;
            default:
                break;
        }
    }
    for (const char c : suffix_) *out++ = c;
    return out;
}

std::string NumberPattern::Format(double value) const {
    if (!std::isfinite(value)) throw std::invalid_argument("cannot format a non-finite value");
    ShortText text;
    if (const char* end = FormatShort(value, text))
        return std::string(text, static_cast<std::size_t>(end - text));

    char digits[kDigitsSize];
    const char* const end = FixedDigits(std::fabs(value), decimals_, digits);
    const std::string_view all(digits, static_cast<std::size_t>(end - digits));
    const std::size_t point = all.find('.');
    std::string_view integer = all.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : all.substr(point + 1);

    const bool rounded_to_zero = all.find_first_not_of("0.") == std::string_view::npos;
    while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);

    std::string out;
    out.reserve(prefix_.size() + all.size() + suffix_.size() + 2 +
                static_cast<std::size_t>(min_int_digits_));
    out += prefix_;
    if (std::signbit(value) && !rounded_to_zero) out += '-';
    const int padding = min_int_digits_ - static_cast<int>(integer.size());
    if (padding > 0) out.append(static_cast<std::size_t>(padding), '0');
    out += integer;
    if (has_point_) {
        out += '.';
        out += fraction;
    }
    out += suffix_;
    return out;
}

std::string FormatPattern(double value, std::string_view pattern) {
    return NumberPattern(pattern).Format(value);
}

char* WriteShortestText(double value, char* out) {
    // std::to_chars itself for what is rare in output: the non-finite values, and large
    // integers, which it writes with every digit of their exact value.
    if (!std::isfinite(value)) return std::to_chars(out, out + kShortestRoom, value).ptr;
    if (value == 0) {
        if (std::signbit(value)) *out++ = '-';
        *out = '0';
        return out + 1;
    }
    const auto decimal = fmt::detail::dragonbox::to_decimal(value);
    const std::uint64_t significand = decimal.significand;  // without trailing zeros
    const int count = DigitCount(significand);
    const int exponent = decimal.exponent;        // value = significand * 10^exponent
    const int scientific = exponent + count - 1;  // value = d.ddd * 10^scientific
    const int magnitude = scientific < 0 ? -scientific : scientific;
    const int exponent_length = count + (count > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
    const int fixed_length = exponent >= 0     ? count + exponent
                             : scientific >= 0 ? count + 1
                                               : count + 1 - scientific;
    if (fixed_length <= exponent_length && exponent > 0 && std::fabs(value) >= 0x1p53) {
        return std::to_chars(out, out + kShortestRoom, value).ptr;
    }
    if (value < 0) *out++ = '-';
    char digits[24];
    if (fixed_length > exponent_length) {  // d.ddde+XX
        PutDigits(digits, significand, count);
        out[0] = digits[0];
        out[1] = '.';
        std::memcpy(out + 2, digits + 1, 19);
        out += count > 1 ? count + 1 : 1;
        *out++ = 'e';
        *out++ = scientific < 0 ? '-' : '+';
        if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
        PutPair(out, static_cast<std::uint32_t>(magnitude % 100));
        return out + 2;
    }
    if (exponent >= 0) {  // an integer: the digits and their zeros
        PutDigits(out, significand, count);
        out += count;
        for (int i = 0; i < exponent; ++i) *out++ = '0';
        return out;
    }
    if (scientific >= 0) {  // the point among the digits
        PutDigits(digits, significand, count);
        const int before = scientific + 1;
        std::memcpy(out, digits, 20);
        out[before] = '.';
        std::memcpy(out + before + 1, digits + before, 20 - before);
        return out + count + 1;
    }
    // 0.000ddd
    const int zeros = -scientific - 1;
    out[0] = '0';
    out[1] = '.';
    for (int i = 0; i < zeros; ++i) out[2 + i] = '0';
    out += 2 + zeros;
    PutDigits(out, significand, count);
    return out + count;
}

void AppendShortestText(std::string& out, double value) {
    char buffer[kShortestRoom];
    out.append(buffer, WriteShortestText(value, buffer));
}

std::string ShortestText(double value) {
    std::string out;
    AppendShortestText(out, value);
    return out;
}

}  // namespace runtime
