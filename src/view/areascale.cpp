#include "view/areascale.h"

#include "pixels/parallelbands.h"
#include "view/areakernels.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <vector>

// Exact weights: on each axis the footprints are whole numbers of units
// (areafootprint.h), and a shown pixel's weights sum to w' * h', the
// lengths of its footprint on the two axes.
//
// Each shown row is made in two steps (the kernels of areakernels.h). First
// the source rows under it are added up, each lane of each source column on
// its own, with their whole-number weights: the rows it covers wholly weigh
// H' each and are added without weight first, at most four at a time in 16
// bits; a row it covers in part (at most its first and its last) weighs its
// overlap. That column sum is exact, at most 255 * h': 32 bits hold it up to
// h' = 8421504, double above. Then each shown pixel takes the column sums
// under it, each weighted by its overlap over w' * h' (areacolumns.h), and
// rounds the result once. Where a shown column meets at most kTableTaps
// source columns (one up to about 7 source columns wide), that is done in
// float: each weight, column sum, product and sum rounds by at most 2^-24 of
// itself and every term is positive, so the mean is off by at most (8 + 2) *
// 2^-24 of itself, under 0.0002. Wider columns are weighed in double. Each
// lane is then within 0.5 + 0.0002 of the exact mean; and on an axis that is
// not shrunk each shown column (row) takes one source column (row) alone.
//
// The picture is read once, row after row, kBlockColumns source columns at
// a time, and shown columns are written as they are finished, so that the
// scratch memory of a call is a few blocks whatever the picture's size (the
// tables built at construction take a few dozen bytes a shown column); a row
// that two shown rows share is read again from cache.

