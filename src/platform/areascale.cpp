/*
 * Downscales a picture by area averaging: each destination pixel is the mean of the source pixels
 * its footprint covers, each weighted by how much of it lies inside. The constructor fixes both
 * sizes, and destination sizes are kept between 1 and the source size, so the scaler only shrinks.
 * scaleRows fills a range of destination rows from a source raster of exactly that size.
 * destinationRows tells which destination rows a changed band of source rows reaches, so only
 * those need scaling again.
 */
#include "platform/areascale.h"

#include <algorithm>
#include <cmath>

namespace {

// The share of source cell k (of n) that destination cell d (of m) covers,
// in units of 1/m of a source cell: the overlap of [k*m, (k+1)*m) with
// [d*n, (d+1)*n).
std::int64_t overlap(std::int64_t k, std::int64_t d, std::int64_t n, std::int64_t m)
{
    // Example: n = 3, m = 2. Source cell 1 spans [2, 4) and destination cell 0 spans [0, 3), so
    // the overlap is 1. Cell 0 gives 2, so cell 0 and cell 1 together give 3 = n.
    const std::int64_t lo = std::max(k * m, d * n);
    const std::int64_t hi = std::min((k + 1) * m, (d + 1) * n);
    return std::max<std::int64_t>(0, hi - lo);
}

} // namespace

AreaScaler::AreaScaler(QSize source, QSize destination)
{
    // An empty source leaves both sizes at their defaults.
    if (source.isEmpty())
        return;
    source_ = source;
    destination_ = QSize(std::clamp(destination.width(), 1, source.width()),
                         std::clamp(destination.height(), 1, source.height()));
}

void AreaScaler::scaleRows(const RasterView &source, QRgb *out, std::ptrdiff_t stride, std::int32_t top,
                           std::int32_t bottom) const
{
    // A raster of any other size writes nothing, so out is left as it was.
    if (!source || source.width != source_.width() || source.height != source_.height())
        return;
    const std::int64_t w = source_.width(), h = source_.height();
    const std::int64_t W = destination_.width(), H = destination_.height();
    top = std::max<std::int32_t>(top, 0);
    bottom = std::min<std::int32_t>(bottom, std::int32_t(H));
    for (std::int64_t j = top; j < bottom; ++j) {
        // Rows y0 to y1 are every source row that touches destination row j: the start rounds down
        // and the end rounds up.
        const std::int64_t y0 = j * h / H, y1 = ((j + 1) * h + H - 1) / H;
        for (std::int64_t i = 0; i < W; ++i) {
            const std::int64_t x0 = i * w / W, x1 = ((i + 1) * w + W - 1) / W;
            double sum[3] = {0, 0, 0};
            for (std::int64_t y = y0; y < y1; ++y) {
                const std::int64_t wy = overlap(y, j, h, H);
                const ColorRef *row = source.row(std::int32_t(y));
                for (std::int64_t x = x0; x < x1; ++x) {
                    const double weight = double(wy * overlap(x, i, w, W));
                    const ColorRef c = row[x];
                    sum[0] += weight * double(c & 0xFF);
                    sum[1] += weight * double(c >> 8 & 0xFF);
                    sum[2] += weight * double(c >> 16 & 0xFF);
                }
            }
            // The weights over one destination pixel add up to w in x and h in y, so w * h turns
            // the weighted sum back into 0..255.
            const double total = double(w * h);
            auto channel = [&](int k) { return std::uint32_t(std::lround(sum[k] / total)); };
            // The ColorRef's low byte (red) goes to bits 16..23, giving an opaque QRgb.
            out[j * stride + i] = 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
        }
    }
}

std::pair<std::int32_t, std::int32_t> AreaScaler::destinationRows(std::int32_t sourceTop,
                                                                  std::int32_t sourceBottom) const
{
    const std::int64_t h = source_.height(), H = destination_.height();
    sourceTop = std::max<std::int32_t>(sourceTop, 0);
    sourceBottom = std::min<std::int32_t>(sourceBottom, std::int32_t(h));
    if (h == 0 || sourceTop >= sourceBottom)
        return {0, 0};
    // Row y meets destination rows whose footprint [j*h, (j+1)*h) meets [y*H, (y+1)*H).
    const std::int64_t first = sourceTop * H / h;
    // Example: h = 3, H = 2, source rows [1, 2) give first 0 and last 2, because row 1 spans [2,
    // 4), which meets both [0, 3) and [3, 6).
    const std::int64_t last = (std::int64_t(sourceBottom) * H + h - 1) / h;
    return {std::int32_t(first), std::int32_t(std::min(last, H))};
}
