#include "effects/bright.h"

#include "effects/avx2rows.h"

namespace {

// BrightColor in whole numbers, on the three channel bytes of a colour at
// once: adding or taking 10 and clamping to 0..255 is a saturating byte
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

void BrightRow(const ColorRef *in, ColorRef *out, std::size_t n, std::int16_t flag)
{
#if LUMIVEX_AVX2_ROWS
    if (Avx2RowsAvailable())
        return BrightRowAvx2(in, out, n, flag);
#endif
    PlainBrightRow(in, out, n, flag);
}
