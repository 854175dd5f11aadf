#pragma once
// The tone map's lookup rows written for AVX-512 (F and BW), sixteen pixels
// a step, beside its plain rows (hdrtosrgb.cpp): the same values as those
// for every level, over the largest too. Each does the first pixels of a run
// of count, a multiple of 16, and returns how many it did; the rest are the
// plain rows'. They read nothing past the run's last pixel.
//
// - Avx512LightOfLevels: each pixel's light looked up in linear by its
//   levels, each level taken at most top.
// - Avx512HlgLight: HLG's scene light of each level taken at most top, in
//   the form of HlgSplit (hdrrun.h) with both its tables in registers; for
//   high tables of at most 32 entries (levels of at most 10 bits), else it
//   does nothing.
// - Avx512Encode: the places of a run as sRGB levels from the encoding
//   table, written as pixels (red the first byte), the top byte 0. The table
//   is read four bytes at a place, so it must have three bytes past its last
//   place (the encoding table has: its places end at kScale).
//
// LUMIVEX_AVX512_ROWS is 1 where this build has them (GCC or Clang on
// x86-64); Avx512RowsAvailable() is true where it does and the processor and
// system run AVX-512 F and BW. The functions may only be called then.

#include "colour/hdrrun.h"
#include "pixels/colorref.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define LUMIVEX_AVX512_ROWS 1
#else
#define LUMIVEX_AVX512_ROWS 0
#endif

inline bool Avx512RowsAvailable()
{
#if LUMIVEX_AVX512_ROWS
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return available;
#else
    return false;
#endif
}

#if LUMIVEX_AVX512_ROWS
std::size_t Avx512LightOfLevels(const std::uint16_t *samples, int channels, std::uint16_t top, const float *linear,
                                HdrRun &run, std::size_t count);
std::size_t Avx512HlgLight(const std::uint16_t *samples, int channels, std::uint16_t top, const HlgSplit &split,
                           HdrRun &run, std::size_t count);
std::size_t Avx512Encode(const std::uint8_t *encode, const HdrRun &run, ColorRef *out, std::size_t count);
#endif
