#include "view/areascale.h"

#include "pixels/qrgb.h"
#include "pixels/rowkernel.h"

#include <algorithm>
#include <limits>
#include <numeric>

// Exact weights. On an axis where w source cells show as W, take a source
// cell to be W' = W / gcd(w, W) units long; a shown cell is then w' =
// w / gcd(w, W) units long, and every overlap of the two is a whole number of
// units, at most W'. A shown pixel's weights sum to w' * h'.
//
// A pixel is read as the four bytes of its ColorRef in memory, and each of
// them is averaged on its own as a lane, whichever channel it holds (the
// top byte, of no meaning, too); a shown pixel's four levels go back to their
// bytes and qrgb.h's conversion makes the QRgb. The scaler never needs to
// know which byte is which.
//
// Each shown row is made in two steps. First the source rows under it are
// added up, each lane of each source column on its own, with their
// whole-number weights: the rows it covers wholly weigh H' each and are
// added without weight first, at most four at a time in 16 bits; a row it
// covers in part (at most its first and its last) weighs its overlap. That
// column sum is exact, at most 255 * h': 32 bits hold it up to h' = 8421504,
// double above. Then each shown pixel takes the column sums under it, each
// weighted by its overlap over w' * h', and rounds the result once. Where a
// shown column meets at most kTableTaps source columns (one up to about 7
// source columns wide), that is done in float: each weight, column sum,
// product and sum rounds by at most 2^-24 of itself and every term is
// positive, so the mean is off by at most (8 + 2) * 2^-24 of itself, under
// 0.0002. Wider columns are weighed in double. Each lane is then within
// 0.5 + 0.0002 of the exact mean; and on an axis that is not shrunk each
// shown column (row) takes one source column (row) alone.
//
// The picture is read once, row after row, kBlockColumns source columns at
// a time, and shown columns are written as they are finished, so that the
// scratch memory of a call is a few blocks whatever the picture's size (the
// tables built at construction take a few dozen bytes a shown column); a row
// that two shown rows share is read again from cache. Each step is a loop
// over a block that the compiler vectorises (see rowkernel.h).

namespace {

using Byte = std::uint8_t;

// The sum of rows[0..Count) at k, at most 4 * 255.
template <int Count>
inline std::uint16_t rowSum(const Byte *const *rows, std::size_t k)
{
    std::uint16_t sum = 0;
    if constexpr (Count > 0)
        sum = rows[0][k];
    if constexpr (Count > 1)
        sum = std::uint16_t(sum + rows[1][k]);
    if constexpr (Count > 2)
        sum = std::uint16_t(sum + rows[2][k]);
    if constexpr (Count > 3)
        sum = std::uint16_t(sum + rows[3][k]);
    return sum;
}

// The row kernels read several source rows at once, a cache line of each at
// a time; asking for each row's line kPrefetch bytes ahead measured faster
// than leaving the rows to the processor's own prefetching.
constexpr std::size_t kLine = 64;
constexpr std::size_t kPrefetch = 2048;

// Source columns summed at a time.
constexpr std::int32_t kBlockColumns = 2048;

// carry[k] = (First ? 0 : carry[k]) + rows[0][k] + ... + rows[Count - 1][k].
template <int Count, bool First, class Sum>
LUMIVEX_KERNEL void addRows(Sum *carry, const Byte *const *rows, std::size_t n)
{
    for (std::size_t line = 0; line < n; line += kLine) {
        for (int r = 0; r < Count; ++r)
            PrefetchAhead(rows[r] + line, kPrefetch);
        const std::size_t end = std::min(n, line + kLine);
        for (std::size_t k = line; k < end; ++k) {
            const Sum sum = Sum(rowSum<Count>(rows, k));
            carry[k] = First ? sum : carry[k] + sum;
        }
    }
}

// out[k] = unit * ((Carry ? carry[k] : 0) + rows[0][k] + ... + rows[Count - 1][k])
//          + (Parts ? topWeight * top[k] + bottomWeight * bottom[k] : 0).
// A top part is the row above's bottom part (but in a call's first row), so
// it is in cache already.
template <int Count, bool Carry, bool Parts, class Sum>
LUMIVEX_KERNEL void weighRows(Sum *out, const Sum *carry, Sum unit, const Byte *const *rows, const Byte *top,
                              Sum topWeight, const Byte *bottom, Sum bottomWeight, std::size_t n)
{
    for (std::size_t line = 0; line < n; line += kLine) {
        for (int r = 0; r < Count; ++r)
            PrefetchAhead(rows[r] + line, kPrefetch);
        if constexpr (Parts)
            PrefetchAhead(bottom + line, kPrefetch);
        const std::size_t end = std::min(n, line + kLine);
        for (std::size_t k = line; k < end; ++k) {
            Sum sum = Sum(rowSum<Count>(rows, k));
            if constexpr (Carry)
                sum += carry[k];
            sum *= unit;
            if constexpr (Parts)
                sum += topWeight * Sum(top[k]) + bottomWeight * Sum(bottom[k]);
            out[k] = sum;
        }
    }
}

// The levels of shown columns, 4 lanes a pixel: each the weighted sum of the Taps column sums from the
// pixel's start, with a weight for each lane, rounded. sums holds the
// column sums from source column origin on. A mean lies in [0, 255] up to
// 0.0002, so + 0.5 and truncation round it to 0..255.
template <int Taps, class Sum>
LUMIVEX_KERNEL void weighTaps(const Sum *sums, std::int32_t origin, const std::int32_t *starts, const float *weights,
                              std::int32_t count, std::int32_t *levels)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const Sum *p = sums + 4 * std::ptrdiff_t(starts[i] - origin);
        const float *weight = weights + 4 * Taps * std::ptrdiff_t(i);
        float mean[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4 * Taps; k += 4)
            for (int c = 0; c < 4; ++c)
                mean[c] += weight[k + c] * float(p[k + c]);
        for (int c = 0; c < 4; ++c)
            levels[4 * std::ptrdiff_t(i) + c] = std::int32_t(mean[c] + 0.5f);
    }
}

