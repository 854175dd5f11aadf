#pragma once
// Small helpers that several tests share: colours and pictures to start
// from, ways to look at them, and files' bytes.

#include "picture/picturebox.h"
#include "files/pictureloader.h"
#include "files/picturesaver.h"
#include "pixels/picturevalue.h"
#include "pixels/pixelbuffer.h"
#include "pixels/surfaces.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QRandomGenerator>
#include <QString>
#include <QTest>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

Q_DECLARE_METATYPE(Picture)
Q_DECLARE_METATYPE(FileProblem)

// The colour of the given channels, each 0 to 255.
inline ColorRef rgb(int r, int g, int b)
{
    return r | g << 8 | b << 16;
}

// width x height random colours, row after row; a seed always gives the same.
inline QList<ColorRef> randomPixels(int width, int height, quint32 seed)
{
    QRandomGenerator gen(seed);
    QList<ColorRef> out(qsizetype(width) * height);
    for (ColorRef &c : out)
        c = ColorRef(gen.bounded(1u << 24));
    return out;
}

// The picture of pixels given row after row, width per row.
inline Picture pictureOf(int width, int height, const QList<ColorRef> &pixels)
{
    if (pixels.size() != qsizetype(width) * height)
        qFatal("fixture has %lld pixels for %d x %d", static_cast<long long>(pixels.size()), width, height);
    return Picture::make(width, height, [&](ColorRef *out) { std::copy(pixels.begin(), pixels.end(), out); });
}

// A picture whose neighbouring pixels differ, with every channel varying,
// unlike any file a test reads; another seed gives another picture.
inline Picture variedPicture(int width, int height, int seed = 0)
{
    return Picture::make(width, height, [&](ColorRef *out) {
        const std::uint32_t count = std::uint32_t(width) * std::uint32_t(height);
        for (std::uint32_t i = 0; i < count; ++i)
            *out++ = ColorRef((i * 2654435761u + std::uint32_t(seed) * 40503u) & 0xFFFFFF);
    });
}

// A pixel allocation filter that refuses every request.
inline bool refuseAll(std::size_t)
{
    return false;
}

// The pixels of a view's persistent image, read through GetPixel, row after row.
inline QList<ColorRef> pixelsOf(const PictureBox &box)
{
    QList<ColorRef> out;
    for (int y = 0; y < box.pixelHeight(); ++y)
        for (int x = 0; x < box.pixelWidth(); ++x)
            out.append(GetPixel(box.hDC(), x, y));
    return out;
}

// The pixels of a picture, row after row.
inline QList<ColorRef> pixelsOf(const Picture &p)
{
    QList<ColorRef> out;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            out.append(p.pixel(x, y));
    return out;
}

// The picture with f applied to each pixel: what a point effect must give.
template <class F>
Picture mapped(const Picture &p, F f)
{
    return Picture::make(p.width(), p.height(), [&](ColorRef *out) {
        for (std::int32_t y = 0; y < p.height(); ++y)
            for (std::int32_t x = 0; x < p.width(); ++x)
                *out++ = f(p.pixel(x, y));
    });
}

// Leaves freed memory full of a pattern, so that a load that shows memory it
// never wrote gives another picture: a pooled pixel block of the picture's
// size, and heap blocks up to the size the heap still recycles rather than
// taking fresh zeroed pages for.
inline void scribbleFreedMemory(std::size_t pixels)
{
    constexpr std::size_t kHeapRecycles = std::size_t{32} << 20;
    {
        PixelBuffer junk(pixels);
        std::fill_n(junk.data(), pixels, ColorRef(0x00A5C3E1));
    }
    for (std::size_t bytes : {std::size_t{4096}, std::size_t{64} << 10, std::min(pixels * 4 + 4096, kHeapRecycles)}) {
        std::vector<unsigned char> heap(bytes, 0x5A);
        asm volatile("" : : "r"(heap.data()) : "memory");
    }
}

// A file's bytes; empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a fixture file, or stops the test program.
inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("fixture not written: %s", qPrintable(path));
}

// A file's size and checksum, to show in a failure; "(unreadable)" when it
// cannot be read.
inline QByteArray fingerprint(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(unreadable)";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QByteArray::number(file.size()) + " bytes, sha256 " + hash.result().toHex();
}

// Every entry under folder, hidden ones included, by relative path with its
// fingerprint, to see that nothing in it changed.
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.insert(QDir(folder).relativeFilePath(path),
                       it.fileInfo().isFile() ? fingerprint(path) : QByteArray("(folder)"));
    }
    return entries;
}

// Little-endian numbers in a file's bytes; 0 past the end.
inline quint32 littleEndian(const QByteArray &b, qsizetype at, int bytes)
{
    if (at < 0 || at + bytes > b.size())
        return 0;
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uchar(b.at(at + i));
    return v;
}

