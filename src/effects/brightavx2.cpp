#include "effects/avx2rows.h"

#if LUMIVEX_AVX2_ROWS

#include "effects/brightness.h"
#include "effects/plainrows.h"

#include <immintrin.h>

// The brightness step on eight pixels at once: with the top byte cleared, adding or
// taking 10 from each channel and clamping to 0..255 is exactly a saturating
// unsigned byte addition or subtraction of 0x000A0A0A, which leaves the top
// byte 0.

#define LUMIVEX_AVX2 __attribute__((target("avx2")))

namespace {

enum class Step { Up, Down, None };

template <Step step>
LUMIVEX_AVX2 std::size_t vectorPart(const ColorRef *in, ColorRef *out, std::size_t n)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i steps = _mm256_set1_epi32(kBrightnessStep * 0x010101);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i x =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i)), lowBytes);
        __m256i y = x;
        if constexpr (step == Step::Up)
            y = _mm256_adds_epu8(x, steps);
        else if constexpr (step == Step::Down)
            y = _mm256_subs_epu8(x, steps);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), y);
    }
    return i;
}

} // namespace

// Whole steps of eight by vector, the last few pixels by the plain kernel.
void BrightRowAvx2(const ColorRef *in, ColorRef *out, std::size_t n, std::int16_t flag)
{
    static_assert(kBrightnessStep > 0 && kBrightnessStep < 256, "one byte a channel");
    const std::int32_t delta = BrightnessDelta(flag);
    const std::size_t done = delta > 0 ? vectorPart<Step::Up>(in, out, n)
        : delta < 0                    ? vectorPart<Step::Down>(in, out, n)
                                       : vectorPart<Step::None>(in, out, n);
    PlainBrightRow(in + done, out + done, n - done, flag);
}

#endif
