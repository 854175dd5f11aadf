#include "files/tiffbuffers.h"
#include "files/keepposition.h"
#include "files/tiff/tiffdirectory.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// A value read from the file as a qint64: kMax when it does not fit.
qint64 clamped(std::uint64_t value)
{
    return value > std::uint64_t(kMax) ? kMax : qint64(value);
}

// a times b, or kMax when that would not fit.
qint64 times(qint64 a, qint64 b)
{
    if (a <= 0 || b <= 0)
        return 0;
    return a > kMax / b ? kMax : a * b;
}

// The bytes of rows rows of width pixels, samples samples each of bits bits.
qint64 rowsBytes(qint64 rows, qint64 width, qint64 samples, qint64 bits)
{
    const qint64 rowBits = times(times(width, samples), bits);
    return times(rows, rowBits / 8 + (rowBits % 8 != 0));
}

qint64 largestBuffer(QIODevice &device, qint64 start)
{
    const std::optional<TiffDirectory> directory = TiffDirectory::read(TiffBytes(device, start));
    if (!directory)
        return 0;
    const auto value = [&](TiffDirectory::Tag tag) -> std::optional<qint64> {
        const std::optional<std::uint64_t> v = directory->first(tag);
        return v ? std::optional<qint64>(clamped(*v)) : std::nullopt;
    };
    const std::optional<qint64> width = value(TiffDirectory::ImageWidth), length = value(TiffDirectory::ImageLength);
    if (!width || !length)
        return 0;
    const qint64 bits = clamped(directory->largest(TiffDirectory::BitsPerSample).value_or(1));
    const qint64 samples = value(TiffDirectory::SamplesPerPixel).value_or(1);
    // Planes stored apart hold one sample of each pixel a row.
    const qint64 rowSamples = value(TiffDirectory::PlanarConfig).value_or(1) == 2 ? 1 : samples;

    qint64 decoded = 0;
    std::optional<std::uint64_t> stored;
    const std::optional<qint64> tileWidth = value(TiffDirectory::TileWidth);
    const std::optional<qint64> tileLength = value(TiffDirectory::TileLength);
    if (tileWidth || tileLength) {
        decoded = rowsBytes(tileLength.value_or(0), tileWidth.value_or(0), rowSamples, bits);
        stored = directory->largest(TiffDirectory::TileByteCounts);
    } else {
        const qint64 rows = std::min(*length, value(TiffDirectory::RowsPerStrip).value_or(*length));
        decoded = rowsBytes(rows, *width, rowSamples, bits);
        stored = directory->largest(TiffDirectory::StripByteCounts);
    }
    return std::max(decoded, std::min(clamped(stored.value_or(0)), device.size() - start));
}

} // namespace

qint64 TiffLargestBuffer(QIODevice &device)
{
    if (device.isSequential())
        return 0;
    const KeepPosition keep(device);
    return largestBuffer(device, keep.start());
}
