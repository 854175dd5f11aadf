#include "view/areafootprint.h"

#include <algorithm>
#include <numeric>

AreaFootprint::AreaFootprint(std::int64_t source, std::int64_t shown)
    : source_(source), shown_(shown), unit_(shown / std::gcd(source, shown)),
      length_(source / std::gcd(source, shown))
{
}

AreaFootprint::Span AreaFootprint::span(std::int64_t i) const
{
    // Shown cell i covers [i * length, (i + 1) * length); source cell x
    // covers [x * unit, (x + 1) * unit).
    const std::int64_t lo = i * length_, hi = lo + length_;
    const std::int64_t first = lo / unit_;
    const std::int64_t end = (hi + unit_ - 1) / unit_;
    const std::int64_t firstShare = std::min((first + 1) * unit_, hi) - lo;
    const std::int64_t lastShare = hi - std::max((end - 1) * unit_, lo);
    return Span{std::int32_t(first), std::int32_t(end - first), firstShare, lastShare};
}

AreaFootprint::Cover AreaFootprint::cover(std::int64_t i) const
{
    // Source cells [first, end) meet the shown cell's footprint [lo, hi).
    const std::int64_t lo = i * length_, hi = lo + length_;
    Cover cells;
    cells.first = lo / unit_;
    cells.end = (hi + unit_ - 1) / unit_;
    // The first and the last cell weigh their overlap when it is not whole.
    const std::int64_t topShare = std::min((cells.first + 1) * unit_, hi) - lo;
    if (topShare < unit_) {
        cells.top = cells.first++;
        cells.topShare = topShare;
    }
    if (cells.end > cells.first) {
        const std::int64_t bottomShare = hi - std::max((cells.end - 1) * unit_, lo);
        if (bottomShare < unit_) {
            cells.bottom = --cells.end;
            cells.bottomShare = bottomShare;
        }
    }
    if (cells.top < 0)
        cells.top = cells.bottom;
    else if (cells.bottom < 0)
        cells.bottom = cells.top;
    return cells;
}

std::pair<std::int32_t, std::int32_t> AreaFootprint::meeting(std::int32_t sourceFirst, std::int32_t sourceEnd) const
{
    const std::int64_t n = source_, m = shown_;
    sourceFirst = std::max<std::int32_t>(sourceFirst, 0);
    sourceEnd = std::min<std::int32_t>(sourceEnd, std::int32_t(n));
    if (n <= 0 || sourceFirst >= sourceEnd)
        return {0, 0};
    // Source cell y meets the shown cells whose footprint [i * n, (i + 1) * n)
    // meets [y * m, (y + 1) * m).
    const std::int64_t first = sourceFirst * m / n;
    const std::int64_t last = (std::int64_t(sourceEnd) * m + n - 1) / n;
    return {std::int32_t(first), std::int32_t(std::min(last, m))};
}
