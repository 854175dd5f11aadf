#pragma once
// The brightness effects' step (effects/bright.h): every channel up by
// kBrightnessStep (flag kBrighten) or down by it (flag kDarken); any other
// flag leaves the channels as they are.

#include <cstdint>

constexpr std::int16_t kBrighten = -1;
constexpr std::int16_t kDarken = 0;
constexpr std::int32_t kBrightnessStep = 10;

// What a flag adds to every channel.
inline std::int32_t BrightnessDelta(std::int16_t flag)
{
    return flag == kBrighten ? kBrightnessStep : flag == kDarken ? -kBrightnessStep : 0;
}
