#pragma once
// The monochrome effect: every colour becomes its grey in all three channels,
//
//   grey = round((red * 0.299 + green * 0.587) + blue * 0.114)
//
// each product and sum a double rounded on its own, red and green added
// first, the sum rounded half to even (GreySum and GreyLevel, effects/grey.h).
// Another grouping changes greys: (1, 57, 103) gives 45.5 -> 46 here but
// 45.49999999999999 -> 45 with green and blue added first. The top byte of a
// colour is ignored.
//
// MonoColor is the colour function, MonoRow the same greys over a row,
// MonoEffect the pair as the point pass takes it; GreyRow gives the greys of
// a row, for the effects built on them. The rows work in whole numbers, 1000
// times the sum, which is exact, and take the double formula for the one
// colour in a thousand whose sum is a tie there. Each row runs the kernel
// chosen at its first call: eight pixels a step where the processor has
// AVX2 (effects/avx2rows.h), otherwise PlainMonoRow and PlainGreyRow
// (effects/plainrows.h), which give the same bytes.

#include "effects/channels.h"
#include "effects/grey.h"
#include "effects/plainrows.h"

#include <cstddef>
#include <cstdint>

// The grey of a colour, clamped, in all three channels.
inline ColorRef MonoColor(ColorRef colour)
{
    const Channels c = ChannelsByMask(colour);
    const auto grey = static_cast<std::int16_t>(ClampChannel(GreyLevel(c.red, c.green, c.blue)));
    return PackColorRef(grey, grey, grey);
}

// out[i] = MonoColor(in[i]) for every i < n; in and out may be the same row.
void MonoRow(const ColorRef *in, ColorRef *out, std::size_t n);

// out[i] = the grey level of in[i]'s channels for every i < n; in and out
// may be the same row.
void GreyRow(const ColorRef *in, ColorRef *out, std::size_t n);

struct MonoEffect {
    ColorRef operator()(ColorRef c) const { return MonoColor(c); }
    void row(const ColorRef *in, ColorRef *out, std::size_t n) const { MonoRow(in, out, n); }
};
