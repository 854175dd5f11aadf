#pragma once
// The fixed-point form the conversion kernels share: linear light in fields
// of a 64-bit word, and the table that turns a field's linear light into
// its sRGB level.
//
// Three fields of kFieldBits bits in one word hold red, green and blue of
// linear light, kScale (65536) to full scale, each plus kTermBias so that
// no term is negative and no sum of three carries into the next field. A
// field's value for linear light 0 is kZeroLevel, three terms' biases.
//
// EncodeTable()[kZeroLevel + v] is the sRGB level of linear light v /
// kScale, clipped to 0..1 and rounded to nearest, for any field value;
// EncodeLinear looks up a linear light in floating point the same way.

#include <algorithm>
#include <cstddef>
#include <cstdint>

constexpr int kFieldBits = 21;
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << kFieldBits) - 1;
constexpr double kScale = 65536;
constexpr std::int64_t kTermBias = std::int64_t{1} << 18;
// A term is at most this in size (before the bias), so that it and its
// bias fit in [0, 2 * kTermBias) and three of them in a field.
constexpr double kLargestTerm = double(kTermBias - 1) / kScale;
constexpr std::int64_t kZeroLevel = 3 * kTermBias;
constexpr std::size_t kEncodeEntries = std::size_t(6 * kTermBias);

const std::uint8_t *EncodeTable();

// Linear light to the sRGB level, clipped; not a number is taken as 0, so
// that whatever v is, the index lies within the table.
inline std::uint32_t EncodeLinear(const std::uint8_t *encode, float v)
{
    const float clipped = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    return encode[std::size_t(kZeroLevel) + std::size_t(clipped * float(kScale) + 0.5f)];
}