// weighTaps, in double, for shown columns that meet more than kTableTaps
// source columns, a part at a time: adds to each shown column's means the
// weighted sums of the source columns [from, to) in its span. sums holds
// the column sums of [from, to).
template <class Sum, class Span>
LUMIVEX_KERNEL void weighSpans(const Sum *sums, std::int32_t from, std::int32_t to, const Span *spans,
                               std::int32_t count, double middleWeight, double *means)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const Span &span = spans[i];
        const std::int32_t last = span.first + span.count - 1;
        double mean[4];
        for (int c = 0; c < 4; ++c)
            mean[c] = means[4 * std::ptrdiff_t(i) + c];
        for (std::int32_t x = std::max(span.first, from); x <= last && x < to; ++x) {
            const double weight = x == span.first ? span.firstWeight : x == last ? span.lastWeight : middleWeight;
            const Sum *p = sums + 4 * std::ptrdiff_t(x - from);
            for (int c = 0; c < 4; ++c)
                mean[c] += weight * double(p[c]);
        }
        for (int c = 0; c < 4; ++c)
            means[4 * std::ptrdiff_t(i) + c] = mean[c];
    }
}

// Levels, each in 0..255, to opaque QRgb: the four lanes of each pixel back
// to the four bytes of a ColorRef, written where its QRgb goes, then qrgb.h's
// conversion of the row in place.
LUMIVEX_KERNEL
void packLevels(const std::int32_t *levels, std::int32_t count, QRgb *out)
{
    auto *bytes = reinterpret_cast<Byte *>(out);
    for (std::ptrdiff_t k = 0; k < 4 * std::ptrdiff_t(count); ++k)
        bytes[k] = Byte(levels[k]);
    ToQRgbRow(reinterpret_cast<const ColorRef *>(out), out, std::size_t(count));
}

// The weighTaps for this many taps, 1 to kTableTaps.
template <class Sum>
void weighTapsFor(int taps, const Sum *sums, std::int32_t origin, const std::int32_t *starts, const float *weights,
                  std::int32_t count, std::int32_t *levels)
{
    switch (taps) {
    case 1: weighTaps<1>(sums, origin, starts, weights, count, levels); break;
    case 2: weighTaps<2>(sums, origin, starts, weights, count, levels); break;
    case 3: weighTaps<3>(sums, origin, starts, weights, count, levels); break;
    case 4: weighTaps<4>(sums, origin, starts, weights, count, levels); break;
    case 5: weighTaps<5>(sums, origin, starts, weights, count, levels); break;
    case 6: weighTaps<6>(sums, origin, starts, weights, count, levels); break;
    case 7: weighTaps<7>(sums, origin, starts, weights, count, levels); break;
    default: weighTaps<8>(sums, origin, starts, weights, count, levels); break;
    }
}

