#pragma once
// A profile made of tables, sampled on a grid of device colours by
// LittleCMS in floating point, to sRGB's linear light: inputs channels
// (3 or 4), points per channel, at the profile's TableIntent. Between the
// points a pixel's linear light is interpolated (tetrahedra in the first
// three channels, linearly in a fourth), clipped and looked up as its sRGB
// level. Interpolating linear light rather than sRGB levels keeps dark
// colours right, where sRGB's curve is steep: within a level of LittleCMS's
// floating-point conversion for 33 points a channel. A node's linear light
// is held to -4..4, and one that LittleCMS gives as no finite number is 0,
// so that interpolating between nodes never overflows.

#include "colour/curvetables.h"
#include "colour/lcmshandles.h"
#include "pixels/colorref.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct LinearGrid {
    int inputs = 0;
    int points = 0;
    std::vector<float> values; // 3 a node, the first channel varying fastest
    std::array<std::size_t, 4> stride{};
    // Per 8-bit level: the grid cell and the place in it.
    std::array<std::uint8_t, 256> cell{};
    std::array<float, 256> fraction{};
    const std::uint8_t *encode = nullptr; // EncodeTable()

    // The grid of source (RGB or CMYK, as channels says); false when LittleCMS
    // cannot convert from it.
    bool sample(cmsContext context, cmsHPROFILE source, int channels, int pointsEach);

    // The device colour with those 8-bit levels, Channels of them: the
    // grid's inputs.
    template <int Channels>
    ColorRef lookUp(const std::uint8_t (&level)[Channels]) const;

private:
    // The linear light at a device colour's place in the cell whose first
    // node is origin, in its first three channels.
    void tetrahedral(const float *origin, float fx, float fy, float fz, float out[3]) const;
};

inline void LinearGrid::tetrahedral(const float *origin, float fx, float fy, float fz, float out[3]) const
{
    const std::size_t x = stride[0], y = stride[1], z = stride[2];
    std::size_t d1, d2;
    float w0, w1, w2, w3;
    if (fx >= fy) {
        if (fy >= fz) {
            d1 = x, d2 = x + y, w0 = 1 - fx, w1 = fx - fy, w2 = fy - fz, w3 = fz;
        } else if (fx >= fz) {
            d1 = x, d2 = x + z, w0 = 1 - fx, w1 = fx - fz, w2 = fz - fy, w3 = fy;
        } else {
            d1 = z, d2 = x + z, w0 = 1 - fz, w1 = fz - fx, w2 = fx - fy, w3 = fy;
        }
    } else if (fz >= fy) {
        d1 = z, d2 = y + z, w0 = 1 - fz, w1 = fz - fy, w2 = fy - fx, w3 = fx;
    } else if (fz >= fx) {
        d1 = y, d2 = y + z, w0 = 1 - fy, w1 = fy - fz, w2 = fz - fx, w3 = fx;
    } else {
        d1 = y, d2 = x + y, w0 = 1 - fy, w1 = fy - fx, w2 = fx - fz, w3 = fz;
    }
    const std::size_t d3 = x + y + z;
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = w0 * origin[c] + w1 * origin[d1 + c] + w2 * origin[d2 + c] + w3 * origin[d3 + c];
}

template <int Channels>
ColorRef LinearGrid::lookUp(const std::uint8_t (&level)[Channels]) const
{
    static_assert(Channels == 3 || Channels == 4);
    const float *origin = values.data();
    for (int c = 0; c < Channels; ++c)
        origin += cell[level[c]] * stride[std::size_t(c)];
    float rgb[3];
    tetrahedral(origin, fraction[level[0]], fraction[level[1]], fraction[level[2]], rgb);
    if constexpr (Channels == 4) {
        float next[3];
        tetrahedral(origin + stride[3], fraction[level[0]], fraction[level[1]], fraction[level[2]], next);
        const float f = fraction[level[3]];
        for (int c = 0; c < 3; ++c)
            rgb[c] += f * (next[c] - rgb[c]);
    }
    return MakeColorRef(EncodeLinear(encode, rgb[0]), EncodeLinear(encode, rgb[1]), EncodeLinear(encode, rgb[2]));
}
