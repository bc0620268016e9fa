// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/arithmetic.h"

#include "runtime/errors.h"

namespace runtime {

namespace detail {

// Whatever is not NaN counts as an overflow, so pass only non-finite results.
void RaiseNonFinite(double result) {
    Raise(std::isnan(result) ? ErrorKind::kInvalidOperation : ErrorKind::kOverflow);
}

void RaiseZeroDivisor(double dividend) {
    Raise(dividend == 0 ? ErrorKind::kInvalidOperation : ErrorKind::kDivisionByZero);
}

// Raise throws, so the second line sees only the rest: 1 + 0 / 0 is NaN, an invalid operation.
void RaisePlainFault(double result, double divisor) {
    if (std::isinf(result) && divisor == 0) Raise(ErrorKind::kDivisionByZero);
    RaiseNonFinite(result);
}

}  // namespace detail

}  // namespace runtime
