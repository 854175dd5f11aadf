#include "files/hdrraster.h"

#include "files/rasterconversion.h"
#include "pixels/parallelbands.h"
#include "pixels/pixelbuffer.h"

#include <QColor>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Pixels converted at a time.
constexpr int kRun = 512;

// One row of the raster into out, a run of values at a time, as 16-bit
// values on the stack: copied (a row's bytes need not be aligned for
// 16-bit reads) or widened.
void convertInRuns(const HdrRaster &raster, const HdrToSrgb &tone, const std::uint8_t *row, ColorRef *out)
{
    const int channels = raster.alpha ? 4 : 3;
    const bool deep = raster.bits > 8;
    std::uint16_t run[kRun * 4];
    for (int x = 0; x < raster.width; x += kRun) {
        const int n = std::min(kRun, raster.width - x);
        const std::size_t values = std::size_t(n) * std::size_t(channels);
        const std::uint8_t *in = row + std::size_t(x) * std::size_t(channels) * (deep ? 2 : 1);
        if (deep)
            std::memcpy(run, in, values * 2);
        else
            std::copy(in, in + values, run);
        tone.convert(run, channels, out + x, std::size_t(n));
    }
}

// One row of the raster into out.
void toneMapRow(const HdrRaster &raster, const HdrToSrgb &tone, const std::uint8_t *row, ColorRef *out)
{
    const int channels = raster.alpha ? 4 : 3;
    const bool deep = raster.bits > 8;
    if (deep && reinterpret_cast<std::uintptr_t>(row) % alignof(std::uint16_t) == 0) {
        // The decoders' rows of 16-bit values, read where they lie.
        tone.convert(reinterpret_cast<const std::uint16_t *>(row), channels, out, std::size_t(raster.width));
    } else {
        convertInRuns(raster, tone, row, out);
    }
    if (!raster.alpha)
        return;
    const std::uint32_t max = (1u << std::clamp(raster.bits, 1, 16)) - 1;
    for (int x = 0; x < raster.width; ++x) {
        std::uint16_t value = 0;
        if (deep)
            std::memcpy(&value, row + (std::size_t(x) * 4 + 3) * 2, 2);
        else
            value = row[std::size_t(x) * 4 + 3];
        const std::uint32_t a = (std::min<std::uint32_t>(value, max) * 255 + (max - 1) / 2) / max;
        const ColorRef c = out[x];
        const QRgb argb = qRgba(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c)), int(a));
        out[x] = raster.premultiplied ? fromPremultiplied(argb) : fromArgb(argb);
    }
}

} // namespace

Picture ToneMappedPicture(const HdrRaster &raster, const HdrToSrgb &tone)
{
    PixelBuffer pixels(std::size_t(raster.width) * std::size_t(raster.height));
    ColorRef *out = pixels.data();
    ForEachBand(raster.height, std::size_t(raster.width) * sizeof(ColorRef), [&](std::int32_t first, std::int32_t end) {
        for (std::int32_t y = first; y < end; ++y)
            toneMapRow(raster, tone, raster.rows + std::size_t(y) * raster.stride,
                       out + std::size_t(y) * std::size_t(raster.width));
    });
    return Picture(raster.width, raster.height, std::move(pixels));
}
