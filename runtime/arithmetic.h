// Checked arithmetic and numeric comparison. A checked operation never yields infinity or
// NaN: it raises the matching run-time error instead.
#pragma once

namespace runtime {

double Multiply(double a, double b);
double Divide(double a, double b);
double Subtract(double a, double b);

bool Equal(double a, int b);
bool Greater(double a, int b);
bool GreaterOrEqual(double a, int b);

// Plain (unchecked) arithmetic is bracketed by these two: clear the IEEE status flags,
// compute, then raise the error for any invalid-operation, division-by-zero or overflow
// flag the computation left.
void ClearFloatingPointStatus();
void CheckFloatingPointFault();

// Pins a value so the optimiser cannot move the arithmetic that produces or consumes it
// across ClearFloatingPointStatus() or CheckFloatingPointFault().
inline double Pinned(double x) {
    asm volatile("" : "+m"(x) : : "memory");
    return x;
}

}  // namespace runtime