inline quint16 le16(const QByteArray &b, qsizetype at)
{
    return quint16(littleEndian(b, at, 2));
}

inline qint32 le32(const QByteArray &b, qsizetype at)
{
    return qint32(littleEndian(b, at, 4));
}

// The picture the loader reads from bytes in memory.
inline Picture readBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadPicture(buffer);
}

// Bytes in memory read as a pipe is: forward only, no size, no seeking.
class SequentialBytes : public QIODevice
{
public:
    explicit SequentialBytes(const QByteArray &bytes) : bytes_(bytes) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, qint64(bytes_.size()) - at_);
        std::copy_n(bytes_.constData() + at_, n, data);
        at_ += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 at_ = 0;
};

// The picture the loader reads from bytes through a device that cannot seek.
inline Picture readSequentially(const QByteArray &bytes)
{
    SequentialBytes device(bytes);
    return ReadPicture(device);
}

// A picture's BMP file bytes, as the saver writes them.
inline QByteArray bmpOf(const Picture &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteBmp(picture, buffer);
    return bytes;
}

// The JPEG with the frame size in its start-of-frame header replaced.
inline QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    for (qsizetype i = 2; i + 9 < jpeg.size();) {
        if (uchar(jpeg[i]) != 0xFF)
            qFatal("fixture has no start-of-frame header");
        const uchar marker = uchar(jpeg[i + 1]);
        const int length = uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
        i += 2 + length;
    }
    qFatal("fixture has no start-of-frame header");
}

// count JPEG segments of the marker with nothing in them: marker and length
// only.
inline QByteArray emptySegments(uchar marker, int count)
{
    QByteArray one("\xFF\x00\x00\x02", 4);
    one[1] = char(marker);
    return one.repeated(count);
}

// A path in the outside picture corpus, the folder itself for no name; the
// tests that use it skip when it is not there.
inline QString corpusPath(const QString &relative = QString())
{
    const QString root = QStringLiteral(LUMIVEX_CORPUS_DIR);
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

// For the suites that link Qt Gui.
#ifdef QT_GUI_LIB
#include "view/areascale.h"

#include <QImage>
#include <QImageWriter>

// An opaque image of colour ramps, smooth as a photo is.
inline QImage rampImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, (x * y) % 256, 255 - y * 30));
    return image;
}

// A 1-pixel checkerboard of black and white, white at the top-left corner.
inline Picture checkerboard(int width, int height)
{
    return Picture::make(width, height, [&](ColorRef *out) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                *out++ = (x + y) % 2 ? ColorRef(0) : ColorRef(0x00FFFFFF);
    });
}

// What a view is to show of a picture shrunk to size: AreaScaler's image.
inline QImage shrunk(const RasterView &picture, QSize size)
{
    const AreaScaler scaler(QSize(picture.width, picture.height), size);
    QImage out(scaler.destination(), QImage::Format_RGB32);
    scaler.scaleRows(picture, reinterpret_cast<QRgb *>(out.bits()), out.bytesPerLine() / 4, 0, out.height());
    return out;
}

// The image as Qt's writer encodes it in format; quality -1 is the writer's
// default.
inline QByteArray encoded(const QImage &image, const char *format, int quality = -1, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (progressive)
        writer.setProgressiveScanWrite(true);
    if (!writer.write(image))
        qFatal("fixture not encoded: %s", qPrintable(writer.errorString()));
    return bytes;
}

// A GIF file of one or more frames over one palette (2 to 256 colours),
// each frame width x height palette indices, row after row. Qt writes no
// GIF. The codes are written at their narrowest width, with a clear code
// before the decoder's table would widen them: plain, uncompressed LZW.
inline QByteArray gifOf(int width, int height, const QList<QRgb> &palette, const QList<QList<int>> &frames)
{
    int bits = 1;
    while ((1 << bits) < palette.size())
        ++bits;
    const int minCodeSize = std::max(bits, 2);
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8 & 0xFF); };
    QByteArray gif = "GIF89a" + le16(width) + le16(height);
    gif += char(0x80 | 0x70 | (bits - 1)); // a global palette of 2^bits entries
    gif += QByteArray(2, '\0');
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = palette.value(i);
        gif += char(qRed(c)) + QByteArray(1, char(qGreen(c))) + char(qBlue(c));
    }
    const int clear = 1 << minCodeSize;
    const int codeWidth = minCodeSize + 1;
    for (const QList<int> &indices : frames) {
        gif += '\x2C' + le16(0) + le16(0) + le16(width) + le16(height) + '\0';
        QByteArray data;
        quint32 pending = 0;
        int pendingBits = 0;
        const auto put = [&](int code) {
            pending |= quint32(code) << pendingBits;
            for (pendingBits += codeWidth; pendingBits >= 8; pendingBits -= 8, pending >>= 8)
                data += char(pending & 0xFF);
        };
        for (qsizetype i = 0; i < indices.size(); ++i) {
            if (i % (clear - 2) == 0)
                put(clear);
            put(indices[i]);
        }
        put(clear + 1); // end of information
        if (pendingBits > 0)
            data += char(pending & 0xFF);
        gif += char(minCodeSize);
        for (qsizetype at = 0; at < data.size(); at += 255)
            gif += char(std::min<qsizetype>(255, data.size() - at)) + data.mid(at, 255);
        gif += '\0';
    }
    return gif + '\x3B';
}

