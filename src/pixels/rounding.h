#pragma once
// Rounding of doubles to whole numbers, the one rule of the whole program:
// to nearest, ties to even (28.5 -> 28, 29.5 -> 30), with plain double
// additions so that loops over pixels vectorise.

#include <cstdint>

// Rounds to the nearest whole double, ties to even, for |x| < 2^51, with plain
// double additions: adding 1.5 * 2^52 pushes the fraction out of the mantissa
// under the default rounding mode. No library call, and it vectorises.
inline double RoundHalfEven(double x)
{
    constexpr double kShift = 6755399441055744.0; // 1.5 * 2^52
    return (x + kShift) - kShift;
}

// Nearest 32-bit integer, ties to even, for x that rounds into the range;
// nothing is checked. The row kernels round sums that lie in 0..255, where
// RoundToInt32's checks never act, and without them the loops vectorise.
inline std::int32_t RoundToInt32InRange(double x)
{
    return static_cast<std::int32_t>(RoundHalfEven(x));
}

// Nearest 32-bit integer, ties to even. Outside the range it saturates and NaN
// gives 0; no value the effects convert comes near either end.
inline std::int32_t RoundToInt32(double x)
{
    if (!(x > -2147483648.5))
        return x != x ? 0 : INT32_MIN;
    if (!(x < 2147483647.5))
        return INT32_MAX;
    return RoundToInt32InRange(x);
}

// Nearest 16-bit integer, ties to even; saturates outside the range.
inline std::int16_t RoundToInt16(double x)
{
    if (!(x > -32768.5))
        return x != x ? 0 : INT16_MIN;
    if (!(x < 32767.5))
        return INT16_MAX;
    return static_cast<std::int16_t>(RoundHalfEven(x));
}
