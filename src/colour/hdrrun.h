#pragma once
// What the tone map's plain rows (hdrtosrgb.cpp) and its AVX-512 rows
// (hdravx512.h) share, so that both give the same bytes:
//
// - HdrRun: the pixels worked at a time, their light in three arrays, then
//   their places in the encoding table (curvetables.h).
// - HlgSplit: HLG's scene light of a level v of a picture whose largest level
//   is max, in single precision as
//       v <= max / 2:  float(v) * float(v) * lowScale            (e^2 / 3)
//       else:          high[v >> 5] * low[v & 31] + b12          ((exp((e - c) / a) + b) / 12)
//   for e = v / max; high and low split the exponential by the level's bits,
//   so that where high has at most 32 entries both tables fit in registers.
//   Every entry is rounded once from double precision: within 3e-7 of the
//   exact light, relatively.

#include <cstddef>
#include <cstdint>
#include <vector>

struct HdrRun {
    static constexpr std::size_t kPixels = 256;
    alignas(64) float r[kPixels];
    alignas(64) float g[kPixels];
    alignas(64) float b[kPixels];
    alignas(64) std::int32_t at[3][kPixels]; // each channel's place in the encoding table
};

struct HlgSplit {
    std::vector<float> high; // (max >> 5) + 1 entries, and 0s to 32 at least
    alignas(64) float low[32] = {};
    float lowScale = 0;      // 1 / (3 max^2)
    float b12 = 0;           // b / 12
    std::uint32_t half = 0;  // max / 2, rounded down: the last level of the square

    explicit HlgSplit(std::uint16_t max);

    float light(std::uint32_t v) const
    {
        if (v <= half) {
            const float f = float(v);
            return f * f * lowScale;
        }
        return high[v >> 5] * low[v & 31] + b12;
    }
};
