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
#include "view/areacolumns.h"
#include "view/areafootprint.h"

#include <QRgb>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <utility>

class AreaScaler
{
public:
    // source and destination sizes; destination is clamped into
    // 1..source on each axis. An empty source gives an empty scaler.
    AreaScaler(QSize source, QSize destination);

    QSize source() const { return source_; }
    QSize destination() const { return destination_; }

    // Writes destination rows [top, bottom) as opaque QRgb into out, whose
    // row y starts at out + y * stride (stride in pixels), in bands of rows on
    // every core (pixels/parallelbands.h). source must have the size given at
    // construction; nothing is written otherwise. Throws std::bad_alloc when
    // its scratch memory cannot be had.
    void scaleRows(const RasterView &source, QRgb *out, std::ptrdiff_t stride, std::int32_t top,
                   std::int32_t bottom) const;

    // The destination rows [first, last) whose footprints meet source rows
    // [sourceTop, sourceBottom): what to scale again after those rows changed.
    std::pair<std::int32_t, std::int32_t> destinationRows(std::int32_t sourceTop, std::int32_t sourceBottom) const;

private:
    QSize source_;
    QSize destination_;
    AreaFootprint columns_;
    AreaFootprint rows_;
    AreaColumns weights_;
};
