// One small reader per container. Each reads only the header structures
// it needs, with every length and offset checked against the file before
// anything of that size is read or allocated.

#include "files/filecolour.h"
#include "files/keepposition.h"

#include "files/jpegsegments.h"
#include "files/pictureformats.h"
#include "colour/hdrtosrgb.h"
#include "files/tiff/tiffdirectory.h"

#include <QIODevice>

#include <zlib.h>

#include <cstring>
#include <optional>
#include <string_view>

namespace {

// count bytes at offset from the picture's start, or nothing when the file
// has fewer.
QByteArray readAt(QIODevice &device, qint64 start, qint64 offset, qint64 count)
{
    if (offset < 0 || count < 0 || count > kMaxProfileBytes || !device.seek(start + offset))
        return QByteArray();
    QByteArray bytes = device.read(count);
    return bytes.size() == count ? bytes : QByteArray();
}

std::uint32_t bigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

std::uint32_t littleEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return std::uint32_t(u[3]) << 24 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[1]) << 8 | u[0];
}

// ---- PNG --------------------------------------------------------------------

// A zlib stream inflated, when it holds an ICC profile whose header's size
// is at most kMaxProfileBytes and which it holds whole; else nothing. Only
// as much is inflated as the profile declares, so that a small stream that
// would inflate to gigabytes costs nothing.
QByteArray inflateProfile(const QByteArray &deflated)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return QByteArray();
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(deflated.constData()));
    stream.avail_in = uInt(deflated.size());
    char head[4];
    stream.next_out = reinterpret_cast<Bytef *>(head);
    stream.avail_out = sizeof head;
    int status = inflate(&stream, Z_SYNC_FLUSH);
    QByteArray profile;
    const qint64 declared = stream.avail_out == 0 ? qint64(bigEndian32(head)) : 0;
    if ((status == Z_OK || status == Z_STREAM_END) && declared >= 132 && declared <= kMaxProfileBytes) {
        profile.resize(qsizetype(declared));
        std::memcpy(profile.data(), head, sizeof head);
        stream.next_out = reinterpret_cast<Bytef *>(profile.data() + sizeof head);
        stream.avail_out = uInt(declared - qint64(sizeof head));
        while (status == Z_OK && stream.avail_out > 0)
            status = inflate(&stream, Z_SYNC_FLUSH);
        if (stream.avail_out != 0 || (status != Z_OK && status != Z_STREAM_END))
            profile.clear();
    }
    inflateEnd(&stream);
    return profile;
}

// The iCCP chunk at at, of length bytes: its name (1 to 79 bytes and a
// zero), the compression method (0, zlib), the profile deflated.
QByteArray pngProfile(QIODevice &device, qint64 start, qint64 at, qint64 length)
{
    if (length > kMaxProfileBytes)
        return QByteArray();
    const QByteArray chunk = readAt(device, start, at + 4, length + 8); // type, data, checksum
    if (chunk.size() != length + 8)
        return QByteArray();
    const auto *bytes = reinterpret_cast<const Bytef *>(chunk.constData());
    if (crc32(0, bytes, uInt(length + 4)) != bigEndian32(chunk.constData() + length + 4))
        return QByteArray();
    const QByteArray data = chunk.mid(4, qsizetype(length));
    const qsizetype nameEnd = data.indexOf('\0');
    if (nameEnd < 1 || nameEnd > 79 || nameEnd + 2 > data.size() || data[nameEnd + 1] != 0)
        return QByteArray();
    return inflateProfile(data.mid(nameEnd + 2));
}

// The data of the chunk at at, of length bytes (at most kMaxChunk), when
// its checksum holds; else nothing.
std::optional<QByteArray> pngChunkData(QIODevice &device, qint64 start, qint64 at, qint64 length)
{
    constexpr qint64 kMaxChunk = 24;
    if (length > kMaxChunk)
        return std::nullopt;
    const QByteArray chunk = readAt(device, start, at + 4, 4 + length + 4); // type, data, checksum
    if (chunk.size() != 4 + length + 4)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const Bytef *>(chunk.constData());
    if (crc32(0, bytes, uInt(4 + length)) != bigEndian32(chunk.constData() + 4 + length))
        return std::nullopt;
    return chunk.mid(4, qsizetype(length));
}

// The cICP chunk's data: colour primaries, transfer, matrix (0 for RGB)
// and range, one byte each. Kept only where it names an HDR transfer.
std::optional<NclxColour> pngCicp(const QByteArray &data)
{
    const NclxColour named{uchar(data[0]), uchar(data[1])};
    if (data[2] != 0 || !IsHdrTransfer(named.transfer))
        return std::nullopt;
    return named;
}

// A light in units of 0.0001 cd/m2, as cLLI and mDCV give it, in cd/m2.
double pngLight(const QByteArray &data, qsizetype at)
{
    return double(bigEndian32(data.constData() + at)) / 10000;
}

