#include "files/picturesaver.h"

#include "files/systemproblems.h"
#include "files/writeback.h"
#include "pixels/parallelbands.h"
#include "pixels/qrgb.h"

#include <QFileInfo>
#include <QIODevice>
#include <QRgb>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::int32_t kPixelsPerMetre = 3780; // 96 dots per inch
// Rows are gathered into writes of about this many bytes, enough that their
// conversion runs in bands on every core (pixels/parallelbands.h).
constexpr std::size_t kChunkBytes = 4 * 1024 * 1024;
// Written data is handed to the disk in pieces of about this many bytes.
constexpr qint64 kWritebackBytes = 8 * 1024 * 1024;

void put16(unsigned char *&p, std::uint16_t v)
{
    *p++ = static_cast<unsigned char>(v);
    *p++ = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *&p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        *p++ = static_cast<unsigned char>(v >> (8 * i));
}

// The file header and the information header of a width x height picture
// whose rows take imageBytes and the whole file fileBytes.
std::array<unsigned char, kFileHeaderBytes + kInfoHeaderBytes> bmpHeader(std::uint32_t width, std::uint32_t height,
                                                                         std::uint32_t imageBytes,
                                                                         std::uint32_t fileBytes)
{
    std::array<unsigned char, kFileHeaderBytes + kInfoHeaderBytes> header;
    unsigned char *p = header.data();
    *p++ = 'B';
    *p++ = 'M';
    put32(p, fileBytes);
    put32(p, 0); // reserved
    put32(p, kFileHeaderBytes + kInfoHeaderBytes);
    put32(p, kInfoHeaderBytes);
    put32(p, width);
    put32(p, height); // positive: rows bottom-up
    put16(p, 1);      // planes
    put16(p, 24);     // bits per pixel
    put32(p, 0);      // no compression
    put32(p, imageBytes);
    put32(p, kPixelsPerMetre);
    put32(p, kPixelsPerMetre);
    put32(p, 0); // colours used
    put32(p, 0); // colours important
    return header;
}

// A row of the picture as BMP pixels, padded with 0 to stride bytes.
void bmpRow(const ColorRef *in, std::uint64_t width, unsigned char *out)
{
    // A BMP pixel is blue, green, red: Qt's pixel 0xAARRGGBB in
    // little-endian order, alpha left out. Each pixel but the last is
    // stored as four bytes, the next pixel overwriting the fourth; the last
    // as three, so the padding bytes after it stay 0.
    std::uint64_t x = 0;
    for (; x + 1 < width; ++x, out += 3)
        qToLittleEndian<quint32>(ToQRgb(in[x]), out);
    const QRgb last = ToQRgb(in[x]);
    out[0] = static_cast<unsigned char>(last);
    out[1] = static_cast<unsigned char>(last >> 8);
    out[2] = static_cast<unsigned char>(last >> 16);
}

