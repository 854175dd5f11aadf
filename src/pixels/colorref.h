#pragma once
// The pixel of every drawing surface and picture: a packed colour 0x00BBGGRR
// in a signed 32-bit integer, red in the low byte, top byte 0; and the one
// way to put it together from channels and take it apart. The arithmetic on
// colours lives above this layer, with the effects.

#include <cstdint>

using ColorRef = std::int32_t;

constexpr ColorRef kWhite = 0x00FFFFFF;
constexpr ColorRef kBlack = 0x00000000;

// red + 256 * green + 65536 * blue, for channels in 0..255.
constexpr ColorRef MakeColorRef(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return static_cast<ColorRef>(red | green << 8 | blue << 16);
}

// The channels by shifts and masks; the top byte never matters.
constexpr std::uint32_t RedOf(ColorRef c) { return static_cast<std::uint32_t>(c) & 0xFFu; }
constexpr std::uint32_t GreenOf(ColorRef c) { return static_cast<std::uint32_t>(c) >> 8 & 0xFFu; }
constexpr std::uint32_t BlueOf(ColorRef c) { return static_cast<std::uint32_t>(c) >> 16 & 0xFFu; }
