#include "runtime/format.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace runtime {

namespace {

struct Pattern {
    std::string_view prefix;
    std::string_view suffix;
    int min_int_digits = 0;
    int decimals = 0;
    bool has_point = false;
};

Pattern ParsePattern(std::string_view text) {
    const std::size_t first = text.find_first_of("#0.");
    const std::size_t last = text.find_last_of("#0.");
    if (first == std::string_view::npos) throw std::invalid_argument("pattern has no digits");

    Pattern p;
    p.prefix = text.substr(0, first);
    p.suffix = text.substr(last + 1);
    for (char c : text.substr(first, last - first + 1)) {
        if (c == '.' && !p.has_point) {
            p.has_point = true;
        } else if (c == '0') {
            ++(p.has_point ? p.decimals : p.min_int_digits);
        } else if (c != '#' || p.has_point) {
            throw std::invalid_argument("unsupported digit pattern");
        }
    }
    return p;
}

// Digits of |value| with `decimals` places, e.g. "12.3"; "0.0" for zero.
std::string FixedDigits(double magnitude, int decimals) {
    // A double is exactly halfway between two neighbours at `decimals` places iff it is an
    // odd multiple of 2^-(decimals+1): the only dyadic fractions of the form odd/(2*10^d).
    // std::to_chars would round such ties to even; the pattern rounds them away from zero.
    const double scaled = std::ldexp(magnitude, decimals + 1);
    const bool halfway =
        scaled < 0x1p53 && scaled == std::floor(scaled) && std::fmod(scaled, 2.0) == 1.0;

    char buffer[400 + 2 * 20];  // 309 integer digits, the point, up to 2 * 20 decimals
    const int places = halfway ? decimals + 1 : decimals;
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, places);
    if (result.ec != std::errc{}) throw std::invalid_argument("too many decimals");
    std::string digits(buffer, result.ptr);
    if (!halfway) return digits;

    // The exact value ends in ...5 at one more place: drop it and round up.
    digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
    std::size_t i = digits.size();
    while (i-- > 0) {
        if (digits[i] == '.') continue;
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return '1' + digits;
}

}  // namespace

std::string FormatPattern(double value, std::string_view pattern_text) {
    if (!std::isfinite(value)) throw std::invalid_argument("cannot format a non-finite value");
    const Pattern pattern = ParsePattern(pattern_text);
    if (pattern.decimals > 20) throw std::invalid_argument("too many decimals");

    const std::string digits = FixedDigits(std::fabs(value), pattern.decimals);
    const std::size_t point = digits.find('.');
    std::string_view integer = std::string_view(digits).substr(0, point);
    const std::string_view fraction = point == std::string::npos
                                          ? std::string_view{}
                                          : std::string_view(digits).substr(point + 1);

    const bool rounded_to_zero = digits.find_first_not_of("0.") == std::string::npos;
    while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);

    std::string out(pattern.prefix);
    if (std::signbit(value) && !rounded_to_zero) out += '-';
    for (int pad = pattern.min_int_digits - static_cast<int>(integer.size()); pad > 0; --pad) {
        out += '0';
    }
    out += integer;
    if (pattern.has_point) {
        out += '.';
        out += fraction;
    }
    out += pattern.suffix;
    return out;
}

}  // namespace runtime
