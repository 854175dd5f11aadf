#include "effects/sepia.h"

#include "effects/avx2rows.h"

#include <algorithm>

const std::array<ColorRef, 256> &SepiaTones()
{
    static const std::array<ColorRef, 256> table = [] {
        std::array<ColorRef, 256> t{};
        for (std::int32_t g = 0; g < 256; ++g)
            t[std::size_t(g)] = SepiaOfGrey(g);
        return t;
    }();
    return table;
}

// The grey kernel gives the greys, the table their tones, a few hundred
// pixels at a time so that the greys are still in the nearest cache when
// their tones replace them.
void PlainSepiaRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    constexpr std::size_t kChunk = 512;
    const std::array<ColorRef, 256> &tone = SepiaTones();
    for (std::size_t from = 0; from < n; from += kChunk) {
        const std::size_t m = std::min(kChunk, n - from);
        ColorRef *chunk = out + from;
        PlainGreyRow(in + from, chunk, m);
        for (std::size_t i = 0; i < m; ++i)
            chunk[i] = tone[std::size_t(chunk[i])];
    }
}

void SepiaRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
#if LUMIVEX_AVX2_ROWS
    if (Avx2RowsAvailable())
        return SepiaRowAvx2(in, out, n);
#endif
    PlainSepiaRow(in, out, n);
}
