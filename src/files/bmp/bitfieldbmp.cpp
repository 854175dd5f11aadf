#include "files/bmp/bitfieldbmp.h"

#include "files/bmp/bmprows.h"

#include "files/picturefileerror.h"
#include "files/rasterconversion.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kNoCompression = 0, kBitfields = 3, kAlphaBitfields = 6;

std::uint32_t le(std::string_view bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

// What the headers say, as far as these pixels need it.
struct Header {
    std::int32_t width = 0;
    std::int32_t height = 0; // negative: top-down
    int bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t headerSize = 0;
    std::uint32_t pixelOffset = 0;
};

// How many bytes of headers and masks come before the pixels may.
std::size_t headersBytes(const Header &h)
{
    std::size_t bytes = kFileHeader + h.headerSize;
    if (h.headerSize == 40 && h.compression == kBitfields)
        bytes += 12;
    else if (h.headerSize == 40 && h.compression == kAlphaBitfields)
        bytes += 16;
    return bytes;
}

bool knownHeaderSize(std::uint32_t size)
{
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The header's fields, when head holds them (the first 54 bytes).
bool readHeader(std::string_view head, Header &h)
{
    if (head.size() < kFileHeader + 40 || !head.starts_with("BM"))
        return false;
    h.pixelOffset = le(head, 10, 4);
    h.headerSize = le(head, 14, 4);
    h.width = std::int32_t(le(head, 18, 4));
    h.height = std::int32_t(le(head, 22, 4));
    h.bitCount = int(le(head, 28, 2));
    h.compression = le(head, 30, 4);
    return knownHeaderSize(h.headerSize) && le(head, 26, 2) == 1;
}

// v of a field of bits bits as an 8-bit level: v * 255 / (2^bits - 1) to
// nearest, which is never halfway (2^bits - 1 is odd, v * 510 even).
std::uint32_t scaled(std::uint64_t v, int bits)
{
    const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
    return std::uint32_t((v * 510 + top) / (2 * top));
}

// One field of a pixel: where it lies, how wide it is, and for fields of up
// to 16 bits the level of each value, worked out once.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    std::vector<std::uint8_t> levels;

    explicit Field(std::uint32_t m) : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m))
    {
        if (bits == 0 || bits > 16)
            return;
        levels.resize(std::size_t{1} << bits);
        for (std::size_t v = 0; v < levels.size(); ++v)
            levels[v] = std::uint8_t(scaled(v, bits));
    }

    // Whether its bits are one run, as a field's must be.
    bool contiguous() const { return mask == 0 || ((mask >> shift) & ((mask >> shift) + 1)) == 0; }

    // The field of a pixel as an 8-bit level.
    std::uint32_t level(std::uint32_t pixel) const
    {
        if (bits == 0)
            return 0;
        const std::uint32_t v = (pixel & mask) >> shift;
        return levels.empty() ? scaled(v, bits) : levels[v];
    }
};

// The four fields, red, green, blue and alpha, from the headers and masks.
std::array<Field, 4> fieldsOf(const Header &h, std::string_view headers)
{
    if (h.compression == kNoCompression) // 16-bit: 5-5-5
        return {Field(0x7C00), Field(0x03E0), Field(0x001F), Field(0)};
    const std::size_t masks = kFileHeader + 40; // inside the header or right after it
    const bool alpha = h.compression == kAlphaBitfields || h.headerSize >= 56;
    return {Field(le(headers, masks, 4)), Field(le(headers, masks + 4, 4)), Field(le(headers, masks + 8, 4)),
            Field(alpha ? le(headers, masks + 12, 4) : 0)};
}

void checkFields(const std::array<Field, 4> &fields, int bitCount)
{
    std::uint32_t seen = 0;
    const std::uint32_t pixelBits = bitCount == 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1;
    for (const Field &f : fields) {
        if (!f.contiguous() || (f.mask & seen) || (f.mask & ~pixelBits))
            throw PictureFileError(FileProblem::Damaged);
        seen |= f.mask;
    }
}

ColorRef colourOf(std::uint32_t pixel, const std::array<Field, 4> &fields)
{
    const QRgb argb = qRgba(int(fields[0].level(pixel)), int(fields[1].level(pixel)), int(fields[2].level(pixel)),
                            fields[3].bits ? int(fields[3].level(pixel)) : 255);
    return fromArgb(argb);
}

// count bytes from device, fewer where it ends.
std::size_t readUpTo(QIODevice &device, char *into, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        const qint64 n = device.read(into + got, qint64(count - got));
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    return got;
}

} // namespace

bool IsBitfieldBmp(std::string_view head)
{
    Header h;
    if (!readHeader(head, h))
        return false;
    if (h.bitCount == 16)
        return h.compression == kNoCompression || h.compression == kBitfields || h.compression == kAlphaBitfields;
    return h.bitCount == 32 && (h.compression == kBitfields || h.compression == kAlphaBitfields);
}

Picture ReadBitfieldBmp(QIODevice &device)
{
    std::string headers(kFileHeader + 40, '\0');
    Header h;
    if (readUpTo(device, headers.data(), headers.size()) != headers.size() || !readHeader(headers, h))
        throw PictureFileError(FileProblem::Damaged);
    const std::size_t before = headersBytes(h);
    headers.resize(before);
    if (readUpTo(device, headers.data() + kFileHeader + 40, before - kFileHeader - 40) != before - kFileHeader - 40)
        throw PictureFileError(FileProblem::Damaged);
    if (h.pixelOffset < before || h.width <= 0 || h.height == INT32_MIN)
        throw PictureFileError(h.width == 0 || h.height == 0 ? FileProblem::NoPixels : FileProblem::Damaged);
    const std::array<Field, 4> fields = fieldsOf(h, headers);
    checkFields(fields, h.bitCount);

    const bool topDown = h.height < 0;
    const int width = h.width;
    const int height = topDown ? -h.height : h.height;
    checkSize(QSize(width, height), QImage::Format_RGB32);
    CheckRowsHeld(device, h.pixelOffset - before,
                  BmpRowBytes(std::uint32_t(width), std::uint32_t(height), std::uint32_t(h.bitCount)));
    // Past the palette or gap some writers leave before the pixels.
    for (std::size_t gap = h.pixelOffset - before; gap > 0;) {
        char skipped[4096];
        const std::size_t n = readUpTo(device, skipped, std::min(gap, sizeof skipped));
        if (n == 0)
            break;
        gap -= n;
    }

    const std::size_t bytesPerPixel = std::size_t(h.bitCount) / 8;
    const std::size_t stride = (std::size_t(width) * bytesPerPixel + 3) / 4 * 4;
    std::vector<char> row(stride);
    const ColorRef unread = colourOf(0, fields);
    bool ended = false;
    return Picture::make(width, height, [&](ColorRef *out) {
        std::fill_n(out, std::size_t(width) * std::size_t(height), unread);
        for (int i = 0; i < height && !ended; ++i) {
            const std::size_t got = readUpTo(device, row.data(), stride);
            ended = got < stride;
            std::fill(row.begin() + std::ptrdiff_t(got), row.end(), '\0');
            const std::size_t whole = std::min<std::size_t>(std::size_t(width), got / bytesPerPixel);
            ColorRef *line = out + std::size_t(topDown ? i : height - 1 - i) * std::size_t(width);
            const std::string_view bytes(row.data(), row.size());
            for (std::size_t x = 0; x < whole; ++x)
                line[x] = colourOf(le(bytes, x * bytesPerPixel, int(bytesPerPixel)), fields);
        }
    });
}
