// SPDX-License-Identifier: GPL-3.0-or-later
// Checked arithmetic and numeric comparison. A checked operation never yields infinity or
// NaN: it raises the matching run-time error instead. Inline, since the model is a handful
// of these in a row.
#pragma once

#include <cmath>
#include <optional>

#include "runtime/errors.h"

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

// The checked operations as a type, for code written once for both ways of failing. Raising
// raises the run-time error at the failing operation, as the model is specified to.
struct Raising {
    static double Multiply(double a, double b) { return runtime::Multiply(a, b); }
    static double Divide(double a, double b) { return runtime::Divide(a, b); }
    static double Subtract(double a, double b) { return runtime::Subtract(a, b); }
    static double CheckFloatingPointFault(double result, double divisor) {
        return runtime::CheckFloatingPointFault(result, divisor);
    }
    static constexpr bool failed() { return false; }
    static constexpr ErrorKind fault() { return ErrorKind::kInvalidOperation; }
};

// FaultRecorder keeps the first fault, with the same kind Raising would raise, and goes on
// (what it computes after a fault means nothing): for callers that report errors as values,
// such as a batch of a million rows that may all fail, where an exception a row would cost
// ten times the row.
class FaultRecorder {
public:
    double Multiply(double a, double b) { return Checked(a * b); }
    double Divide(double a, double b) {
        if (b == 0) [[unlikely]] {
            Record(a == 0 ? ErrorKind::kInvalidOperation : ErrorKind::kDivisionByZero);
            return 0;
        }
        return Checked(a / b);
    }
    double Subtract(double a, double b) { return Checked(a - b); }
    double CheckFloatingPointFault(double result, double divisor) {
        if (!std::isfinite(result)) [[unlikely]] {
            Record(std::isinf(result) && divisor == 0 ? ErrorKind::kDivisionByZero
                                                      : NonFinite(result));
        }
        return result;
    }
    bool failed() const { return failed_; }
    // The first fault; meaningful when failed().
    ErrorKind fault() const { return fault_; }

private:
    static ErrorKind NonFinite(double result) {
        return std::isnan(result) ? ErrorKind::kInvalidOperation : ErrorKind::kOverflow;
    }
    double Checked(double result) {
        if (!std::isfinite(result)) [[unlikely]]
            Record(NonFinite(result));
        return result;
    }
    void Record(ErrorKind kind) {
        if (!failed_) fault_ = kind;
        failed_ = true;
    }
    // Two plain members, not an optional: checked after every step, they stay in registers.
    bool failed_ = false;
    ErrorKind fault_ = ErrorKind::kInvalidOperation;
};

}  // namespace runtime
