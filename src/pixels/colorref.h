#pragma once
// The pixel of every drawing surface and picture: a packed colour 0x00BBGGRR
// in a signed 32-bit integer, red in the low byte, top byte 0. The
// arithmetic on colours lives above this layer, with the effects.

#include <cstdint>

using ColorRef = std::int32_t;

constexpr ColorRef kWhite = 0x00FFFFFF;
constexpr ColorRef kBlack = 0x00000000;
