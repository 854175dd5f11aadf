#pragma once
// The shake blend, the vibration effect: every pixel blended with the pixel
// a distance away in a keypad direction, two parts own colour to one part
// sample, per channel
//
//   channel = RoundToInt16((2 * own + sample) / 3.0)
//
// For whole channels this always equals (2 * own + sample + 1) div 3: a
// third of a whole number is never a tie, so rounding to nearest is taking
// the third of the number one larger, rounded down.
//
// ShakeColor is the blend of two colours, ShakeRow the blend of a row in
// whole numbers; the pass over a whole surface, ShakeBlit, is with the other
// passes (picture/passes.h).

#include "effects/channels.h"

#include <cstdint>

// The blend of own with sample, colours whose top byte is 0.
inline ColorRef ShakeColor(ColorRef own, ColorRef sample)
{
    const Channels o = ChannelsByDivision(own);
    const Channels s = ChannelsByDivision(sample);
    const auto blendChannel = [](std::int32_t a, std::int32_t b) { return RoundToInt16(double(2 * a + b) / 3.0); };
    return PackColorRef(blendChannel(o.red, s.red), blendChannel(o.green, s.green), blendChannel(o.blue, s.blue));
}

// out[x] = ShakeColor(own[x], sample[clamp(x + dx, 0, n - 1)]) for x < n.
void ShakeRow(const ColorRef *own, const ColorRef *sample, ColorRef *out, std::int32_t n, std::int64_t dx);
