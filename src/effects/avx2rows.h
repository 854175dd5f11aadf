#pragma once
// The point row kernels written for AVX2, eight pixels a step, the last few
// pixels of a row by the plain kernels (effects/plainrows.h): the same bytes
// as those for every colour and every n, in place or not, writing nothing
// past out[n - 1]. The rows MonoRow, GreyRow, SepiaRow and BrightRow choose
// them once, where Avx2RowsAvailable() says so, and the plain kernels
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

// The kernel for this processor, avx2 or plain, for a row to choose once
// and keep; the plain one where this build has no AVX2 kernels.
#if LUMIVEX_AVX2_ROWS
#define LUMIVEX_AVX2_OR_PLAIN(avx2, plain) (Avx2RowsAvailable() ? (avx2) : (plain))
#else
#define LUMIVEX_AVX2_OR_PLAIN(avx2, plain) (plain)
#endif
