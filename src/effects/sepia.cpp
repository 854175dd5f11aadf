#include "effects/sepia.h"

#include <array>

namespace {

// The tone depends on the grey alone: one entry per grey.
const std::array<ColorRef, 256> &toneOfGrey()
{
    static const std::array<ColorRef, 256> table = [] {
        std::array<ColorRef, 256> t{};
        for (std::int32_t g = 0; g < 256; ++g)
            t[std::size_t(g)] = SepiaOfGrey(g);
        return t;
    }();
    return table;
}

} // namespace

// The grey kernel gives the greys, the table their tones.
void SepiaRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    const std::array<ColorRef, 256> &tone = toneOfGrey();
    GreyRow(in, out, n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = tone[std::size_t(out[i])];
}
