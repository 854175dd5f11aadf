/*
 * Builds, on first use, the table the conversion kernels share, mapping each fixed-point
 * linear-light field value to its sRGB level.
 */
#include "colour/curvetables.h"

#include "colour/matrixshaper.h"

#include <cmath>
#include <vector>

const std::uint8_t *EncodeTable()
{
    // As a function-local static, the table is built only once, even when several threads make the
    // first call at the same time.
    static const std::vector<std::uint8_t> table = [] {
        // 0 below linear light 0, 255 above 1.
        std::vector<std::uint8_t> t(kEncodeEntries, 0);
        std::fill(t.begin() + kZeroLevel + std::int64_t(kScale), t.end(), 255);
        for (std::int64_t i = 0; i <= std::int64_t(kScale); ++i)
            t[std::size_t(kZeroLevel + i)] = std::uint8_t(std::lround(LinearToSrgb(double(i) / kScale) * 255));
        return t;
    }();
    return table.data();
}
