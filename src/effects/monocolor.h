#pragma once
// Unit modAPI: the monochrome effect.
#include "effects/greylevel.h"

// The grey of a colour in all three channels; the top byte is ignored.
inline ColorRef MonoColor(ColorRef colour)
{
    const Channels c = ChannelsByMask(colour);
    const std::int32_t grey = ClampChannel(GreyLevel(c.red, c.green, c.blue));
    return PackColorRef(static_cast<std::int16_t>(grey), static_cast<std::int16_t>(grey),
                        static_cast<std::int16_t>(grey));
}
