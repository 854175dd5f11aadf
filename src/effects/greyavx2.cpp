#include "effects/avx2rows.h"

#if LUMIVEX_AVX2_ROWS

#include "effects/grey.h"
#include "effects/plainrows.h"
#include "effects/sepiatones.h"

#include <immintrin.h>

// The grey of eight pixels at once, in the whole numbers of the plain kernel
// (effects/plainrows.cpp): u = 299 r + 587 g + 114 b + 500 is 1000 times the sum
// plus a half, and the grey is u div 1000 unless u is a multiple of 1000,
// where the sum is a tie and the double formula decides.
//
// Each 32-bit lane holds one pixel. The channel products come from two
// multiply-adds of 16-bit halves, red and blue in one, green in the other;
// every product is below 2^31. u div 1000 is ((u >> 3) * 33555) >> 22 for u
// at most 255500, and (u >> 3) < 2^15, so the product is taken as the high
// half of a 16-bit unsigned multiply, then shifted by 6.

#define LUMIVEX_AVX2 __attribute__((target("avx2")))

namespace {

enum class Finish { Grey, Mono, Sepia };

LUMIVEX_AVX2 inline __m256i thousandfoldHalfUp(__m256i x)
{
    const __m256i redBlue = _mm256_and_si256(x, _mm256_set1_epi32(0x00FF00FF));
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(x, 8), _mm256_set1_epi32(0xFF));
    const __m256i weightedRedBlue = _mm256_madd_epi16(redBlue, _mm256_set1_epi32(114 << 16 | 299));
    const __m256i weightedGreen = _mm256_madd_epi16(green, _mm256_set1_epi32(587));
    return _mm256_add_epi32(_mm256_add_epi32(weightedRedBlue, weightedGreen), _mm256_set1_epi32(500));
}

LUMIVEX_AVX2 inline __m256i thousandths(__m256i u)
{
    return _mm256_srli_epi32(_mm256_mulhi_epu16(_mm256_srli_epi32(u, 3), _mm256_set1_epi32(33555)), 6);
}

// The greys of eight colours; the lanes whose u is a multiple of 1000 (one
// colour in a thousand) are GreyOfTie's.
LUMIVEX_AVX2 inline __m256i greys(__m256i x)
{
    const __m256i u = thousandfoldHalfUp(x);
    const __m256i q = thousandths(u);
    const __m256i ties = _mm256_cmpeq_epi32(_mm256_madd_epi16(q, _mm256_set1_epi32(1000)), u);
    const int tieLanes = _mm256_movemask_ps(_mm256_castsi256_ps(ties));
    if (__builtin_expect(tieLanes == 0, 1))
        return q;
    alignas(32) ColorRef colour[8];
    alignas(32) std::int32_t grey[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(colour), x);
    _mm256_store_si256(reinterpret_cast<__m256i *>(grey), q);
    for (int i = 0; i < 8; ++i)
        if (tieLanes & (1 << i))
            grey[i] = std::int32_t(GreyOfTie(colour[i]));
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(grey));
}

// The greys of eight pixels as the row wants them: the grey itself, the
// grey in the three channel bytes, or its sepia tone from the table.
template <Finish finish>
LUMIVEX_AVX2 inline __m256i finished(__m256i grey, const ColorRef *tones)
{
    if constexpr (finish == Finish::Mono) {
        // Byte 0 of each lane to bytes 0, 1 and 2; byte 3 cleared.
        const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1,
                                                0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
        return _mm256_shuffle_epi8(grey, spread);
    } else if constexpr (finish == Finish::Sepia) {
        return _mm256_i32gather_epi32(tones, grey, 4);
    } else {
        (void)tones;
        return grey;
    }
}

template <Finish finish>
LUMIVEX_AVX2 std::size_t vectorPart(const ColorRef *in, ColorRef *out, std::size_t n, const ColorRef *tones)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), finished<finish>(greys(x), tones));
    }
    return i;
}

} // namespace

// Whole steps of eight by vector, the last few pixels by the plain kernel.
void GreyRowAvx2(const ColorRef *in, ColorRef *out, std::size_t n)
{
    const std::size_t done = vectorPart<Finish::Grey>(in, out, n, nullptr);
    PlainGreyRow(in + done, out + done, n - done);
}

void MonoRowAvx2(const ColorRef *in, ColorRef *out, std::size_t n)
{
    const std::size_t done = vectorPart<Finish::Mono>(in, out, n, nullptr);
    PlainMonoRow(in + done, out + done, n - done);
}

void SepiaRowAvx2(const ColorRef *in, ColorRef *out, std::size_t n)
{
    const std::size_t done = vectorPart<Finish::Sepia>(in, out, n, SepiaTones().data());
    PlainSepiaRow(in + done, out + done, n - done);
}

#endif
