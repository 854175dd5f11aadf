/*
 * Checks, before any pixel is read, that an uncompressed or bit-field BMP's file holds enough
 * bytes for the rows its header declares. CheckBmpRows parses the header's width, height and
 * depth, then passes the padded total from BmpRowBytes to CheckRowsHeld. CheckRowsHeld counts the
 * bytes ahead without consuming them and throws Damaged when there are too few.
 */
#include "files/bmp/bmprows.h"

#include "files/picturefileerror.h"
#include "files/rasterconversion.h"

#include <QByteArray>
#include <QImageReader>

#include <algorithm>

#include <cstdlib>

namespace {

// The most rows' bytes that held bytes may stand for.
constexpr std::uint64_t kRowBytesPerHeldByte = 8;

std::uint32_t le(std::string_view bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

// The bytes after the device's position, counting up to enough; on a device
// that cannot seek, never more than the allocation limit.
std::uint64_t bytesAhead(QIODevice &device, std::uint64_t enough)
{
    if (!device.isSequential()) {
        const qint64 ahead = device.size() - device.pos();
        return ahead > 0 ? std::uint64_t(ahead) : 0;
    }
    // The limit is in MiB and is shifted to bytes; a limit below 1 counts as 1 MiB, so a peek asks
    // for at most that many bytes.
    const std::uint64_t limit = std::uint64_t(std::max(QImageReader::allocationLimit(), 1)) << 20;
    return std::uint64_t(device.peek(qint64(std::min(enough, limit))).size());
}

} // namespace

std::uint64_t BmpRowBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bitCount)
{
    // Each row's bits are rounded up to whole 32-bit words: 3 pixels of 24 bits take (72 + 31) /
    // 32 = 3 words, 12 bytes.
    return (std::uint64_t(width) * bitCount + 31) / 32 * 4 * height;
}

void CheckRowsHeld(QIODevice &device, std::uint64_t skip, std::uint64_t rowBytes)
{
    if (rowBytes <= kUnheldRowBytes)
        return;
    // The held bytes needed, rounded up: rowBytes of 64 KiB plus 800 needs 100.
    const std::uint64_t needed = (rowBytes - kUnheldRowBytes + kRowBytesPerHeldByte - 1) / kRowBytesPerHeldByte;
    const std::uint64_t ahead = bytesAhead(device, skip + needed);
    // Testing ahead < skip first keeps ahead - skip from wrapping.
    if (ahead < skip || ahead - skip < needed)
        throw PictureFileError(FileProblem::Damaged);
}

void CheckBmpRows(QIODevice &device, std::string_view head)
{
    if (head.size() < 54 || !head.starts_with("BM"))
        return;
    const std::uint32_t pixelOffset = le(head, 10, 4);
    const std::uint32_t headerSize = le(head, 14, 4);
    std::int64_t width = 0, height = 0;
    std::uint32_t bitCount = 0, compression = 0;
    // The core header's width and height are 16-bit, at 18 and 20, with its bit count at 24.
    if (headerSize == 12) { // the OS/2 core header: 16-bit sizes, no compression
        width = le(head, 18, 2);
        height = le(head, 20, 2);
        bitCount = le(head, 24, 2);
    } else if (headerSize >= 16) {
        width = std::int32_t(le(head, 18, 4));
        height = std::int32_t(le(head, 22, 4));
        bitCount = le(head, 28, 2);
        compression = headerSize >= 20 ? le(head, 30, 4) : 0;
        // Compression 3 of a 64-byte (OS/2) header is Huffman coding.
        const bool bitfields = (compression == 3 || compression == 6) && headerSize != 64;
        if (compression != 0 && !bitfields)
            return;
    } else {
        return;
    }
    const bool depth = bitCount == 1 || bitCount == 2 || bitCount == 4 || bitCount == 8 || bitCount == 16
        || bitCount == 24 || bitCount == 32;
    if (!depth || width <= 0 || height == 0)
        return;
    height = std::abs(height); // negative: rows stored top-down
    // abs runs in 64 bits, so a height of INT32_MIN becomes 2^31, which is clamped to fit the
    // QSize.
    checkSize(QSize(int(width), int(std::min<std::int64_t>(height, INT32_MAX))), QImage::Format_RGB32);
    CheckRowsHeld(device, pixelOffset, BmpRowBytes(std::uint32_t(width), std::uint32_t(height), bitCount));
}
