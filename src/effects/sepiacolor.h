#pragma once
// Unit Art11: the sepia effect.
#include "effects/greylevel.h"

// A brown tone of the rounded grey g: round(g * 1.1), round(g * 0.9),
// round(g * 0.7), each clamped. The factors multiply the whole-number grey,
// not the unrounded sum, so the result depends on the grey alone.
inline ColorRef SepiaColor(ColorRef colour)
{
    const Channels c = ChannelsByMask(colour);
    const double x = static_cast<double>(GreyLevel(c.red, c.green, c.blue));
    const std::int32_t red = ClampChannel(RoundToInt32(x * 1.1));
    const std::int32_t green = ClampChannel(RoundToInt32(x * 0.9));
    const std::int32_t blue = ClampChannel(RoundToInt32(x * 0.7));
    return PackColorRef(static_cast<std::int16_t>(red), static_cast<std::int16_t>(green),
                        static_cast<std::int16_t>(blue));
}
