#include "files/tiffbuffers.h"
#include "files/keepposition.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// a times b, or kMax when that would not fit.
qint64 times(qint64 a, qint64 b)
{
    if (a <= 0 || b <= 0)
        return 0;
    return a > kMax / b ? kMax : a * b;
}

// One field of a directory entry: its type (3 short, 4 long), how many
// values, and the four bytes that hold them or their offset.
struct Entry {
    std::uint32_t type = 0;
    qint64 count = 0;
    const char *value = nullptr;
};

class Directory
{
public:
    Directory(QIODevice &device, qint64 start, bool little) : device_(device), start_(start), little_(little) { }

    std::uint32_t u16(const char *p) const
    {
        const auto *u = reinterpret_cast<const uchar *>(p);
        return little_ ? std::uint32_t(u[0] | u[1] << 8) : std::uint32_t(u[0] << 8 | u[1]);
    }
    std::uint32_t u32(const char *p) const
    {
        const auto *u = reinterpret_cast<const uchar *>(p);
        return little_ ? std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16
                             | std::uint32_t(u[3]) << 24
                       : std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
    }

    // count bytes at offset from the file's start, or nothing when the file
    // has fewer.
    QByteArray readAt(qint64 offset, qint64 count) const
    {
        if (offset < 0 || count < 0 || count > device_.size() - start_ - offset || !device_.seek(start_ + offset))
            return QByteArray();
        QByteArray bytes = device_.read(count);
        return bytes.size() == count ? bytes : QByteArray();
    }

    // The first value of a short or long field.
    std::optional<qint64> first(const Entry &entry) const
    {
        if (entry.count < 1 || (entry.type != 3 && entry.type != 4))
            return std::nullopt;
        return entry.type == 3 ? u16(entry.value) : u32(entry.value);
    }

    // The largest of the field's short or long values, read in slices, so
    // that a field of a million values costs a million steps and no more
    // memory than a slice; nothing when they do not lie within the file.
    std::optional<qint64> largest(const Entry &entry) const
    {
        if (entry.count < 1 || (entry.type != 3 && entry.type != 4))
            return std::nullopt;
        const qint64 size = entry.type == 3 ? 2 : 4;
        const auto value = [&](const char *p) -> qint64 { return size == 2 ? u16(p) : u32(p); };
        if (entry.count * size <= 4) {
            qint64 most = 0;
            for (qint64 i = 0; i < entry.count; ++i)
                most = std::max(most, value(entry.value + i * size));
            return most;
        }
        constexpr qint64 kSliceValues = 16 * 1024;
        qint64 most = 0;
        const qint64 offset = u32(entry.value);
        for (qint64 at = 0; at < entry.count; at += kSliceValues) {
            const qint64 n = std::min(kSliceValues, entry.count - at);
            const QByteArray slice = readAt(offset + at * size, n * size);
            if (slice.isEmpty())
                return std::nullopt;
            for (qint64 i = 0; i < n; ++i)
                most = std::max(most, value(slice.constData() + i * size));
        }
        return most;
    }

private:
    QIODevice &device_;
    qint64 start_;
    bool little_;
};

// The bytes of rows rows of width pixels, samples samples each of bits bits.
qint64 rowsBytes(qint64 rows, qint64 width, qint64 samples, qint64 bits)
{
    const qint64 rowBits = times(times(width, samples), bits);
    return times(rows, rowBits / 8 + (rowBits % 8 != 0));
}

qint64 largestBuffer(QIODevice &device, qint64 start)
{
    const Directory reader(device, start, true);
    const QByteArray header = reader.readAt(0, 8);
    if (header.size() != 8 || (!header.startsWith("II") && !header.startsWith("MM")))
        return 0;
    const Directory directory(device, start, header.startsWith("II"));
    const qint64 at = directory.u32(header.constData() + 4);
    const QByteArray countBytes = directory.readAt(at, 2);
    if (countBytes.size() != 2)
        return 0;
    const qint64 count = directory.u16(countBytes.constData());
    const QByteArray entries = directory.readAt(at + 2, count * 12);
    if (entries.size() != count * 12)
        return 0;

    enum Tag : std::uint32_t {
        Width = 256, Length = 257, Bits = 258, Samples = 277, RowsPerStrip = 278, StripByteCounts = 279,
        Planar = 284, TileWidth = 322, TileLength = 323, TileByteCounts = 325,
    };
    constexpr std::uint32_t kTags[] = {Width, Length, Bits, Samples, RowsPerStrip, StripByteCounts, Planar,
                                       TileWidth, TileLength, TileByteCounts};
    Entry found[std::size(kTags)];
    for (qint64 i = 0; i < count; ++i) {
        const char *entry = entries.constData() + i * 12;
        const std::uint32_t tag = directory.u16(entry);
        for (std::size_t t = 0; t < std::size(kTags); ++t)
            if (kTags[t] == tag && found[t].value == nullptr) // the first of a tag counts, as for the decoder
                found[t] = {directory.u16(entry + 2), directory.u32(entry + 4), entry + 8};
    }
    const auto field = [&](Tag tag) -> const Entry & {
        return found[std::size_t(std::find(std::begin(kTags), std::end(kTags), tag) - std::begin(kTags))];
    };

    const std::optional<qint64> width = directory.first(field(Width)), length = directory.first(field(Length));
    if (!width || !length)
        return 0;
    const qint64 bits = directory.largest(field(Bits)).value_or(1);
    const qint64 samples = directory.first(field(Samples)).value_or(1);
    // Planes stored apart hold one sample of each pixel a row.
    const qint64 rowSamples = directory.first(field(Planar)).value_or(1) == 2 ? 1 : samples;

    qint64 decoded = 0;
    std::optional<qint64> stored;
    const std::optional<qint64> tileWidth = directory.first(field(TileWidth));
    const std::optional<qint64> tileLength = directory.first(field(TileLength));
    if (tileWidth || tileLength) {
        decoded = rowsBytes(tileLength.value_or(0), tileWidth.value_or(0), rowSamples, bits);
        stored = directory.largest(field(TileByteCounts));
    } else {
        const qint64 rows = std::min(*length, directory.first(field(RowsPerStrip)).value_or(*length));
        decoded = rowsBytes(rows, *width, rowSamples, bits);
        stored = directory.largest(field(StripByteCounts));
    }
    return std::max(decoded, std::min(stored.value_or(0), device.size() - start));
}

} // namespace

qint64 TiffLargestBuffer(QIODevice &device)
{
    if (device.isSequential())
        return 0;
    const KeepPosition keep(device);
    return largestBuffer(device, keep.start());
}
