#include "runtime/conversion.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "runtime/errors.h"

namespace runtime {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// What the grammar check learns on the way, enough to tell overflow from underflow when
// the number does not fit a double.
struct Scan {
    bool ok = false;
    bool negative = false;
    // Decimal exponent of the leading non-zero digit, saturated; meaningless if all digits
    // are zero.
    std::int64_t magnitude = 0;
    // All the digits as one integer, and the power of ten that scales it, while they fit.
    std::uint64_t significand = 0;
    std::int64_t scale = 0;
    bool significand_exact = true;
};

// Appends one digit to the scan's significand, or notes that it no longer fits.
void AddDigit(Scan& scan, char digit, std::size_t& significant_digits) {
    if (scan.significand == 0 && digit == '0') return;
    if (++significant_digits > 19) {
        scan.significand_exact = false;
        return;
    }
    scan.significand = scan.significand * 10 + static_cast<unsigned>(digit - '0');
}

Scan ScanNumber(std::string_view s) {
    constexpr std::int64_t kSaturate = 1'000'000'000;
    Scan scan;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) scan.negative = s[i++] == '-';

    std::int64_t int_digits = 0;  // integer digits from the first non-zero one
    std::int64_t leading_fraction_zeros = 0;
    bool seen_nonzero = false;
    std::size_t digits = 0;
    std::size_t significant_digits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
        seen_nonzero = seen_nonzero || s[i] != '0';
        if (seen_nonzero && int_digits < kSaturate) ++int_digits;
        AddDigit(scan, s[i], significant_digits);
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
            if (!seen_nonzero && s[i] == '0' && leading_fraction_zeros < kSaturate) {
                ++leading_fraction_zeros;
            }
            seen_nonzero = seen_nonzero || s[i] != '0';
            AddDigit(scan, s[i], significant_digits);
            if (scan.significand_exact) --scan.scale;
        }
    }
    if (digits == 0) return scan;

    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent_negative = s[i++] == '-';
        const std::size_t first = i;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            if (exponent < kSaturate) exponent = exponent * 10 + (s[i] - '0');
        }
        if (i == first) return scan;
        if (exponent_negative) exponent = -exponent;
    }
    if (i != s.size()) return scan;

    scan.ok = true;
    scan.scale += exponent;
    scan.magnitude =
        int_digits > 0 ? int_digits - 1 + exponent : exponent - leading_fraction_zeros - 1;
    return scan;
}

}  // namespace

double TextToDouble(std::string_view text) {
    const std::string_view s = Trimmed(text);
    const Scan scan = ScanNumber(s);
    if (!scan.ok) Raise(ErrorKind::kTypeMismatch);

    // Most texts are short: a significand of at most 53 bits and a power of ten up to 1e22
    // are both exact doubles, so one IEEE multiplication or division rounds correctly.
    constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (scan.significand_exact && scan.significand <= (std::uint64_t{1} << 53) &&
        scan.scale >= -22 && scan.scale <= 22) {
        const auto significand = static_cast<double>(scan.significand);
        const double value = scan.scale < 0 ? significand / kExactPowersOfTen[-scan.scale]
                                            : significand * kExactPowersOfTen[scan.scale];
        return scan.negative ? -value : value;
    }

    // from_chars takes a leading "-" but not "+".
    const char* first = s.data() + (s.front() == '+' ? 1 : 0);
    const char* last = s.data() + s.size();
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (scan.magnitude > 0) Raise(ErrorKind::kOverflow);
        return scan.negative ? -0.0 : 0.0;
    }
    if (ec != std::errc{} || end != last) Raise(ErrorKind::kTypeMismatch);
    return value;
}

}  // namespace runtime
