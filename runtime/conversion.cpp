// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/conversion.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <cstdint>
#include <system_error>

#include "runtime/errors.h"

namespace runtime {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a text is a number of the accepted form: an optional sign, digits with at most
// one full stop and at least one digit, optionally an exponent with an optional sign.
bool IsNumber(std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    if (p != end && (*p == '+' || *p == '-')) ++p;
    bool any_digit = false;
    for (; p != end && IsDigit(*p); ++p) any_digit = true;
    if (p != end && *p == '.') {
        for (++p; p != end && IsDigit(*p); ++p) any_digit = true;
    }
    if (!any_digit) return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-')) ++p;
        if (p == end || !IsDigit(*p)) return false;
        while (p != end && IsDigit(*p)) ++p;
    }
    return p == end;
}

// The general case: the grammar is checked here, fast_float gives the correctly rounded
// value (measured 10-20 % faster than libstdc++'s from_chars on box texts).
std::optional<ErrorKind> ConvertScanned(std::string_view s, double& value) {
    if (!IsNumber(s)) return ErrorKind::kTypeMismatch;
    // Like from_chars, it takes a leading "-" but not "+".
    const char* first = s.data() + (s.front() == '+' ? 1 : 0);
    const char* last = s.data() + s.size();
    const auto [end, ec] = fast_float::from_chars(first, last, value);
    if (ec != std::errc{} || end != last) return ErrorKind::kTypeMismatch;
    // Beyond the double range it gives an infinity (the grammar admits no "inf"); below it,
    // zero or a subnormal, which stand.
    if (std::isinf(value)) return ErrorKind::kOverflow;
    return std::nullopt;
}

}  // namespace

namespace detail {

std::optional<ErrorKind> TryConvertGeneral(std::string_view text, double& value) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return ConvertScanned(text, value);
}

double ConvertGeneral(std::string_view text) {
    double value = 0;
    if (const auto kind = TryConvertGeneral(text, value)) Raise(*kind);
    return value;
}

}  // namespace detail

}  // namespace runtime
