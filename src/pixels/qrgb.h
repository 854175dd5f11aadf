#pragma once
// The one conversion between the pixel of the drawing surfaces, ColorRef
// 0x00BBGGRR, and Qt's 32-bit pixel, QRgb 0xAARRGGBB (an unsigned 32-bit
// integer, written here as std::uint32_t so that the ground needs no Qt):
// red and blue change places, green stays. Towards Qt the colour is opaque (alpha 0xFF) and the
// ColorRef's top byte is ignored; back from Qt the alpha is dropped and the
// top byte is 0, so a colour with alpha is taken as it is, over no ground.
// In and out of the row functions may be the same memory.
//
// Both ways are the same move: the four bytes in reverse order, shifted
// down by one byte. Compilers turn the reversal into one byte-swap
// instruction, quicker than masking and shifting each channel.

#include "pixels/colorref.h"

#include <cstddef>
#include <cstdint>

// 0xAABBCCDD -> 0xDDCCBBAA.
constexpr std::uint32_t ReversedBytes(std::uint32_t v)
{
    return v << 24 | (v & 0xFF00u) << 8 | (v >> 8 & 0xFF00u) | v >> 24;
}

inline std::uint32_t ToQRgb(ColorRef c)
{
    return 0xFF000000u | ReversedBytes(static_cast<std::uint32_t>(c)) >> 8;
}

inline ColorRef FromQRgb(std::uint32_t p)
{
    return static_cast<ColorRef>(ReversedBytes(p) >> 8);
}

inline void ToQRgbRow(const ColorRef *in, std::uint32_t *out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = ToQRgb(in[i]);
}

inline void FromQRgbRow(const std::uint32_t *in, ColorRef *out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = FromQRgb(in[i]);
}
