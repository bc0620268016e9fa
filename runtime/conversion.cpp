#include "runtime/conversion.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "runtime/errors.h"

namespace runtime {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a text is a number of the accepted form, and its magnitude: its digits from the
// first non-zero one, times 10^scale.
struct Scan {
    bool ok = false;
    bool negative = false;
    std::int64_t significant_digits = 0;  // saturated
    std::int64_t scale = 0;               // exponent minus the fraction digits, saturated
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

// The general case: the scan checks the grammar, the standard library gives the correctly
// rounded value.
double ConvertScanned(std::string_view s) {
    const Scan scan = ScanNumber(s);
    if (!scan.ok) Raise(ErrorKind::kTypeMismatch);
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

}  // namespace

namespace detail {

double ConvertGeneral(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return ConvertScanned(text);
}

}  // namespace detail

}  // namespace runtime
