#include "effects/shake.h"

#include "pixels/rowkernel.h"

#include <algorithm>

namespace {

// ShakeColor in whole numbers on channels taken apart by shifts:
// (2 * own + sample + 1) div 3, the division a multiplication by
// 43691 / 2^17, exact for the dividends 0..766.
inline ColorRef blendInWholeNumbers(ColorRef own, ColorRef sample)
{
    const Channels o = ChannelsByShift(own);
    const Channels s = ChannelsByShift(sample);
    const auto third = [](std::int32_t v) { return static_cast<std::int16_t>((v * 43691) >> 17); };
    return PackColorRef(third(2 * o.red + s.red + 1), third(2 * o.green + s.green + 1),
                        third(2 * o.blue + s.blue + 1));
}

} // namespace

LUMIVEX_KERNEL
void ShakeRow(const ColorRef *own, const ColorRef *sample, ColorRef *out, std::int32_t n, std::int64_t dx)
{
    if (n <= 0)
        return;
    // Columns whose sample is held at the left edge, those that sample
    // x + dx directly, and those held at the right edge.
    const std::int64_t last = n - 1;
    const std::int64_t directFrom = std::clamp<std::int64_t>(-dx, 0, n);
    const std::int64_t directTo = std::clamp<std::int64_t>(last - dx, -1, last); // inclusive
    std::int64_t x = 0;
    for (; x < directFrom; ++x)
        out[x] = blendInWholeNumbers(own[x], sample[std::clamp<std::int64_t>(x + dx, 0, last)]);
    for (; x <= directTo; ++x)
        out[x] = blendInWholeNumbers(own[x], sample[x + dx]);
    for (; x < n; ++x)
        out[x] = blendInWholeNumbers(own[x], sample[std::clamp<std::int64_t>(x + dx, 0, last)]);
}
