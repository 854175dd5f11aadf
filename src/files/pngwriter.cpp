#include "files/pngwriter.h"

#include "pixels/parallelbands.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Raw bytes (filter bytes and RGB) in a band: about a megabyte.
constexpr std::size_t kPngBandBytes = std::size_t{1} << 20;
// The longest row zlib takes in one call, with room to spare.
constexpr std::size_t kMaxRowBytes = 0x3FFFFFFF;

constexpr unsigned char kFilterNone = 0;
constexpr unsigned char kFilterUp = 2;

void putBigEndian32(unsigned char *to, std::uint32_t v)
{
    to[0] = static_cast<unsigned char>(v >> 24);
    to[1] = static_cast<unsigned char>(v >> 16);
    to[2] = static_cast<unsigned char>(v >> 8);
    to[3] = static_cast<unsigned char>(v);
}

// Row y as PNG stores it: its filter byte, then each pixel's red, green and
// blue, less the pixel above's where the row has one (filter Up).
void filteredRow(const Picture &picture, std::int32_t y, unsigned char *out)
{
    const ColorRef *row = picture.row(y);
    const std::size_t width = std::size_t(picture.width());
    *out++ = y == 0 ? kFilterNone : kFilterUp;
    if (y == 0) {
        for (std::size_t x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<unsigned char>(RedOf(row[x]));
            out[1] = static_cast<unsigned char>(GreenOf(row[x]));
            out[2] = static_cast<unsigned char>(BlueOf(row[x]));
        }
        return;
    }
    const ColorRef *above = picture.row(y - 1);
    for (std::size_t x = 0; x < width; ++x, out += 3) {
        out[0] = static_cast<unsigned char>(RedOf(row[x]) - RedOf(above[x]));
        out[1] = static_cast<unsigned char>(GreenOf(row[x]) - GreenOf(above[x]));
        out[2] = static_cast<unsigned char>(BlueOf(row[x]) - BlueOf(above[x]));
    }
}

// One band's rows deflated, and the Adler-32 checksum of their raw bytes.
struct Band {
    std::vector<unsigned char> deflated;
    uLong adler = 0;
    uLong rawBytes = 0;
};

// Rows [first, end) into band; the last band ends the deflate stream, the
// others end on a byte boundary. False when memory runs out.
bool deflateBand(const Picture &picture, std::int32_t first, std::int32_t end, bool last, Band &band)
{
    const std::size_t rowBytes = 1 + 3 * std::size_t(picture.width());
    std::vector<unsigned char> raw;
    try {
        raw.resize(rowBytes * std::size_t(end - first));
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (std::int32_t y = first; y < end; ++y)
        filteredRow(picture, y, raw.data() + rowBytes * std::size_t(y - first));
    band.rawBytes = uLong(raw.size());
    band.adler = adler32(adler32(0, nullptr, 0), raw.data(), uInt(raw.size()));

    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool done = false;
    try {
        // A sync flush adds at most a few bytes to what deflateBound allows.
        band.deflated.resize(deflateBound(&stream, uLong(raw.size())) + 16);
        stream.next_in = raw.data();
        stream.avail_in = uInt(raw.size());
        stream.next_out = band.deflated.data();
        stream.avail_out = uInt(band.deflated.size());
        const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        done = stream.avail_in == 0 && (last ? status == Z_STREAM_END : status == Z_OK && stream.avail_out > 0);
        band.deflated.resize(band.deflated.size() - stream.avail_out);
    } catch (const std::bad_alloc &) {
    }
    deflateEnd(&stream);
    return done;
}

// A chunk of type and data appended to png: length, type, data, CRC.
void appendChunk(QByteArray &png, const char *type, const unsigned char *data, std::size_t size)
{
    unsigned char length[4];
    putBigEndian32(length, std::uint32_t(size));
    png.append(reinterpret_cast<const char *>(length), 4);
    png.append(type, 4);
    png.append(reinterpret_cast<const char *>(data), qsizetype(size));
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    if (size > 0) // zlib takes a null buffer as a request for the initial value
        crc = crc32(crc, data, uInt(size));
    unsigned char check[4];
    putBigEndian32(check, std::uint32_t(crc));
    png.append(reinterpret_cast<const char *>(check), 4);
}

} // namespace

QByteArray WritePng(const Picture &picture)
{
    if (picture.isEmpty())
        return {};
    const std::size_t rowBytes = 1 + 3 * std::size_t(picture.width());
    if (rowBytes > kMaxRowBytes)
        throw std::bad_alloc(); // a row of some 357 million pixels
    const std::size_t bandRows = std::max<std::size_t>(kPngBandBytes / rowBytes, 1);
    const std::size_t height = std::size_t(picture.height());
    const std::size_t bandCount = (height + bandRows - 1) / bandRows;
    std::vector<Band> bands(bandCount);
    std::atomic<bool> failed = false;
    ForEachBand(std::int32_t(bandCount), bandRows * rowBytes, [&](std::int32_t firstBand, std::int32_t endBand) {
        for (std::int32_t b = firstBand; b < endBand; ++b) {
            const std::size_t first = std::size_t(b) * bandRows;
            const std::size_t end = std::min(height, first + bandRows);
            if (!deflateBand(picture, std::int32_t(first), std::int32_t(end), std::size_t(b) + 1 == bandCount,
                             bands[std::size_t(b)]))
                failed = true;
        }
    });
    if (failed)
        throw std::bad_alloc();

    // The zlib stream: its header (deflate, 32 KB window, the fastest
    // level), the bands, the checksum of all the raw bytes.
    std::vector<unsigned char> stream{0x78, 0x01};
    uLong adler = adler32(0, nullptr, 0);
    std::size_t deflatedBytes = 0;
    for (const Band &band : bands)
        deflatedBytes += band.deflated.size();
    stream.reserve(2 + deflatedBytes + 4);
    for (Band &band : bands) {
        stream.insert(stream.end(), band.deflated.begin(), band.deflated.end());
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawBytes));
        std::vector<unsigned char>().swap(band.deflated);
    }
    unsigned char check[4];
    putBigEndian32(check, std::uint32_t(adler));
    stream.insert(stream.end(), check, check + 4);

    QByteArray png;
    png.reserve(qsizetype(8 + 25 + stream.size() + (stream.size() / kMaxIdatBytes + 1) * 12 + 12));
    png.append("\x89PNG\r\n\x1a\n", 8);
    unsigned char header[13];
    putBigEndian32(header, std::uint32_t(picture.width()));
    putBigEndian32(header + 4, std::uint32_t(picture.height()));
    header[8] = 8;  // bits a sample
    header[9] = 2;  // RGB
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering, a filter byte a row
    header[12] = 0; // not interlaced
    appendChunk(png, "IHDR", header, sizeof header);
    for (std::size_t at = 0; at < stream.size(); at += kMaxIdatBytes)
        appendChunk(png, "IDAT", stream.data() + at, std::min(kMaxIdatBytes, stream.size() - at));
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}