// The weighRows for this count of whole rows, carry and parts.
template <class Sum>
void weighRowsFor(Sum *out, const Sum *carry, Sum unit, const Byte *const *rows, int count, const Byte *top,
                  Sum topWeight, const Byte *bottom, Sum bottomWeight, std::size_t n)
{
    const bool parts = topWeight != 0 || bottomWeight != 0;
    const auto call = [&](auto kernel) { kernel(out, carry, unit, rows, top, topWeight, bottom, bottomWeight, n); };
    if (carry) {
        call(parts ? weighRows<0, true, true, Sum> : weighRows<0, true, false, Sum>);
        return;
    }
    switch (count) {
    case 0: call(parts ? weighRows<0, false, true, Sum> : weighRows<0, false, false, Sum>); break;
    case 1: call(parts ? weighRows<1, false, true, Sum> : weighRows<1, false, false, Sum>); break;
    case 2: call(parts ? weighRows<2, false, true, Sum> : weighRows<2, false, false, Sum>); break;
    case 3: call(parts ? weighRows<3, false, true, Sum> : weighRows<3, false, false, Sum>); break;
    default: call(parts ? weighRows<4, false, true, Sum> : weighRows<4, false, false, Sum>); break;
    }
}

// The addRows for this count of rows, 1 to 4.
template <class Sum>
void addRowsFor(Sum *carry, bool first, const Byte *const *rows, int count, std::size_t n)
{
    switch (count) {
    case 1: (first ? addRows<1, true, Sum> : addRows<1, false, Sum>)(carry, rows, n); break;
    case 2: (first ? addRows<2, true, Sum> : addRows<2, false, Sum>)(carry, rows, n); break;
    case 3: (first ? addRows<3, true, Sum> : addRows<3, false, Sum>)(carry, rows, n); break;
    default: (first ? addRows<4, true, Sum> : addRows<4, false, Sum>)(carry, rows, n); break;
    }
}

} // namespace

AreaScaler::AreaScaler(QSize source, QSize destination)
{
    if (source.isEmpty())
        return;
    source_ = source;
    destination_ = QSize(std::clamp(destination.width(), 1, source.width()),
                         std::clamp(destination.height(), 1, source.height()));
    const std::int64_t w = source_.width(), h = source_.height();
    const std::int64_t W = destination_.width(), H = destination_.height();
    columnUnit_ = W / std::gcd(w, W);
    columnSpan_ = w / std::gcd(w, W);
    rowUnit_ = H / std::gcd(h, H);
    rowSpan_ = h / std::gcd(h, H);

    // Shown column i covers [i * w', (i + 1) * w'); source column x covers
    // [x * W', (x + 1) * W').
    const double area = double(columnSpan_) * double(rowSpan_);
    middleWeight_ = double(columnUnit_) / area;
    const auto spanOf = [&](std::int64_t i) {
        const std::int64_t lo = i * columnSpan_, hi = lo + columnSpan_;
        const std::int64_t first = lo / columnUnit_;
        const std::int64_t end = (hi + columnUnit_ - 1) / columnUnit_;
        const std::int64_t firstShare = std::min((first + 1) * columnUnit_, hi) - lo;
        const std::int64_t lastShare = hi - std::max((end - 1) * columnUnit_, lo);
        return ColumnSpan{std::int32_t(first), std::int32_t(end - first), double(firstShare) / area,
                          double(lastShare) / area};
    };
    for (std::int64_t i = 0; i < W; ++i)
        taps_ = std::max(taps_, spanOf(i).count);
    if (taps_ > kTableTaps) {
        spans_.resize(std::size_t(W));
        for (std::int64_t i = 0; i < W; ++i)
            spans_[std::size_t(i)] = spanOf(i);
        return;
    }
    // Every shown column weighs taps_ source columns, the same number, so
    // that the loop over them has a fixed length; a start is moved left at
    // the right edge, the extra columns weighing 0.
    tapStarts_.resize(std::size_t(W));
    tapWeights_.assign(std::size_t(W) * std::size_t(taps_) * 4, 0.0f);
    for (std::int64_t i = 0; i < W; ++i) {
        const ColumnSpan span = spanOf(i);
        const std::int32_t start = std::min(span.first, std::int32_t(w - taps_));
        float *weight = &tapWeights_[std::size_t(i) * std::size_t(taps_) * 4] + 4 * (span.first - start);
        for (std::int32_t k = 0; k < span.count; ++k)
            for (int c = 0; c < 4; ++c)
                weight[4 * k + c] =
                    float(k == 0 ? span.firstWeight : k == span.count - 1 ? span.lastWeight : middleWeight_);
        tapStarts_[std::size_t(i)] = start;
    }
}

