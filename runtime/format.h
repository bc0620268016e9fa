// Number-to-text formatting with a digit pattern such as "  ####.0".
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// Formats a finite value with a pattern of the form
//   literal text, '#'/'0' integer placeholders, optionally '.' and '0' fraction
//   placeholders, literal text.
// The value is rounded from its exact binary value to as many decimals as there are
// fraction placeholders, a value exactly halfway rounding away from zero. The integer part
// takes as many digits as it needs; '#' adds no leading zero and each '0' guarantees one
// digit, so "####.0" shows 0.04 as ".0". The decimal point is always the full stop. A minus
// sign is shown only when the rounded value is not zero.
// Throws std::invalid_argument for a pattern outside that form or a non-finite value:
// both are programming errors, not run-time errors.
std::string FormatPattern(double value, std::string_view pattern);

}  // namespace runtime
