// SPDX-License-Identifier: GPL-3.0-or-later
// Bisection over the doubles themselves: where a property of the model changes between two
// values of an input, the last double on the side where it holds, whatever the scale.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace calc {

// Doubles in order as integers: neighbours differ by one, both zeros are 0.
inline std::int64_t OrderedKey(double x) {
    const auto bits = std::bit_cast<std::int64_t>(x);
    return bits >= 0 ? bits : -(bits & std::numeric_limits<std::int64_t>::max());
}
inline double FromOrderedKey(std::int64_t key) {
    return key >= 0 ? std::bit_cast<double>(key)
                    : std::bit_cast<double>(-key | std::numeric_limits<std::int64_t>::min());
}
inline const std::int64_t kLargestOrderedKey = OrderedKey(std::numeric_limits<double>::max());

// `holds(inside)` is true and `holds(outside)` false: the double between them, on the
// inside, whose neighbour towards `outside` does not hold.
template <typename Holds>
double EdgeBetween(double inside, double outside, Holds&& holds) {
    std::int64_t good = OrderedKey(inside);
    std::int64_t bad = OrderedKey(outside);
    // In unsigned arithmetic: keys of opposite signs lie further apart than an int64 holds.
    const auto apart = [](std::int64_t a, std::int64_t b) {
        return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                     : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
    };
    while (apart(good, bad) > 1) {
        const std::uint64_t half = apart(good, bad) / 2;
        const std::int64_t middle =
            static_cast<std::int64_t>(good > bad ? static_cast<std::uint64_t>(bad) + half
                                                 : static_cast<std::uint64_t>(bad) - half);
        (holds(FromOrderedKey(middle)) ? good : bad) = middle;
    }
    return FromOrderedKey(good);
}

}  // namespace calc
