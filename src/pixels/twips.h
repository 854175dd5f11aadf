#pragma once
// Twips, the unit of window geometry: 1440 to the inch, so 15 to the pixel
// at 96 dots per inch, whatever the screen's real resolution.

#include "pixels/rounding.h"

#include <cstdint>

constexpr int kTwipsPerPixel = 15;

// The nearest whole pixel to a length in twips, ties to even.
inline std::int32_t TwipsToPixels(double twips)
{
    return RoundToInt32(twips / kTwipsPerPixel);
}
