// SPDX-License-Identifier: GPL-3.0-or-later
// Checked arithmetic and numeric comparison. A checked operation never yields infinity or
// NaN: it raises the matching run-time error instead. Inline, since the model is a handful
// of these in a row.
#pragma once

#include <cmath>

namespace runtime {

namespace detail {
// Raises kInvalidOperation for NaN, kOverflow for an infinity.
[[noreturn]] void RaiseNonFinite(double result);
// Raises kInvalidOperation for 0 / 0, kDivisionByZero otherwise.
[[noreturn]] void RaiseZeroDivisor(double dividend);
// Raises kDivisionByZero for an infinity after a zero divisor, else as RaiseNonFinite.
[[noreturn]] void RaisePlainFault(double result, double divisor);

inline double Checked(double result) {
    if (!std::isfinite(result)) [[unlikely]]
        RaiseNonFinite(result);
    return result;
}
}  // namespace detail

inline double Multiply(double a, double b) { return detail::Checked(a * b); }

inline double Divide(double a, double b) {
    if (b == 0) [[unlikely]]
        detail::RaiseZeroDivisor(a);
    return detail::Checked(a / b);
}

inline double Subtract(double a, double b) { return detail::Checked(a - b); }

inline bool Equal(double a, int b) { return a == static_cast<double>(b); }
inline bool Greater(double a, int b) { return a > static_cast<double>(b); }
inline bool GreaterOrEqual(double a, int b) { return a >= static_cast<double>(b); }

// The floating-point fault check for plain (unchecked) arithmetic of the form
// x + y / divisor on finite operands, whose result shows any fault the IEEE status flags
// would have: NaN after an invalid operation (0 / 0), an infinity after a division by zero
// or an overflow. Raises that fault; returns the result when there was none. Reading the
// result rather than the status register keeps the check free on the common path, where
// the register read would stall the pipeline.
inline double CheckFloatingPointFault(double result, double divisor) {
    if (!std::isfinite(result)) [[unlikely]]
        detail::RaisePlainFault(result, divisor);
    return result;
}

}  // namespace runtime
