// SPDX-License-Identifier: GPL-3.0-or-later
// Text-to-number conversion for the input boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/errors.h"

namespace runtime {

// The blanks a box's text may have around its number; CSV fields keep them, so a writer
// must quote a field with one at either end.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

namespace detail {
// Every text the fast path below does not take: blanks around it, an exponent, many digits.
// The kind of error for a text that fails, or nullopt with `value` set.
std::optional<ErrorKind> TryConvertGeneral(std::string_view text, double& value);
double ConvertGeneral(std::string_view text);
}  // namespace detail

// The exact fast path for short texts: true with the value, or false for a text it does
// not take (which TextToDouble then converts or rejects). Never raises.
inline bool TryShortTextToDouble(std::string_view text, double& value) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = text.data();
    const char* const end = p + text.size();

    // At most 19 digits without an exponent give an integer significand below 10^19 and a
    // power of ten of at most 10^19. When the significand is an exact double (up to 2^53),
    // one IEEE division rounds correctly: several times faster than the general path.
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* const digits_start = p;
    std::uint64_t significand = 0;
    for (; p != end && digit(*p); ++p) significand = significand * 10 + unsigned(*p - '0');
    int fraction_digits = 0;
    const bool point = p != end && *p == '.';
    if (point) {
        const char* const fraction_start = ++p;
        for (; p != end && digit(*p); ++p) significand = significand * 10 + unsigned(*p - '0');
        fraction_digits = static_cast<int>(p - fraction_start);
    }
    // Unsigned arithmetic wraps harmlessly past 19 digits; such texts go the general way.
    const auto digit_count = (p - digits_start) - (point ? 1 : 0);
    if (p == end && digit_count > 0 && digit_count <= 19 &&
        significand <= (std::uint64_t{1} << 53)) {
        static constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                       1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                       1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
        const double magnitude =
            static_cast<double>(significand) / kExactPowersOfTen[fraction_digits];
        value = negative ? -magnitude : magnitude;
        return true;
    }
    return false;
}

// Converts a box's text to the correctly rounded double, with the full stop as decimal point
// whatever the locale. Accepted: optional spaces or tabs around; an optional "+" or "-";
// digits with at most one full stop and at least one digit ("5", "5.", ".5"); optionally
// "e" or "E", an optional sign and digits.
// Raises kTypeMismatch for any other text (the empty text included) and kOverflow for a
// number beyond the finite double range. A number too small for a double gives its rounded
// value (zero or subnormal), not an error.
// Inline, since a design is six of these in a row and most box texts are short.
inline double TextToDouble(std::string_view text) {
    double value;
    return TryShortTextToDouble(text, value) ? value : detail::ConvertGeneral(text);
}

// The same without raising, in the sense of TryShortTextToDouble: true with `value` set, or
// false with the error's kind in `error` (where one is given).
inline bool TryTextToDouble(std::string_view text, double& value, ErrorKind* error = nullptr) {
    if (TryShortTextToDouble(text, value)) return true;
    const std::optional<ErrorKind> kind = detail::TryConvertGeneral(text, value);
    if (kind && error) *error = *kind;
    return !kind;
}

}  // namespace runtime
