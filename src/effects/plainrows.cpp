#include "effects/plainrows.h"

#include "effects/brightness.h"
#include "effects/grey.h"
#include "effects/sepiatones.h"

#include <algorithm>
#include <array>

namespace {

// The grey in whole numbers. 0.299, 0.587 and 0.114 have three decimals, so
// t = 299 r + 587 g + 114 b is exactly 1000 times the grey's sum, and the sum
// lies at least 0.001 from every half but when t ends in 500; the double
// formula's error, a few units in the last place of 255, is far smaller, so
// there it rounds to what t says: (t + 500) div 1000. Where t ends in 500 the
// sum is a tie in exact arithmetic, and GreyOfTie decides (one colour in a
// thousand).
//
// u div 1000 is (u div 8) div 125, and for u div 8 below 59074 the division
// by 125 is a multiplication by 33555 / 2^22, exact; the product stays under
// 2^32. u is at most 255500 here.
inline std::uint32_t thousandfoldHalfUp(ColorRef colour)
{
    return 299 * RedOf(colour) + 587 * GreenOf(colour) + 114 * BlueOf(colour) + 500;
}

inline std::uint32_t thousandths(std::uint32_t u)
{
    return ((u >> 3) * 33555u) >> 22;
}

// Pixels a chunk: the greys of a chunk are worked out aside, so the row may be
// rewritten in place while a tie still reads its colour.
constexpr std::size_t kChunk = 64;

// out[i] = store(grey of in[i]) for i < n.
template <class Store>
inline void greysThen(const ColorRef *in, ColorRef *out, std::size_t n, const Store &store)
{
    for (std::size_t from = 0; from < n; from += kChunk) {
        const std::size_t m = std::min(kChunk, n - from);
        const ColorRef *chunk = in + from;
        std::array<std::uint32_t, kChunk> grey;
        std::uint32_t ties = 0;
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint32_t u = thousandfoldHalfUp(chunk[i]);
            const std::uint32_t q = thousandths(u);
            grey[i] = q;
            ties |= std::uint32_t(q * 1000u == u);
        }
        if (ties) {
            for (std::size_t i = 0; i < m; ++i) {
                const std::uint32_t u = thousandfoldHalfUp(chunk[i]);
                if (thousandths(u) * 1000u == u)
                    grey[i] = GreyOfTie(chunk[i]);
            }
        }
        for (std::size_t i = 0; i < m; ++i)
            out[from + i] = store(grey[i]);
    }
}

// The brightness in whole numbers, on the three channel bytes of a colour
// at once: adding or taking 10 and clamping to 0..255 is a saturating byte
// addition or subtraction. The top byte is cleared first and stays 0.
constexpr std::uint32_t kLowBytes = 0x00FFFFFFu;
constexpr std::uint32_t kHighBits = 0x00808080u;
constexpr std::uint32_t kSteps = 0x000A0A0Au; // kBrightnessStep in each channel

// Each channel + 10, held at 255. The low seven bits of each byte take the
// step without carrying into the next byte; the eighth bit is put back by
// XOR. A byte overflowed where its eighth bit was set and is now clear; it
// becomes 0xFF.
inline std::uint32_t brighter(std::uint32_t x)
{
    const std::uint32_t sum = ((x & 0x007F7F7Fu) + kSteps) ^ (x & kHighBits);
    const std::uint32_t overflowed = x & ~sum & kHighBits;
    return sum | (overflowed >> 7) * 0xFFu;
}

// Each channel - 10, held at 0. With each eighth bit set first no byte
// borrows from the next; the eighth bit is put right by XOR. A byte went
// below 0 where its eighth bit was clear and is now set; it becomes 0.
inline std::uint32_t darker(std::uint32_t x)
{
    const std::uint32_t difference = ((x | kHighBits) - kSteps) ^ (~x & kHighBits);
    const std::uint32_t borrowed = ~x & difference & kHighBits;
    return difference & ~((borrowed >> 7) * 0xFFu);
}

} // namespace

void PlainGreyRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    greysThen(in, out, n, [](std::uint32_t grey) { return ColorRef(grey); });
}

// The clamp never acts on a grey, and grey * 0x010101 is
// PackColorRef(grey, grey, grey).
void PlainMonoRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    greysThen(in, out, n, [](std::uint32_t grey) { return ColorRef(grey * 0x010101u); });
}

// The grey kernel gives the greys, the table their tones, a few hundred
// pixels at a time so that the greys are still in the nearest cache when
// their tones replace them.
void PlainSepiaRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    constexpr std::size_t kSepiaChunk = 512;
    const std::array<ColorRef, 256> &tone = SepiaTones();
    for (std::size_t from = 0; from < n; from += kSepiaChunk) {
        const std::size_t m = std::min(kSepiaChunk, n - from);
        ColorRef *chunk = out + from;
        PlainGreyRow(in + from, chunk, m);
        for (std::size_t i = 0; i < m; ++i)
            chunk[i] = tone[std::size_t(chunk[i])];
    }
}

void PlainBrightRow(const ColorRef *in, ColorRef *out, std::size_t n, std::int16_t flag)
{
    static_assert(kBrightnessStep == 10, "the byte arithmetic adds kSteps");
    const std::int32_t delta = BrightnessDelta(flag);
    if (delta > 0) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = ColorRef(brighter(std::uint32_t(in[i]) & kLowBytes));
    } else if (delta < 0) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = ColorRef(darker(std::uint32_t(in[i]) & kLowBytes));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = ColorRef(std::uint32_t(in[i]) & kLowBytes);
    }
}
