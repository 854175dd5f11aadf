#pragma once
// The arithmetic that every effect shares, on the packed colour of the
// drawing surfaces.
//
// A ColorRef is 0x00BBGGRR in a signed 32-bit integer: red in the low byte,
// top byte 0. Fractional work is IEEE double, one rounding per operation, in
// the order each effect states; every double-to-integer conversion rounds to
// nearest with ties to even (28.5 -> 28, 29.5 -> 30).

#include "pixels/colorref.h"
#include "pixels/rounding.h"

#include <cstdint>

struct Channels {
    std::int32_t red;
    std::int32_t green;
    std::int32_t blue;
    friend bool operator==(const Channels &, const Channels &) = default;
};

// Red by mask, green and blue as exact double quotients of the masked bytes;
// the top byte never matters.
inline Channels ChannelsByMask(ColorRef c)
{
    const std::int32_t red = c & 0xFF;
    const std::int32_t green = RoundToInt32(static_cast<double>(c & 0xFF00) / 256.0);
    const std::int32_t blue = RoundToInt32(static_cast<double>(c & 0xFF0000) / 65536.0);
    return {red, green, blue};
}

// Channels by whole-number division, for colours whose top byte is 0.
inline Channels ChannelsByDivision(ColorRef c)
{
    return {c % 256, (c / 256) % 256, c / 65536};
}

// Channels by shifts and masks (RedOf, GreenOf, BlueOf), as the row kernels
// take a colour apart: the same as ChannelsByMask for every colour, whatever
// its top byte.
inline Channels ChannelsByShift(ColorRef c)
{
    return {static_cast<std::int32_t>(RedOf(c)), static_cast<std::int32_t>(GreenOf(c)),
            static_cast<std::int32_t>(BlueOf(c))};
}

// 255 or more gives 255, otherwise 0 or less gives 0: the one clamp of every
// effect, in its colour function and its row kernel alike.
inline std::int32_t ClampChannel(std::int32_t v)
{
    if (v >= 255)
        return 255;
    if (v <= 0)
        return 0;
    return v;
}

// red + 256 * green + 65536 * blue (MakeColorRef); callers pass channels in
// 0..255.
inline ColorRef PackColorRef(std::int16_t red, std::int16_t green, std::int16_t blue)
{
    return MakeColorRef(static_cast<std::uint32_t>(red), static_cast<std::uint32_t>(green),
                        static_cast<std::uint32_t>(blue));
}