// The pictures of other kinds than the program opens, one small file each,
// as Qt's own readers read them. Qt writes no TGA or MNG; those are put
// together here by their formats' rules.
inline QList<QPair<QString, QByteArray>> otherKindFiles()
{
    QImage colour(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            colour.setPixel(x, y, qRgb(60 * x, 80 * y, 200));
    const QImage mono = colour.convertToFormat(QImage::Format_Mono);
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(qRgba(20, 140, 60, 255));

    // TGA: an 18-byte header (uncompressed true colour, 24 bits, rows from
    // the top), a one-byte image id (without it the header would start as
    // a cursor's does), blue, green and red of each pixel, and the footer
    // of the format's second version, which Qt's reader insists on.
    QByteArray tga(19, '\0');
    tga[0] = 1;
    tga[2] = 2;
    tga[12] = char(colour.width());
    tga[14] = char(colour.height());
    tga[16] = 24;
    tga[17] = 0x20;
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x) {
            const QRgb c = colour.pixel(x, y);
            tga += char(qBlue(c)) + QByteArray(1, char(qGreen(c))) + char(qRed(c));
        }
    tga += QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);

    // MNG: its signature, a header chunk, the chunks of a PNG (one frame),
    // and its end chunk; each chunk with the CRC-32 of its type and data.
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        const QByteArray body = type + data;
        quint32 crc = 0xFFFFFFFF;
        for (char byte : body) {
            crc ^= uchar(byte);
            for (int k = 0; k < 8; ++k)
                crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320u : 0u);
        }
        crc = ~crc;
        const auto be32 = [](quint32 v) {
            return QByteArray(1, char(v >> 24)) + char(v >> 16 & 0xFF) + char(v >> 8 & 0xFF) + char(v & 0xFF);
        };
        return be32(quint32(data.size())) + body + be32(crc);
    };
    QByteArray header(28, '\0');
    header[3] = char(colour.width());
    header[7] = char(colour.height());
    header[11] = 1; // ticks per second
    const QByteArray mng = QByteArray("\x8AMNG\r\n\x1A\n") + chunk("MHDR", header)
        + encoded(colour, "png").mid(8) + chunk("MEND", QByteArray());

    return {
        {QStringLiteral("XPM"), encoded(colour, "xpm")},
        {QStringLiteral("XBM"), encoded(mono, "xbm")},
        {QStringLiteral("PBM"), encoded(mono, "pbm")},
        {QStringLiteral("PGM"), encoded(colour.convertToFormat(QImage::Format_Grayscale8), "pgm")},
        {QStringLiteral("PPM"), encoded(colour, "ppm")},
        {QStringLiteral("WBMP"), encoded(mono, "wbmp")},
        {QStringLiteral("ICO"), encoded(icon, "ico")},
        {QStringLiteral("CUR"), encoded(icon, "cur")},
        {QStringLiteral("ICNS"), encoded(icon, "icns")},
        {QStringLiteral("TGA"), tga},
        {QStringLiteral("MNG"), mng},
    };
}
#endif

// Runs the tests of Test, for a test program that starts child processes by
// the hundred and judges them, and returns its exit code. Qt 6.4 starts a
// child with vfork: until its exec, the child runs in this process's memory,
// the address sanitizer's runtime included (newer Qt refuses vfork under the
// sanitizer for that reason). The leak checker's scan at such a parent's exit
// has crashed now and then ("Tracer caught signal 11", a fault of the
// checker, no leak). Under the address sanitizer the parent therefore ends
// here, without that scan; every child keeps its own.
template <typename Test>
int execChildStartingTests(int argc, char **argv)
{
    int code = 0;
    {
        QCoreApplication app(argc, argv);
        Test test;
        QTEST_SET_MAIN_SOURCE_PATH
        code = QTest::qExec(&test, argc, argv);
    }
#if defined(__SANITIZE_ADDRESS__)
    std::fflush(nullptr);
    std::_Exit(code);
#else
    return code;
#endif
}