AreaScaler::RowFootprint AreaScaler::rowFootprint(std::int64_t j) const
{
    // Source rows [first, end) meet the shown row's footprint [lo, hi).
    const std::int64_t lo = j * rowSpan_, hi = lo + rowSpan_;
    RowFootprint rows;
    rows.first = lo / rowUnit_;
    rows.end = (hi + rowUnit_ - 1) / rowUnit_;
    // The first and the last row weigh their overlap when it is not whole.
    const std::int64_t topShare = std::min((rows.first + 1) * rowUnit_, hi) - lo;
    if (topShare < rowUnit_) {
        rows.top = rows.first++;
        rows.topShare = topShare;
    }
    if (rows.end > rows.first) {
        const std::int64_t bottomShare = hi - std::max((rows.end - 1) * rowUnit_, lo);
        if (bottomShare < rowUnit_) {
            rows.bottom = --rows.end;
            rows.bottomShare = bottomShare;
        }
    }
    if (rows.top < 0)
        rows.top = rows.bottom;
    else if (rows.bottom < 0)
        rows.bottom = rows.top;
    return rows;
}

template <class Sum>
void AreaScaler::sumRows(const RasterView &source, const RowFootprint &footprint, std::int32_t x, std::int32_t xEnd,
                         Sum *carry, Sum *sums) const
{
    const std::size_t offset = 4 * std::size_t(x), lanes = 4 * std::size_t(xEnd - x);
    const auto bytes = [&](std::int64_t y) {
        return reinterpret_cast<const Byte *>(source.row(std::int32_t(y))) + offset;
    };
    const std::int64_t y = footprint.first, end = footprint.end;
    // Up to four whole rows from row `from`.
    const Byte *rows[4] = {};
    const auto takeRows = [&](std::int64_t from) {
        const auto count = int(std::min<std::int64_t>(end - from, 4));
        for (int r = 0; r < count; ++r)
            rows[r] = bytes(from + r);
        return count;
    };
    const Byte *top = footprint.top >= 0 ? bytes(footprint.top) : nullptr;
    const Byte *bottom = footprint.bottom >= 0 ? bytes(footprint.bottom) : nullptr;
    const Sum unit = Sum(rowUnit_);
    const Sum topWeight = Sum(footprint.topShare), bottomWeight = Sum(footprint.bottomShare);
    if (end - y > 4) {
        // More than four whole rows go to the carry, four at a time.
        for (std::int64_t from = y; from < end; from += 4)
            addRowsFor(carry, from == y, rows, takeRows(from), lanes);
        weighRowsFor(sums, static_cast<const Sum *>(carry), unit, rows, 0, top, topWeight, bottom, bottomWeight,
                     lanes);
    } else {
        weighRowsFor(sums, static_cast<const Sum *>(nullptr), unit, rows, takeRows(y), top, topWeight, bottom,
                     bottomWeight, lanes);
    }
}

template <class Sum>
std::int32_t AreaScaler::weighTableColumns(const Sum *sums, std::int32_t origin, std::int32_t xEnd, std::int32_t next,
                                           std::int32_t *levels, QRgb *row) const
{
    // The shown columns whose taps all lie before xEnd (starts never
    // decrease).
    const auto last = std::int32_t(std::upper_bound(tapStarts_.begin() + next, tapStarts_.end(), xEnd - taps_)
                                   - tapStarts_.begin());
    weighTapsFor(taps_, sums, origin, tapStarts_.data() + next, tapWeights_.data() + 4 * std::ptrdiff_t(taps_) * next,
                 last - next, levels);
    packLevels(levels, last - next, row + next);
    return last;
}

template <class Sum>
std::int32_t AreaScaler::weighSpanColumns(const Sum *sums, std::int32_t x, std::int32_t xEnd, std::int32_t next,
                                          std::int32_t *levels, double *means, QRgb *row) const
{
    // The shown columns whose spans meet [x, xEnd); all but the last of them
    // end in it.
    const auto last = std::int32_t(std::partition_point(spans_.begin() + next, spans_.end(),
                                                        [&](const ColumnSpan &span) { return span.first < xEnd; })
                                   - spans_.begin());
    weighSpans(sums, x, xEnd, spans_.data() + next, last - next, middleWeight_, means);
    const std::int32_t done =
        last > next && spans_[std::size_t(last - 1)].first + spans_[std::size_t(last - 1)].count > xEnd ? last - 1
                                                                                                         : last;
    for (std::ptrdiff_t k = 0; k < 4 * std::ptrdiff_t(done - next); ++k)
        levels[k] = std::int32_t(means[k] + 0.5);
    packLevels(levels, done - next, row + next);
    // The column that goes on into the next block keeps its means, first;
    // the others' places start from 0 again.
    double *const finished = means + 4 * std::ptrdiff_t(done - next);
    std::copy(finished, finished + 4 * std::ptrdiff_t(last - done), means);
    std::fill(means + 4 * std::ptrdiff_t(last - done), finished + 4 * std::ptrdiff_t(last - done), 0.0);
    return done;
}

