#include "runtime/conversion.h"

#include <charconv>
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

// A number of the accepted form, as significand * 10^scale.
struct Scan {
    bool ok = false;
    bool negative = false;
    // Digits from the first non-zero one (saturated), and the first 19 of them as an integer.
    std::int64_t significant_digits = 0;
    std::uint64_t significand = 0;
    // Exponent minus the number of fraction digits (saturated).
    std::int64_t scale = 0;
};

Scan ScanNumber(std::string_view s) {
    // Far beyond any double's exponent, and far from overflowing the arithmetic below.
    constexpr std::int64_t kSaturate = 1'000'000'000;
    Scan scan;
    const char* p = s.data();
    const char* const end = p + s.size();
    if (p != end && (*p == '+' || *p == '-')) scan.negative = *p++ == '-';

    bool any_digit = false;
    const auto digit = [&scan](char c) {
        if (scan.significant_digits == 0 && c == '0') return;  // a leading zero
        if (scan.significant_digits < 19) {
            scan.significand = scan.significand * 10 + static_cast<unsigned>(c - '0');
        }
        if (scan.significant_digits < kSaturate) ++scan.significant_digits;
    };
    for (; p != end && IsDigit(*p); ++p) {
        any_digit = true;
        digit(*p);
    }
    std::int64_t fraction_digits = 0;
    if (p != end && *p == '.') {
        for (++p; p != end && IsDigit(*p); ++p) {
            any_digit = true;
            digit(*p);
            if (fraction_digits < kSaturate) ++fraction_digits;
        }
    }
    if (!any_digit) return scan;

    std::int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exponent_negative = false;
        if (p != end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
        if (p == end || !IsDigit(*p)) return scan;
        for (; p != end && IsDigit(*p); ++p) {
            if (exponent < kSaturate) exponent = exponent * 10 + (*p - '0');
        }
        if (exponent_negative) exponent = -exponent;
    }
    if (p != end) return scan;

    scan.ok = true;
    scan.scale = exponent - fraction_digits;
    return scan;
}

}  // namespace

double TextToDouble(std::string_view text) {
    const std::string_view s = Trimmed(text);
    const Scan scan = ScanNumber(s);
    if (!scan.ok) Raise(ErrorKind::kTypeMismatch);
    if (scan.significant_digits == 0) return scan.negative ? -0.0 : 0.0;

    // Most texts are short: a significand of at most 53 bits and a power of ten up to 1e22
    // are both exact doubles, so one IEEE multiplication or division rounds correctly.
    constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (scan.significant_digits <= 19 && scan.significand <= (std::uint64_t{1} << 53) &&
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
        // Too large or too small for a double: the leading digit's power of ten tells which.
        if (scan.significant_digits - 1 + scan.scale > 0) Raise(ErrorKind::kOverflow);
        return scan.negative ? -0.0 : 0.0;
    }
    if (ec != std::errc{} || end != last) Raise(ErrorKind::kTypeMismatch);
    return value;
}

}  // namespace runtime
