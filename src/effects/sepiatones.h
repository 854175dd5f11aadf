#pragma once
// The sepia effect's tone of a grey level g (effects/sepia.h):
//
//   red = clamp(round(g * 1.1)), green = clamp(round(g * 0.9)),
//   blue = clamp(round(g * 0.7))
//
// each product a double rounded half to even, each channel clamped to
// 0..255. SepiaOfGrey is the formula; SepiaTones the same for every grey
// 0..255, worked out once, which the row kernels look up.

#include "effects/channels.h"

#include <array>
#include <cstdint>

// The sepia tone of a grey level.
inline ColorRef SepiaOfGrey(std::int32_t grey)
{
    const double g = static_cast<double>(grey);
    const std::int32_t red = ClampChannel(RoundToInt32(g * 1.1));
    const std::int32_t green = ClampChannel(RoundToInt32(g * 0.9));
    const std::int32_t blue = ClampChannel(RoundToInt32(g * 0.7));
    return PackColorRef(static_cast<std::int16_t>(red), static_cast<std::int16_t>(green),
                        static_cast<std::int16_t>(blue));
}

// SepiaOfGrey of every grey 0..255.
inline const std::array<ColorRef, 256> &SepiaTones()
{
    static const std::array<ColorRef, 256> table = [] {
        std::array<ColorRef, 256> t{};
        for (std::int32_t g = 0; g < 256; ++g)
            t[std::size_t(g)] = SepiaOfGrey(g);
        return t;
    }();
    return table;
}
