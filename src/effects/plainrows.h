#pragma once
// The point effects' row kernels in plain C++, on any processor: the greys
// of a row and the monochrome, sepia and brightness rows, each giving for
// every colour and every n what its colour function gives (effects/mono.h,
// sepia.h, bright.h), in place or not, writing nothing past out[n - 1]. The
// rows MonoRow, GreyRow, SepiaRow and BrightRow take them where the
// processor has no AVX2; the AVX2 kernels (effects/avx2rows.h) take them
// for the last few pixels of a row.

#include "pixels/colorref.h"

#include <cstddef>
#include <cstdint>

// out[i] = the grey level of in[i]'s channels.
void PlainGreyRow(const ColorRef *in, ColorRef *out, std::size_t n);

// out[i] = the grey of in[i] in all three channels.
void PlainMonoRow(const ColorRef *in, ColorRef *out, std::size_t n);

// out[i] = the sepia tone of in[i]'s grey.
void PlainSepiaRow(const ColorRef *in, ColorRef *out, std::size_t n);

// out[i] = in[i] with every channel moved by the flag's step, clamped.
void PlainBrightRow(const ColorRef *in, ColorRef *out, std::size_t n, std::int16_t flag);
