// SPDX-License-Identifier: GPL-3.0-or-later
// Number-to-text formatting with a digit pattern such as "  ####.0".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

// A pattern of the form
//   literal text, '#'/'0' integer placeholders, optionally '.' and '0' fraction
//   placeholders, literal text.
// The value is rounded from its exact binary value to as many decimals as there are
// fraction placeholders, a value exactly halfway rounding away from zero. The integer part
// takes as many digits as it needs; '#' adds no leading zero and each '0' guarantees one
// digit, so "####.0" shows 0.04 as ".0". The decimal point is always the full stop. A minus
// sign is shown only when the rounded value is not zero.
class NumberPattern {
public:
    // Throws std::invalid_argument for a pattern outside that form or with more than 20
    // decimals: a programming error, not a run-time error.
    explicit NumberPattern(std::string_view pattern);

    // Throws std::invalid_argument for a non-finite value.
    std::string Format(double value) const;

    // The same for the common values (below 2^53, at most three decimals), written into
    // `text` without a string; returns the text's end, or nullptr for a value it leaves to
    // Format.
    using ShortText = char[64];
    char* FormatShort(double value, ShortText& text) const;

private:
    std::string prefix_;
    std::string suffix_;
    int min_int_digits_ = 0;
    int decimals_ = 0;
    bool has_point_ = false;
};

// NumberPattern(pattern).Format(value), for a pattern used once.
std::string FormatPattern(double value, std::string_view pattern);

// The shortest text that reads back as the same double ("0.2", "1e+19", "-0"), for output
// that programs read back; "inf" and "nan" for the non-finite values. The text is
// std::to_chars's (the shorter of the fixed and the exponent forms, fixed on a tie), its
// digits from {fmt}'s Dragonbox, which finds them in a fraction of the time.
std::string ShortestText(double value);
// The same, appended to `out` without a temporary string.
void AppendShortestText(std::string& out, double value);
// The same written at `out`, which must have room for kShortestRoom characters (the text is
// at most 24; the rest is scratch); returns the text's end.
inline constexpr std::size_t kShortestRoom = 48;
char* WriteShortestText(double value, char* out);

}  // namespace runtime