// A write may take only part of the data, as a file reaching a size limit or
// the end of the disk's room does; what is left is offered again, so that the
// failure comes from the system, with its reason.
bool writeAll(QIODevice &device, const unsigned char *data, std::size_t size)
{
    const char *next = reinterpret_cast<const char *>(data);
    qint64 left = qint64(size);
    while (left > 0) {
        const qint64 written = device.write(next, left);
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

[[noreturn]] void fail(FileProblem problem)
{
    throw PictureFileError(problem);
}

// A write to device failed; code is errno as the failing call left it.
[[noreturn]] void failWriting(const QIODevice &device, int code)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    fail(file ? problemOfFileDevice(*file, code, FileProblem::WriteFailed) : FileProblem::WriteFailed);
}

// The save file could not be opened. Before any system call, it refuses a
// folder, and an existing file that may not be written: read-only, on a
// read-only disk or unchangeable.
[[noreturn]] void failOpening(const QSaveFile &file, const QString &fileName, int code)
{
    const QFileInfo existing(fileName);
    if (existing.isDir())
        fail(FileProblem::NotAFile);
    if (existing.exists() && !existing.isWritable())
        fail(FileProblem::ReadOnly);
    failWriting(file, code);
}

// The picture's rows, bottom-up, each padded to stride bytes, gathered into
// chunks of about kChunkBytes; afterChunk, if given, runs after each chunk
// has gone to the device.
void writeBmpRows(const Picture &picture, QIODevice &device, std::uint64_t stride,
                  const std::function<void()> &afterChunk)
{
    const std::uint64_t width = std::uint32_t(picture.width());
    const std::uint64_t height = std::uint32_t(picture.height());
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, kChunkBytes / stride);
    std::vector<unsigned char> chunk(std::min<std::uint64_t>(rowsPerChunk, height) * stride, 0);
    std::uint64_t y = height;
    while (y > 0) {
        const std::size_t rows = std::size_t(std::min<std::uint64_t>(rowsPerChunk, y));
        // Rows apart go to bytes apart: bands of them on every core.
        ForEachBand(std::int32_t(rows), std::size_t(stride), [&](std::int32_t first, std::int32_t end) {
            for (std::size_t i = std::size_t(first); i < std::size_t(end); ++i)
                bmpRow(picture.row(std::int32_t(y - 1 - i)), width, chunk.data() + i * stride);
        });
        if (!writeAll(device, chunk.data(), rows * stride))
            failWriting(device, errno);
        if (afterChunk)
            afterChunk();
        y -= rows;
    }
}

// afterChunk, if given, runs after each chunk has gone to the device.
void writeBmp(const Picture &picture, QIODevice &device, const std::function<void()> &afterChunk = {})
{
    if (picture.isEmpty() || picture.width() <= 0 || picture.height() <= 0)
        fail(FileProblem::NoPixels);
    if (!device.isWritable())
        fail(FileProblem::WriteFailed);

    const std::uint64_t width = std::uint32_t(picture.width());
    const std::uint64_t height = std::uint32_t(picture.height());
    const std::uint64_t stride = (width * 3 + 3) / 4 * 4;
    const std::uint64_t imageBytes = stride * height;
    const std::uint64_t fileBytes = kFileHeaderBytes + kInfoHeaderBytes + imageBytes;
    if (fileBytes > std::numeric_limits<std::uint32_t>::max())
        fail(FileProblem::TooLargeForBmp);

    const auto header =
        bmpHeader(std::uint32_t(width), std::uint32_t(height), std::uint32_t(imageBytes), std::uint32_t(fileBytes));
    if (!writeAll(device, header.data(), header.size()))
        failWriting(device, errno);
    writeBmpRows(picture, device, stride, afterChunk);
}

} // namespace

void SavePicture(const Picture &picture, const QString &fileName)
{
    if (fileName.isEmpty())
        fail(FileProblem::NoFileName);
    if (picture.isEmpty())
        fail(FileProblem::NoPixels);
    QSaveFile file(fileName);
    // Writing in place would leave a damaged file behind a failure.
    file.setDirectWriteFallback(false);
    // Unbuffered, every write reaches the system at once and fails there with
    // the system's reason, never later in a flush after a partial write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        failOpening(file, fileName, errno);
    // Hand what is written to the disk while the rest is converted, so that
    // the commit's sync waits only for the tail.
    qint64 handedOver = 0;
    try {
        writeBmp(picture, file, [&] {
            const qint64 written = file.pos();
            if (written - handedOver >= kWritebackBytes && file.flush()) {
                StartWriteback(file.handle(), handedOver, written - handedOver);
                handedOver = written;
            }
        });
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    // Opened unbuffered, every write went to the system and was checked as it
    // went, so the flush has nothing left to hand over; the error state is
    // looked at once more so that commit() never renames into place a file
    // that a failed write left short.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // Named before cancelling, which gives the file a reason of its own.
        const PictureFileError failure(problemOfFileDevice(file, errno, FileProblem::WriteFailed));
        file.cancelWriting();
        throw failure;
    }
    if (!file.commit())
        failWriting(file, errno);
}

void WriteBmp(const Picture &picture, QIODevice &device)
{
    writeBmp(picture, device);
}
