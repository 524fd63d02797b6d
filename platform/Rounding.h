#pragma once
// Rounding as the suite's numbers expect it: to the nearest integer, halves to the even neighbour
// (banker's rounding), and rounding to a multiple of a power of ten. No Qt: numerics use it too.

#include <cmath>
#include <cstdint>

// Nearest integer, halves to even: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
inline double RoundHalfEven(double x)
{
    const double r = std::round(x); // halves away from zero
    if (std::fabs(r - x) == 0.5)
        return 2.0 * std::round(x / 2.0);
    return r;
}

// RoundHalfEven as an integer; the caller keeps x within the range of int64.
inline std::int64_t RoundToInt64(double x) { return static_cast<std::int64_t>(RoundHalfEven(x)); }

// x rounded to a multiple of 10^digit (digit -2: hundredths, 2: hundreds), halves to even. The
// decision is taken on the exact decimal value of x: 2.675 (stored as 2.67499999...) at -2 gives
// 2.67, the exact tie 0.125 gives 0.12. Non-finite values are returned unchanged.
double RoundToPowerOfTen(double x, int digit);
