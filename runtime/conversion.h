// Text-to-number conversion for the input boxes.
#pragma once

#include <string_view>

namespace runtime {

// Converts a box's text to the correctly rounded double, with the full stop as decimal point
// whatever the locale. Accepted: optional spaces or tabs around; an optional "+" or "-";
// digits with at most one full stop and at least one digit ("5", "5.", ".5"); optionally
// "e" or "E", an optional sign and digits.
// Raises kTypeMismatch for any other text (the empty text included) and kOverflow for a
// number beyond the finite double range. A number too small for a double gives its rounded
// value (zero or subnormal), not an error.
double TextToDouble(std::string_view text);

}  // namespace runtime
