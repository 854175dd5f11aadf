#pragma once
// The sepia effect: a brown tone of the colour's rounded grey g (the grey of
// the monochrome effect, effects/mono.h),
//
//   red = clamp(round(g * 1.1)), green = clamp(round(g * 0.9)),
//   blue = clamp(round(g * 0.7))
//
// each product a double rounded half to even, each channel clamped to
// 0..255 (SepiaOfGrey, effects/sepiatones.h). The factors multiply the
// whole-number grey, not the unrounded sum, so the tone depends on the grey
// alone. The top byte of a colour is ignored.
//
// SepiaColor is the colour function, SepiaRow the same arithmetic over a
// row (the kernel chosen at its first call: eight pixels a step where the
// processor has AVX2, otherwise PlainSepiaRow, with the same bytes),
// SepiaEffect the pair as the point pass takes it.

#include "effects/grey.h"
#include "effects/plainrows.h"
#include "effects/sepiatones.h"

#include <cstddef>
#include <cstdint>

inline ColorRef SepiaColor(ColorRef colour)
{
    const Channels c = ChannelsByMask(colour);
    return SepiaOfGrey(GreyLevel(c.red, c.green, c.blue));
}

// out[i] = SepiaColor(in[i]) for every i < n; in and out may be the same row.
void SepiaRow(const ColorRef *in, ColorRef *out, std::size_t n);

struct SepiaEffect {
    ColorRef operator()(ColorRef c) const { return SepiaColor(c); }
    void row(const ColorRef *in, ColorRef *out, std::size_t n) const { SepiaRow(in, out, n); }
};
