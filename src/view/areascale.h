#pragma once
// Shrinks a raster for display with a box filter: each shown pixel is the
// average of the picture pixels under its footprint, each weighted by the
// share of its area that the footprint covers. A fine pattern therefore
// shows as its mean colour, never as stripes or moiré.
//
// For a w x h source shown as W x H (1 <= W <= w, 1 <= H <= h), the
// destination pixel (i, j) covers the source rectangle
//
//   x in [i * w / W, (i + 1) * w / W),  y in [j * h / H, (j + 1) * h / H)
//
// and each of its channels is the area-weighted mean of the source channels
// there, within 1 of the exact mean. A size that is not shrunk on an axis
// (W == w or H == h) copies that axis exactly.
//
// Display only: nothing here writes the picture, and the picture's pixels
// are never rounded through a shown copy.

#include "pixels/surfaces.h"

#include <QRgb>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class AreaScaler
{
public:
    // source and destination sizes; destination is clamped into
    // 1..source on each axis. An empty source gives an empty scaler.
    AreaScaler(QSize source, QSize destination);

    QSize source() const { return source_; }
    QSize destination() const { return destination_; }

    // Writes destination rows [top, bottom) as opaque QRgb into out, whose
    // row y starts at out + y * stride (stride in pixels). source must have
    // the size given at construction; nothing is written otherwise.
    void scaleRows(const RasterView &source, QRgb *out, std::ptrdiff_t stride, std::int32_t top,
                   std::int32_t bottom) const;

    // The destination rows [first, last) whose footprints meet source rows
    // [sourceTop, sourceBottom): what to scale again after those rows changed.
    std::pair<std::int32_t, std::int32_t> destinationRows(std::int32_t sourceTop, std::int32_t sourceBottom) const;

private:
    // A shown column's footprint: its first source column, how many it
    // meets, and the weights of the first and the last of them; those
    // between weigh middleWeight_. Weights are overlaps over w' * h' (see
    // areascale.cpp), so the weighted column sums add up to the mean.
    struct ColumnSpan {
        std::int32_t first;
        std::int32_t count;
        double firstWeight;
        double lastWeight;
    };

    // The source rows under a shown row: the rows it covers wholly,
    // [first, end), and the rows it covers in part, top and bottom, each with
    // its overlap; a lone part row is both, one of them with overlap 0, and
    // with none both are -1.
    struct RowFootprint {
        std::int64_t first = 0;
        std::int64_t end = 0;
        std::int64_t top = -1;
        std::int64_t bottom = -1;
        std::int64_t topShare = 0;
        std::int64_t bottomShare = 0;
    };
    RowFootprint rowFootprint(std::int64_t j) const;

    // Destination rows [top, bottom), with column sums in Sum.
    template <class Sum>
    void scaleRowsAs(const RasterView &source, QRgb *out, std::ptrdiff_t stride, std::int32_t top,
                     std::int32_t bottom) const;
    // The first step: sums[4 * k + lane] = the weighted sum over the
    // footprint's rows of source column x + k's lane, for x + k < xEnd;
    // carry is scratch of the same length.
    template <class Sum>
    void sumRows(const RasterView &source, const RowFootprint &footprint, std::int32_t x, std::int32_t xEnd,
                 Sum *carry, Sum *sums) const;
    // The second step: weighs the shown columns from next on that the column
    // sums up to xEnd finish, writes them to row, and returns the first
    // shown column not yet finished. With the table, sums holds the column
    // sums from source column origin on; with spans, those of [x, xEnd), and
    // means the means so far of the shown column begun in the block before,
    // if any, with room for the block's.
    template <class Sum>
    std::int32_t weighTableColumns(const Sum *sums, std::int32_t origin, std::int32_t xEnd, std::int32_t next,
                                   std::int32_t *levels, QRgb *row) const;
    template <class Sum>
    std::int32_t weighSpanColumns(const Sum *sums, std::int32_t x, std::int32_t xEnd, std::int32_t next,
                                  std::int32_t *levels, double *means, QRgb *row) const;

    QSize source_;
    QSize destination_;
    // A source column is columnUnit_ long and a shown one columnSpan_; rows
    // likewise (W', w', H', h' in areascale.cpp).
    std::int64_t columnUnit_ = 1;
    std::int64_t columnSpan_ = 1;
    std::int64_t rowUnit_ = 1;
    std::int64_t rowSpan_ = 1;
    // The most source columns a shown column meets. Up to kTableTaps, shown
    // column i weighs taps_ columns from tapStarts_[i], with the weights
    // tapWeights_[i * taps_ * 4 ...], each four times, once for each lane,
    // and 0 outside its footprint; above, it weighs its span, spans_[i].
    static constexpr std::int32_t kTableTaps = 8;
    std::int32_t taps_ = 0;
    std::vector<std::int32_t> tapStarts_;
    std::vector<float> tapWeights_;
    double middleWeight_ = 0;
    std::vector<ColumnSpan> spans_;
};
