#pragma once
// The brightness effects: every channel up by 10 (flag kBrighten, -1) or
// down by 10 (flag kDarken, 0), then clamped to 0..255, so what the clamp
// cuts off is lost; any other flag leaves the channels as they are
// (BrightnessDelta, effects/brightness.h). The top byte of a colour is
// ignored.
//
// BrightColor is the colour function, BrightRow the same colours over a
// row, by saturating byte arithmetic on the three channels at once (the
// kernel chosen at its first call: eight pixels a step where the processor
// has AVX2, otherwise PlainBrightRow, with the same bytes), BrightEffect the
// pair as the point pass takes it.

#include "effects/brightness.h"
#include "effects/channels.h"
#include "effects/plainrows.h"

#include <cstddef>
#include <cstdint>

// The channels, each plus delta and clamped, packed.
inline ColorRef AddToChannels(const Channels &c, std::int32_t delta)
{
    return PackColorRef(static_cast<std::int16_t>(ClampChannel(c.red + delta)),
                        static_cast<std::int16_t>(ClampChannel(c.green + delta)),
                        static_cast<std::int16_t>(ClampChannel(c.blue + delta)));
}

inline ColorRef BrightColor(ColorRef colour, std::int16_t flag)
{
    return AddToChannels(ChannelsByMask(colour), BrightnessDelta(flag));
}

// out[i] = BrightColor(in[i], flag) for every i < n; in and out may be the
// same row.
void BrightRow(const ColorRef *in, ColorRef *out, std::size_t n, std::int16_t flag);

struct BrightEffect {
    std::int16_t flag; // kBrighten or kDarken
    ColorRef operator()(ColorRef c) const { return BrightColor(c, flag); }
    void row(const ColorRef *in, ColorRef *out, std::size_t n) const { BrightRow(in, out, n, flag); }
};