namespace {

using namespace areakernels;

// Source columns summed at a time.
constexpr std::int32_t kBlockColumns = 2048;

// sums[4 * k + lane] = the weighted sum over the rows of cover of source
// column x + k's lane, for x + k < xEnd; carry is scratch of the same
// length. rowUnit is the row axis's unit.
template <class Sum>
void sumRows(const RasterView &source, const AreaFootprint::Cover &cover, std::int64_t rowUnit, std::int32_t x,
             std::int32_t xEnd, Sum *carry, Sum *sums)
{
    const std::size_t offset = 4 * std::size_t(x), lanes = 4 * std::size_t(xEnd - x);
    const auto bytes = [&](std::int64_t y) {
        return reinterpret_cast<const Byte *>(source.row(std::int32_t(y))) + offset;
    };
    const std::int64_t y = cover.first, end = cover.end;
    // Up to four whole rows from row `from`.
    const Byte *rows[4] = {};
    const auto takeRows = [&](std::int64_t from) {
        const auto count = int(std::min<std::int64_t>(end - from, 4));
        for (int r = 0; r < count; ++r)
            rows[r] = bytes(from + r);
        return count;
    };
    const Byte *top = cover.top >= 0 ? bytes(cover.top) : nullptr;
    const Byte *bottom = cover.bottom >= 0 ? bytes(cover.bottom) : nullptr;
    const Sum unit = Sum(rowUnit);
    const Sum topWeight = Sum(cover.topShare), bottomWeight = Sum(cover.bottomShare);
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

// Weighs the shown columns from next on that the column sums up to xEnd
// finish, by the table, writes them to row, and returns the first shown
// column not yet finished. sums holds the column sums from source column
// origin on.
template <class Sum>
std::int32_t weighTableColumns(const AreaColumns &columns, const Sum *sums, std::int32_t origin, std::int32_t xEnd,
                               std::int32_t next, std::int32_t *levels, QRgb *row)
{
    const std::int32_t taps = columns.taps();
    const std::vector<std::int32_t> &starts = columns.tapStarts();
    // The shown columns whose taps all lie before xEnd (starts never
    // decrease).
    const auto last = std::int32_t(std::upper_bound(starts.begin() + next, starts.end(), xEnd - taps) - starts.begin());
    weighTapsFor(taps, sums, origin, starts.data() + next, columns.tapWeights().data() + 4 * std::ptrdiff_t(taps) * next,
                 last - next, levels);
    packLevels(levels, last - next, row + next);
    return last;
}

// The same by the spans: sums holds the column sums of [x, xEnd), and means
// the means so far of the shown column begun in the block before, if any,
// with room for the block's.
template <class Sum>
std::int32_t weighSpanColumns(const AreaColumns &columns, const Sum *sums, std::int32_t x, std::int32_t xEnd,
                              std::int32_t next, std::int32_t *levels, double *means, QRgb *row)
{
    const std::vector<AreaColumns::Span> &spans = columns.spans();
    // The shown columns whose spans meet [x, xEnd); all but the last of them
    // end in it.
    const auto last = std::int32_t(std::partition_point(spans.begin() + next, spans.end(),
                                                        [&](const AreaColumns::Span &span) { return span.first < xEnd; })
                                   - spans.begin());
    weighSpans(sums, x, xEnd, spans.data() + next, last - next, columns.middleWeight(), means);
    const std::int32_t done =
        last > next && spans[std::size_t(last - 1)].first + spans[std::size_t(last - 1)].count > xEnd ? last - 1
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

// Destination rows [top, bottom), with column sums in Sum.
template <class Sum>
void scaleRowsAs(const AreaFootprint &rowAxis, const AreaColumns &columns, const RasterView &source, QRgb *out,
                 std::ptrdiff_t stride, std::int32_t top, std::int32_t bottom)
{
    const std::int32_t width = source.width;
    const bool table = columns.table();
    const std::int32_t taps = columns.taps();
    // Column sums are kept for a block of source columns and, ahead of it,
    // the last taps - 1 columns of the block before, where a shown column
    // that starts in one block and ends in the next finds them.
    const std::int32_t kept = table ? taps - 1 : 0;
    std::vector<Sum> carry(4 * std::size_t(kBlockColumns));
    std::vector<Sum> sums(4 * std::size_t(kBlockColumns + kept));
    Sum *const blockSums = sums.data() + 4 * std::ptrdiff_t(kept);
    // The levels of the shown columns finished in a block: those that end
    // in it, at most one for each of its columns, and taps - 1 more that
    // share the start moved left at the right edge; with spans, their means
    // so far, the first of them perhaps begun in the block before.
    std::vector<std::int32_t> levels(4 * std::size_t(kBlockColumns + AreaColumns::kTableTaps));
    std::vector<double> means(table ? 0 : 4 * std::size_t(kBlockColumns + 1));

    for (std::int64_t j = top; j < bottom; ++j) {
        const AreaFootprint::Cover cover = rowAxis.cover(j);
        QRgb *const row = out + j * stride;
        // A block of source columns at a time, so that the scratch memory
        // stays small whatever the width: its column sums first, then the
        // shown columns they finish.
        std::int32_t next = 0; // the first shown column not yet weighed
        for (std::int32_t x = 0; x < width; x += kBlockColumns) {
            const std::int32_t xEnd = std::min(width, x + kBlockColumns);
            if (x > 0)
                std::copy_n(sums.begin() + 4 * std::ptrdiff_t(kBlockColumns), 4 * std::ptrdiff_t(kept), sums.begin());
            sumRows(source, cover, rowAxis.unit(), x, xEnd, carry.data(), blockSums);
            next = table ? weighTableColumns(columns, static_cast<const Sum *>(sums.data()), x - kept, xEnd, next,
                                             levels.data(), row)
                         : weighSpanColumns(columns, static_cast<const Sum *>(blockSums), x, xEnd, next,
                                            levels.data(), means.data(), row);
        }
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
    columns_ = AreaFootprint(source_.width(), destination_.width());
    rows_ = AreaFootprint(source_.height(), destination_.height());
    weights_ = AreaColumns(columns_, destination_.width(), source_.width(), rows_.length());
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
    const bool wholeSums = 255 * rows_.length() <= std::numeric_limits<std::int32_t>::max();
    // Shown rows are independent of each other: bands of them on every core,
    // each band with scratch memory of its own, weighed by the source bytes
    // under a shown row. Short of memory in any band, it throws here, on the
    // calling thread.
    const std::size_t sourceBytes =
        std::size_t(source.width) * sizeof(ColorRef) * std::size_t(source.height) / std::size_t(destination_.height());
    std::atomic<bool> shortOfMemory = false;
    ForEachBand(bottom - top, sourceBytes, [&](std::int32_t first, std::int32_t end) {
        try {
            if (wholeSums)
                scaleRowsAs<std::int32_t>(rows_, weights_, source, out, stride, top + first, top + end);
            else
                scaleRowsAs<double>(rows_, weights_, source, out, stride, top + first, top + end);
        } catch (const std::bad_alloc &) {
            shortOfMemory = true;
        }
    });
    if (shortOfMemory)
        throw std::bad_alloc();
}

std::pair<std::int32_t, std::int32_t> AreaScaler::destinationRows(std::int32_t sourceTop,
                                                                  std::int32_t sourceBottom) const
{
    return rows_.meeting(sourceTop, sourceBottom);
}
