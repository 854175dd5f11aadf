#pragma once
// Unit modAPI1: the brightness effects.
#include "effects/channels.h"

// Brighten flag values of BrightColor.
constexpr std::int16_t kBrighten = -1;
constexpr std::int16_t kDarken = 0;
constexpr std::int32_t kBrightnessStep = 10;

// Every channel up by 10 for flag -1, down by 10 for flag 0, unchanged for any
// other flag; then clamped, so what the clamp cuts off is lost.
inline ColorRef BrightColor(ColorRef colour, std::int16_t flag)
{
    Channels c = ChannelsByMask(colour);
    const std::int32_t delta = flag == kBrighten ? kBrightnessStep
        : flag == kDarken                        ? -kBrightnessStep
                                                 : 0;
    c.red = ClampChannel(c.red + delta);
    c.green = ClampChannel(c.green + delta);
    c.blue = ClampChannel(c.blue + delta);
    return PackColorRef(static_cast<std::int16_t>(c.red), static_cast<std::int16_t>(c.green),
                        static_cast<std::int16_t>(c.blue));
}
