#include "effects/mono.h"

#include "effects/avx2rows.h"

#include <algorithm>
#include <array>

namespace {

// The grey in whole numbers. 0.299, 0.587 and 0.114 have three decimals, so
// t = 299 r + 587 g + 114 b is exactly 1000 times the grey's sum, and the sum
// lies at least 0.001 from every half but when t ends in 500; the double
// formula's error, a few units in the last place of 255, is far smaller, so
// there it rounds to what t says: (t + 500) div 1000. Where t ends in 500 the
// sum is a tie in exact arithmetic, and only the double formula knows which
// way its own rounding took it: those few colours (one in a thousand) go to
// GreySum itself.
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

inline std::int32_t greyByDoubles(ColorRef colour)
{
    const Channels c = ChannelsByShift(colour);
    return RoundToInt32InRange(GreySum(c.red, c.green, c.blue));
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
                    grey[i] = std::uint32_t(greyByDoubles(chunk[i]));
            }
        }
        for (std::size_t i = 0; i < m; ++i)
            out[from + i] = store(grey[i]);
    }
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

void GreyRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
#if LUMIVEX_AVX2_ROWS
    if (Avx2RowsAvailable())
        return GreyRowAvx2(in, out, n);
#endif
    PlainGreyRow(in, out, n);
}

void MonoRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
#if LUMIVEX_AVX2_ROWS
    if (Avx2RowsAvailable())
        return MonoRowAvx2(in, out, n);
#endif
    PlainMonoRow(in, out, n);
}