// The first iCCP chunk, and the cICP, cLLI (MaxCLL, then MaxFALL) and mDCV
// (the mastering display's primaries and white, 16 bytes, then its maximum
// and minimum light) chunks before the first IDAT. The last two are also
// known by their names in the drafts, cLLi and mDCv.
FileColour pngColour(QIODevice &device, qint64 start)
{
    FileColour colour;
    bool profileSeen = false;
    const qint64 size = device.size() - start;
    qint64 at = 8; // the signature
    while (at + 12 <= size) {
        const QByteArray head = readAt(device, start, at, 8);
        if (head.size() != 8)
            break;
        const qint64 length = bigEndian32(head.constData());
        const std::string_view type(head.constData() + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > size - at - 12)
            break;
        if (type == "iCCP" && !profileSeen) {
            profileSeen = true;
            colour.description.icc = pngProfile(device, start, at, length);
        } else if (type == "cICP" && length == 4) {
            const std::optional<QByteArray> data = pngChunkData(device, start, at, length);
            colour.description.nclx = data ? pngCicp(*data) : std::nullopt;
        } else if ((type == "cLLI" || type == "cLLi") && length == 8) {
            if (const std::optional<QByteArray> data = pngChunkData(device, start, at, length))
                colour.light.maxCll = pngLight(*data, 0);
        } else if ((type == "mDCV" || type == "mDCv") && length == 24) {
            if (const std::optional<QByteArray> data = pngChunkData(device, start, at, length))
                colour.light.masteringMax = pngLight(*data, 16);
        }
        at += length + 12;
    }
    return colour;
}

// ---- TIFF -------------------------------------------------------------------

// The ICC profile tag (34675, of bytes) of the first page; a value that
// fits the entry's own field is no profile.
QByteArray tiffProfile(QIODevice &device, qint64 start)
{
    const std::optional<TiffDirectory> directory = TiffDirectory::read(TiffBytes(device, start));
    const TiffEntry *entry = directory ? directory->find(TiffDirectory::IccProfile) : nullptr;
    if (!entry || entry->count <= directory->fieldSize())
        return QByteArray();
    return directory->bytes(TiffDirectory::IccProfile, kMaxProfileBytes);
}

// ---- WebP -------------------------------------------------------------------

// The ICCP chunk of an extended file whose VP8X header sets its ICC flag.
QByteArray webpProfile(QIODevice &device, qint64 start)
{
    const QByteArray riff = readAt(device, start, 0, 12 + 8 + 10); // RIFF header, VP8X chunk
    if (riff.size() != 30 || std::string_view(riff.constData() + 12, 4) != "VP8X")
        return QByteArray();
    constexpr uchar kIccFlag = 0x20;
    if (!(uchar(riff[20]) & kIccFlag))
        return QByteArray();
    const qint64 end = std::min<qint64>(device.size() - start, qint64(littleEndian32(riff.constData() + 4)) + 8);
    qint64 at = 12;
    while (at + 8 <= end) {
        const QByteArray head = readAt(device, start, at, 8);
        if (head.size() != 8)
            break;
        const std::string_view type(head.constData(), 4);
        const qint64 length = littleEndian32(head.constData() + 4);
        if (length > end - at - 8)
            break;
        if (type == "ICCP")
            return readAt(device, start, at + 8, length);
        if (type == "VP8 " || type == "VP8L" || type == "ANIM" || type == "ALPH")
            break; // the profile comes before the picture
        at += 8 + length + (length & 1);
    }
    return QByteArray();
}

// ---- BMP --------------------------------------------------------------------

// A version 5 header whose colour space is an embedded profile ("MBED"): its
// offset is counted from the header's start, after the 14-byte file header.
QByteArray bmpProfile(QIODevice &device, qint64 start)
{
    constexpr qint64 kFileHeader = 14, kV5Header = 124;
    const QByteArray info = readAt(device, start, kFileHeader, kV5Header);
    constexpr std::uint32_t kEmbedded = 0x4D424544; // 'MBED'
    if (info.size() != kV5Header || littleEndian32(info.constData()) < kV5Header
        || littleEndian32(info.constData() + 56) != kEmbedded)
        return QByteArray();
    return readAt(device, start, kFileHeader + qint64(littleEndian32(info.constData() + 112)),
                  littleEndian32(info.constData() + 116));
}

} // namespace

FileColour ReadFileColour(QIODevice &device, const PictureFormat &format)
{
    FileColour stored;
    if (device.isSequential())
        return stored;
    const std::string_view reader = format.reader;
    if (reader == "jpeg") {
        const JpegColourSegments segments = readJpegColourSegments(device, kMaxProfileBytes);
        stored.description.icc = segments.icc;
        stored.cmykJpeg = segments.components == 4;
        return stored;
    }
    const KeepPosition keep(device);
    if (reader == "png")
        stored = pngColour(device, keep.start());
    else if (reader == "tiff")
        stored.description.icc = tiffProfile(device, keep.start());
    else if (reader == "webp")
        stored.description.icc = webpProfile(device, keep.start());
    else if (reader == "bmp")
        stored.description.icc = bmpProfile(device, keep.start());
    return stored;
}
