#include "colour/hdravx512.h"

#if LUMIVEX_AVX512_ROWS

// GCC 12's AVX-512 headers start some results from an undefined register,
// which its -Wmaybe-uninitialized takes for a read of an unset value.
#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

// Sixteen pixels a step, each 32-bit lane one pixel, in the plain rows'
// operations and order: the same lookups, and HLG's light with no fused
// multiply-add.

#define LUMIVEX_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace {

// Which of a step's 16-bit values each channel's lanes take: pixel i's
// channel c is value channels * i + c, of the two registers read as one of
// 64 values. Lanes 16 to 31 are not used.
struct Picks {
    alignas(64) std::uint16_t lanes[2][3][32]; // [channels 3 or 4][red, green or blue]
};

constexpr Picks makePicks()
{
    Picks p{};
    for (int form = 0; form < 2; ++form)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 16; ++i)
                p.lanes[form][c][i] = static_cast<std::uint16_t>((3 + form) * i + c);
    return p;
}

constexpr Picks kPicks = makePicks();

// The levels of one step, each channel's in the 32-bit lanes of a register,
// each taken at most top.
struct Levels {
    __m512i channel[3];
};

LUMIVEX_AVX512 inline Levels levelsAt(const std::uint16_t *samples, int channels, __m512i top)
{
    const __m512i first = _mm512_loadu_si512(samples);
    // Three channels: 48 values, the last 16 in the second register's low half.
    const __m512i second = channels == 4 ? _mm512_loadu_si512(samples + 32)
                                         : _mm512_castsi256_si512(_mm256_loadu_si256(
                                               reinterpret_cast<const __m256i *>(samples + 32)));
    Levels levels;
    for (int c = 0; c < 3; ++c) {
        const __m512i pick = _mm512_load_si512(kPicks.lanes[channels - 3][c]);
        const __m256i values = _mm512_castsi512_si256(_mm512_permutex2var_epi16(first, pick, second));
        levels.channel[c] = _mm512_min_epu32(_mm512_cvtepu16_epi32(values), top);
    }
    return levels;
}

} // namespace

LUMIVEX_AVX512 std::size_t Avx512LightOfLevels(const std::uint16_t *samples, int channels, std::uint16_t top,
                                               const float *linear, HdrRun &run, std::size_t count)
{
    const __m512i most = _mm512_set1_epi32(top);
    float *const light[3] = {run.r, run.g, run.b};
    std::size_t done = 0;
    for (; done + 16 <= count; done += 16, samples += 16 * channels) {
        const Levels levels = levelsAt(samples, channels, most);
        for (int c = 0; c < 3; ++c)
            _mm512_storeu_ps(light[c] + done, _mm512_i32gather_ps(levels.channel[c], linear, 4));
    }
    return done;
}

LUMIVEX_AVX512 std::size_t Avx512HlgLight(const std::uint16_t *samples, int channels, std::uint16_t top,
                                          const HlgSplit &split, HdrRun &run, std::size_t count)
{
    if (split.high.size() > 32)
        return 0;
    const __m512i most = _mm512_set1_epi32(top);
    const __m512 high0 = _mm512_loadu_ps(split.high.data()), high1 = _mm512_loadu_ps(split.high.data() + 16);
    const __m512 low0 = _mm512_load_ps(split.low), low1 = _mm512_load_ps(split.low + 16);
    const __m512 lowScale = _mm512_set1_ps(split.lowScale), b12 = _mm512_set1_ps(split.b12);
    const __m512i half = _mm512_set1_epi32(std::int32_t(split.half)), lowBits = _mm512_set1_epi32(31);
    float *const light[3] = {run.r, run.g, run.b};
    std::size_t done = 0;
    for (; done + 16 <= count; done += 16, samples += 16 * channels) {
        const Levels levels = levelsAt(samples, channels, most);
        for (int c = 0; c < 3; ++c) {
            const __m512i v = levels.channel[c];
            const __m512 high = _mm512_permutex2var_ps(high0, _mm512_srli_epi32(v, 5), high1);
            const __m512 low = _mm512_permutex2var_ps(low0, _mm512_and_si512(v, lowBits), low1);
            const __m512 exponential = _mm512_add_ps(_mm512_mul_ps(high, low), b12);
            const __m512 f = _mm512_cvtepi32_ps(v);
            const __m512 square = _mm512_mul_ps(_mm512_mul_ps(f, f), lowScale);
            const __mmask16 above = _mm512_cmpgt_epu32_mask(v, half);
            _mm512_storeu_ps(light[c] + done, _mm512_mask_blend_ps(above, square, exponential));
        }
    }
    return done;
}

LUMIVEX_AVX512 std::size_t Avx512Encode(const std::uint8_t *encode, const HdrRun &run, ColorRef *out,
                                        std::size_t count)
{
    const __m512i byte = _mm512_set1_epi32(0xFF);
    std::size_t done = 0;
    for (; done + 16 <= count; done += 16) {
        __m512i level[3];
        for (int c = 0; c < 3; ++c)
            level[c] = _mm512_and_si512(_mm512_i32gather_epi32(_mm512_loadu_si512(run.at[c] + done), encode, 1), byte);
        const __m512i pixels = _mm512_or_si512(
            level[0], _mm512_or_si512(_mm512_slli_epi32(level[1], 8), _mm512_slli_epi32(level[2], 16)));
        _mm512_storeu_si512(out + done, pixels);
    }
    return done;
}

#endif