template <class Sum>
void AreaScaler::scaleRowsAs(const RasterView &source, QRgb *out, std::ptrdiff_t stride, std::int32_t top,
                             std::int32_t bottom) const
{
    const std::int32_t width = source.width;
    const bool table = taps_ <= kTableTaps;
    // Column sums are kept for a block of source columns and, ahead of it,
    // the last taps_ - 1 columns of the block before, where a shown column
    // that starts in one block and ends in the next finds them.
    const std::int32_t kept = table ? taps_ - 1 : 0;
    std::vector<Sum> carry(4 * std::size_t(kBlockColumns));
    std::vector<Sum> sums(4 * std::size_t(kBlockColumns + kept));
    Sum *const blockSums = sums.data() + 4 * std::ptrdiff_t(kept);
    // The levels of the shown columns finished in a block: those that end
    // in it, at most one for each of its columns, and taps_ - 1 more that
    // share the start moved left at the right edge; with spans, their means
    // so far, the first of them perhaps begun in the block before.
    std::vector<std::int32_t> levels(4 * std::size_t(kBlockColumns + kTableTaps));
    std::vector<double> means(table ? 0 : 4 * std::size_t(kBlockColumns + 1));

    for (std::int64_t j = top; j < bottom; ++j) {
        const RowFootprint footprint = rowFootprint(j);
        QRgb *const row = out + j * stride;
        // A block of source columns at a time, so that the scratch memory
        // stays small whatever the width: its column sums first, then the
        // shown columns they finish.
        std::int32_t next = 0; // the first shown column not yet weighed
        for (std::int32_t x = 0; x < width; x += kBlockColumns) {
            const std::int32_t xEnd = std::min(width, x + kBlockColumns);
            if (x > 0)
                std::copy_n(sums.begin() + 4 * std::ptrdiff_t(kBlockColumns), 4 * std::ptrdiff_t(kept), sums.begin());
            sumRows(source, footprint, x, xEnd, carry.data(), blockSums);
            next = table ? weighTableColumns(static_cast<const Sum *>(sums.data()), x - kept, xEnd, next,
                                             levels.data(), row)
                         : weighSpanColumns(static_cast<const Sum *>(blockSums), x, xEnd, next, levels.data(),
                                            means.data(), row);
        }
    }
}

void AreaScaler::scaleRows(const RasterView &source, QRgb *out, std::ptrdiff_t stride, std::int32_t top,
                           std::int32_t bottom) const
{
    if (!source || source.width != source_.width() || source.height != source_.height())
        return;
    top = std::max<std::int32_t>(top, 0);
    bottom = std::min<std::int32_t>(bottom, destination_.height());
    if (top >= bottom)
        return;
    // A column sum is at most 255 * h': in 32 bits where it fits, else in
    // double, where it is still exact (below 2^53 for any raster).
    if (255 * rowSpan_ <= std::numeric_limits<std::int32_t>::max())
        scaleRowsAs<std::int32_t>(source, out, stride, top, bottom);
    else
        scaleRowsAs<double>(source, out, stride, top, bottom);
}

std::pair<std::int32_t, std::int32_t> AreaScaler::destinationRows(std::int32_t sourceTop,
                                                                  std::int32_t sourceBottom) const
{
    const std::int64_t h = source_.height(), H = destination_.height();
    sourceTop = std::max<std::int32_t>(sourceTop, 0);
    sourceBottom = std::min<std::int32_t>(sourceBottom, std::int32_t(h));
    if (h <= 0 || sourceTop >= sourceBottom)
        return {0, 0};
    // Row y meets destination rows whose footprint [j*h, (j+1)*h) meets [y*H, (y+1)*H).
    const std::int64_t first = sourceTop * H / h;
    const std::int64_t last = (std::int64_t(sourceBottom) * H + h - 1) / h;
    return {std::int32_t(first), std::int32_t(std::min(last, H))};
}
