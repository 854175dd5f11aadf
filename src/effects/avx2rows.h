#pragma once
// The point row kernels written for AVX2, eight pixels a step: the same
// bytes as the plain kernels (PlainGreyRow, PlainMonoRow, PlainSepiaRow,
// PlainBrightRow) for every colour and every n, in place or not, writing
// nothing past out[n - 1]. The rows MonoRow, GreyRow, SepiaRow and BrightRow
// take them where Avx2RowsAvailable() says so, and the plain kernels
// elsewhere.
//
// LUMIVEX_AVX2_ROWS is 1 where this build has them (GCC or Clang on x86-64);
// Avx2RowsAvailable() is true where it does and the processor runs AVX2. The
// functions may only be called then.

#include "pixels/colorref.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define LUMIVEX_AVX2_ROWS 1
#else
#define LUMIVEX_AVX2_ROWS 0
#endif

inline bool Avx2RowsAvailable()
{
#if LUMIVEX_AVX2_ROWS
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

#if LUMIVEX_AVX2_ROWS
void GreyRowAvx2(const ColorRef *in, ColorRef *out, std::size_t n);
void MonoRowAvx2(const ColorRef *in, ColorRef *out, std::size_t n);
void SepiaRowAvx2(const ColorRef *in, ColorRef *out, std::size_t n);
void BrightRowAvx2(const ColorRef *in, ColorRef *out, std::size_t n, std::int16_t flag);
#endif
