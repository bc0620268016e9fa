#include "runtime/arithmetic.h"

#include <cfenv>
#include <cmath>

#include "runtime/errors.h"

namespace runtime {

namespace {

double Checked(double result) {
    if (std::isnan(result)) Raise(ErrorKind::kInvalidOperation);
    if (std::isinf(result)) Raise(ErrorKind::kOverflow);
    return result;
}

}  // namespace

double Multiply(double a, double b) { return Checked(a * b); }

double Divide(double a, double b) {
    if (b == 0) Raise(a == 0 ? ErrorKind::kInvalidOperation : ErrorKind::kDivisionByZero);
    return Checked(a / b);
}

double Subtract(double a, double b) { return Checked(a - b); }

bool Equal(double a, int b) { return a == static_cast<double>(b); }
bool Greater(double a, int b) { return a > static_cast<double>(b); }
bool GreaterOrEqual(double a, int b) { return a >= static_cast<double>(b); }

void ClearFloatingPointStatus() { std::feclearexcept(FE_ALL_EXCEPT); }

void CheckFloatingPointFault() {
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (raised & FE_INVALID) Raise(ErrorKind::kInvalidOperation);
    if (raised & FE_DIVBYZERO) Raise(ErrorKind::kDivisionByZero);
    if (raised & FE_OVERFLOW) Raise(ErrorKind::kOverflow);
}

}  // namespace runtime
