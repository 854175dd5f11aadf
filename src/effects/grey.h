#pragma once
// The grey of a colour, which the monochrome and sepia effects share:
//
//   grey = round((red * 0.299 + green * 0.587) + blue * 0.114)
//
// each product and sum a double rounded on its own, red and green added
// first, the sum rounded half to even (effects/mono.h tells why the grouping
// matters). GreySum is the formula's one home; every grey of the program,
// in a colour function or a row kernel, is GreyLevel of it or the same
// number reached in whole numbers.

#include "effects/channels.h"

#include <cstdint>

// The grey's weighted sum before rounding.
inline double GreySum(std::int32_t red, std::int32_t green, std::int32_t blue)
{
    return (static_cast<double>(red) * 0.299 + static_cast<double>(green) * 0.587)
        + static_cast<double>(blue) * 0.114;
}

// The grey of three channels.
inline std::int32_t GreyLevel(std::int32_t red, std::int32_t green, std::int32_t blue)
{
    return RoundToInt32(GreySum(red, green, blue));
}

// The grey of a colour whose sum is a tie in whole numbers (1000 times the
// sum ends in 500): only the double formula knows which way its own rounding
// took the sum, so the row kernels, plain and AVX2, ask it here. The top
// byte is ignored.
inline std::uint32_t GreyOfTie(ColorRef colour)
{
    const Channels c = ChannelsByShift(colour);
    return std::uint32_t(GreyLevel(c.red, c.green, c.blue));
}
