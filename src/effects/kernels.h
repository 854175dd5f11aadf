#pragma once
// Row kernels of the effects: the same arithmetic as MonoColor, SepiaColor,
// BrightColor and the shake blend, laid out for a whole scanline so the
// compiler can keep it in vector registers. in and out may be the same row.
// Each gives, pixel for pixel, exactly what its colour function gives.

#include "effects/channels.h"

#include <cstddef>
#include <cstdint>

void MonoRow(const ColorRef *in, ColorRef *out, std::size_t n);
void SepiaRow(const ColorRef *in, ColorRef *out, std::size_t n);
void BrightRow(const ColorRef *in, ColorRef *out, std::size_t n, std::int16_t flag);

// out[x] = blend of own[x] with sample[clamp(x + dx, 0, n - 1)], per channel
// RoundToInt16((2 * own + sample) / 3.0), which for whole dividends always
// equals (2 * own + sample + 1) div 3.
void ShakeRow(const ColorRef *own, const ColorRef *sample, ColorRef *out, std::int32_t n, std::int64_t dx);
