#pragma once
// The point effects as objects for the point pass: each is its colour
// function, called per pixel, and a row kernel that gives the same bytes for
// a whole scanline at once.

#include "effects/brightcolor.h"
#include "effects/kernels.h"
#include "effects/monocolor.h"
#include "effects/sepiacolor.h"

struct MonoEffect {
    ColorRef operator()(ColorRef c) const { return MonoColor(c); }
    void row(const ColorRef *in, ColorRef *out, std::size_t n) const { MonoRow(in, out, n); }
};

struct SepiaEffect {
    ColorRef operator()(ColorRef c) const { return SepiaColor(c); }
    void row(const ColorRef *in, ColorRef *out, std::size_t n) const { SepiaRow(in, out, n); }
};

struct BrightEffect {
    std::int16_t flag; // kBrighten or kDarken
    ColorRef operator()(ColorRef c) const { return BrightColor(c, flag); }
    void row(const ColorRef *in, ColorRef *out, std::size_t n) const { BrightRow(in, out, n, flag); }
};
