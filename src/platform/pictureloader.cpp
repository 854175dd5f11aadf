#include "platform/pictureloader.h"

#include "platform/qrgb.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Transformations = QImageIOHandler::Transformations;

// Rows converted at a time where a picture is turned or a band of an
// uncommon format is converted.
constexpr int kBandRows = 16;

[[noreturn]] void fail(const QString &reason)
{
    throw PictureLoadError(reason.toStdString());
}

// What the header tells before any pixel is decoded.
struct Layout {
    QSize size; // invalid when the reader cannot tell
    QImage::Format format = QImage::Format_Invalid;
    Transformations transformation = QImageIOHandler::TransformationNone;

    bool known() const
    {
        return size.isValid() && !size.isEmpty() && format > QImage::Format_Invalid && format < QImage::NImageFormats;
    }
};

void configure(QImageReader &reader)
{
    reader.setDecideFormatFromContent(true);
    // The orientation is applied while converting into the picture, which
    // saves the turned copy that the reader would make.
    reader.setAutoTransform(false);
}

Layout readLayout(QImageReader &reader)
{
    Layout layout;
    const QSize size = reader.size();
    // A top-down BMP reports its height negative.
    if (size.width() > 0 && size.height() != 0)
        layout.size = QSize(size.width(), std::abs(size.height()));
    // A reader that fails on the header may answer any number here; it is
    // taken as a plain number and kept only when it names a format.
    const int format = static_cast<int>(reader.imageFormat());
    if (format > QImage::Format_Invalid && format < QImage::NImageFormats)
        layout.format = static_cast<QImage::Format>(format);
    layout.transformation = reader.transformation();
    return layout;
}

// Refuses sizes over the allocation limit before anything is allocated: the
// raster the reader fills and the picture made from it are each held to it.
void checkSize(QSize size, QImage::Format format)
{
    const qint64 width = size.width();
    const qint64 height = size.height();
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    const auto tooLarge = [&] {
        fail(QStringLiteral("%1 x %2 pixels is more than can be opened").arg(width).arg(height));
    };
    if (width <= 0 || height <= 0)
        fail(QStringLiteral("the picture has no pixels"));
    if (limit <= 0)
        return;
    if (width * height > limit / qint64(sizeof(ColorRef)))
        tooLarge();
    const qint64 depth = std::max<qint64>(QImage::toPixelFormat(format).bitsPerPixel(), 1);
    const qint64 bytesPerLine = (width * depth + 31) / 32 * 4;
    if (bytesPerLine * height > limit)
        tooLarge();
}

bool isDirectFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Grayscale8:
        return true;
    default:
        return false;
    }
}

constexpr ColorRef fromRgb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return ColorRef(r | g << 8 | b << 16);
}

// One channel of a colour of coverage alpha over white, rounded to nearest.
constexpr std::uint32_t overWhite(std::uint32_t channel, std::uint32_t alpha)
{
    return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

ColorRef fromArgb(QRgb p)
{
    const std::uint32_t a = qAlpha(p);
    if (a == 255)
        return FromQRgb(p);
    return fromRgb(overWhite(qRed(p), a), overWhite(qGreen(p), a), overWhite(qBlue(p), a));
}

// Premultiplied: the colour already carries its coverage, white adds the rest.
ColorRef fromPremultiplied(QRgb p)
{
    const std::uint32_t rest = 255 - qAlpha(p);
    const auto channel = [rest](std::uint32_t c) { return std::min<std::uint32_t>(c + rest, 255); };
    return fromRgb(channel(qRed(p)), channel(qGreen(p)), channel(qBlue(p)));
}

using Palette = std::array<ColorRef, 256>;

// Palette entries over white; entries the image does not define are black,
// as Qt's own conversions take them.
Palette paletteOf(const QImage &image)
{
    Palette palette;
    palette.fill(kBlack);
    const QList<QRgb> table = image.colorTable();
    for (qsizetype i = 0; i < std::min<qsizetype>(table.size(), 256); ++i)
        palette[std::size_t(i)] = fromArgb(table.at(i));
    return palette;
}

// Row y of image, whose format is direct, as ColorRefs.
void convertRow(const QImage &image, int y, ColorRef *out, const Palette &palette)
{
    const int width = image.width();
    const uchar *line = image.constScanLine(y);
    const auto *argb = reinterpret_cast<const QRgb *>(line);
    switch (image.format()) {
    case QImage::Format_RGB32:
        FromQRgbRow(argb, out, width);
        break;
    case QImage::Format_ARGB32:
        for (int x = 0; x < width; ++x)
            out[x] = fromArgb(argb[x]);
        break;
    case QImage::Format_ARGB32_Premultiplied:
        for (int x = 0; x < width; ++x)
            out[x] = fromPremultiplied(argb[x]);
        break;
    case QImage::Format_Indexed8:
        for (int x = 0; x < width; ++x)
            out[x] = palette[line[x]];
        break;
    case QImage::Format_Mono:
        for (int x = 0; x < width; ++x)
            out[x] = palette[(line[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case QImage::Format_MonoLSB:
        for (int x = 0; x < width; ++x)
            out[x] = palette[(line[x >> 3] >> (x & 7)) & 1];
        break;
    case QImage::Format_Grayscale8:
        for (int x = 0; x < width; ++x)
            out[x] = ColorRef(line[x] * 0x010101u);
        break;
    default:
        Q_UNREACHABLE();
    }
}

// Converts image into a picture, turned and mirrored by transformation the
// way Qt applies an Exif orientation: mirror and flip first, then a quarter
// turn clockwise. Formats without a direct row conversion go through ARGB32
// a band at a time, never as a whole copy.
Picture toPicture(const QImage &image, Transformations transformation)
{
    const int width = image.width();
    const int height = image.height();
    const bool rotate = transformation.testFlag(QImageIOHandler::TransformationRotate90);
    const bool mirror = transformation.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = transformation.testFlag(QImageIOHandler::TransformationFlip);
    const int outWidth = rotate ? height : width;
    const int outHeight = rotate ? width : height;
    checkSize(QSize(outWidth, outHeight), QImage::Format_RGB32);

    PixelBuffer pixels(std::size_t(outWidth) * std::size_t(outHeight));
    ColorRef *out = pixels.data();
    const bool direct = isDirectFormat(image.format());
    const Palette palette = paletteOf(image);
    std::vector<ColorRef> band(rotate ? std::size_t(width) * kBandRows : 0);

    for (int top = 0; top < height; top += kBandRows) {
        const int rows = std::min(kBandRows, height - top);
        QImage converted;
        if (!direct) {
            converted = image.copy(0, top, width, rows).convertToFormat(QImage::Format_ARGB32);
            if (converted.isNull())
                throw std::bad_alloc();
        }
        for (int i = 0; i < rows; ++i) {
            const int y = flip ? height - 1 - (top + i) : top + i;
            ColorRef *row = rotate ? band.data() + std::size_t(i) * std::size_t(width)
                                   : out + std::size_t(y) * std::size_t(width);
            if (direct)
                convertRow(image, top + i, row, palette);
            else
                convertRow(converted, i, row, palette);
            if (mirror)
                std::reverse(row, row + width);
        }
        if (!rotate)
            continue;
        // Row y of the mirrored and flipped picture becomes column
        // height - 1 - y; its pixel x goes to row x.
        for (int x = 0; x < width; ++x) {
            ColorRef *target = out + std::size_t(x) * std::size_t(outWidth);
            for (int i = 0; i < rows; ++i) {
                const int y = flip ? height - 1 - (top + i) : top + i;
                target[height - 1 - y] = band[std::size_t(i) * std::size_t(width) + std::size_t(x)];
            }
        }
    }
    return Picture(outWidth, outHeight, std::move(pixels));
}

// One decoding pass over reader, which has read the header only. Decodes
// into a zero-filled raster of layout when the header told it; keptRaster
// says whether the reader decoded into that raster rather than into one of
// its own (whose unwritten pixels would be whatever the memory held), and
// produced gives the raster's size and format.
Picture decode(QImageReader &reader, const Layout &layout, bool &keptRaster, Layout &produced)
{
    keptRaster = false;
    const QImage::Format format = layout.format;
    if (layout.known()) {
        checkSize(layout.size, format);
        const bool inPlace = layout.transformation == QImageIOHandler::TransformationNone
            && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
                || format == QImage::Format_ARGB32_Premultiplied);
        if (inPlace) {
            // 32-bit rasters are decoded straight into the picture's memory
            // and converted where they lie.
            const int width = layout.size.width();
            const int height = layout.size.height();
            const std::size_t count = std::size_t(width) * std::size_t(height);
            PixelBuffer pixels(count);
            std::memset(pixels.data(), 0, count * sizeof(ColorRef));
            auto *bits = reinterpret_cast<uchar *>(pixels.data());
            QImage raster(bits, width, height, qsizetype(width) * 4, format);
            if (!reader.read(&raster))
                fail(reader.errorString());
            produced = {raster.size(), raster.format(), layout.transformation};
            keptRaster = raster.constBits() == bits && produced.size == layout.size && raster.format() == format;
            if (!keptRaster)
                return toPicture(raster, layout.transformation);
            for (int y = 0; y < height; ++y) {
                ColorRef *row = pixels.data() + std::size_t(y) * std::size_t(width);
                if (format == QImage::Format_RGB32)
                    FromQRgbRow(reinterpret_cast<const QRgb *>(row), row, width);
                else if (format == QImage::Format_ARGB32)
                    std::transform(row, row + width, row, [](ColorRef p) { return fromArgb(QRgb(p)); });
                else
                    std::transform(row, row + width, row, [](ColorRef p) { return fromPremultiplied(QRgb(p)); });
            }
            return Picture(width, height, std::move(pixels));
        }
    }

    QImage raster;
    const uchar *bits = nullptr;
    if (layout.known()) {
        raster = QImage(layout.size, format);
        if (raster.isNull())
            throw std::bad_alloc();
        raster.fill(0);
        bits = raster.constBits();
    }
    if (!reader.read(&raster))
        fail(reader.errorString());
    produced = {raster.size(), raster.format(), layout.transformation};
    keptRaster = bits && raster.constBits() == bits && produced.size == layout.size && raster.format() == format;
    return toPicture(raster, layout.transformation);
}

// The JPEG decoder keeps each comment, Exif and colour-profile segment in a
// list that it walks to its end before adding the next, so n such segments
// cost n * n / 2 steps: a few megabytes of empty segments would hold the
// program for minutes. No real picture has anywhere near this many.
constexpr int kMaxJpegMetadataSegments = 1024;

// Whether a JPEG stream on device, from its current position, has more
// application and comment segments than that, counted before, between and
// after its scans. Restores the position; a stream that is no JPEG has none.
bool tooManyJpegMetadataSegments(QIODevice &device)
{
    const qint64 start = device.pos();
    char soi[2];
    if (device.peek(soi, 2) != 2 || uchar(soi[0]) != 0xFF || uchar(soi[1]) != 0xD8)
        return false;
    enum class State { Data, Marker, LengthHigh, LengthLow, Payload };
    State state = State::Data;
    uchar marker = 0;
    qint64 remaining = 0;
    int count = 0;
    std::vector<char> chunk(64 * 1024);
    qint64 n;
    while (count <= kMaxJpegMetadataSegments && (n = device.read(chunk.data(), qint64(chunk.size()))) > 0) {
        const auto *bytes = reinterpret_cast<const uchar *>(chunk.data());
        for (qint64 i = 0; i < n; ++i) {
            const uchar c = bytes[i];
            switch (state) {
            case State::Data: {
                // Between segments or in entropy-coded data, where 0xFF only
                // starts a marker.
                const void *ff = std::memchr(bytes + i, 0xFF, std::size_t(n - i));
                if (!ff) {
                    i = n;
                    break;
                }
                i = static_cast<const uchar *>(ff) - bytes;
                state = State::Marker;
                break;
            }
            case State::Marker:
                if (c == 0xFF)
                    break; // fill byte
                // A stuffed zero, a restart marker, start or end of image:
                // no segment follows.
                if (c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD9)) {
                    state = State::Data;
                    break;
                }
                marker = c;
                state = State::LengthHigh;
                break;
            case State::LengthHigh:
                remaining = qint64(c) << 8;
                state = State::LengthLow;
                break;
            case State::LengthLow:
                remaining = (remaining | c) - 2;
                if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE)
                    ++count;
                state = remaining > 0 ? State::Payload : State::Data;
                break;
            case State::Payload: {
                const qint64 take = std::min(remaining, n - i);
                i += take - 1;
                remaining -= take;
                if (remaining == 0)
                    state = State::Data;
                break;
            }
            }
        }
    }
    device.seek(start);
    return count > kMaxJpegMetadataSegments;
}

#ifdef Q_OS_UNIX
// Opens without blocking (a named pipe with no writer would wait for one)
// and keeps the file only when it is a regular file.
void openRegularFile(QFile &file, const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    if (path.isEmpty())
        fail(QStringLiteral("no file name"));
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail(qt_error_string(errno));
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        fail(QStringLiteral("not a regular file"));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(file.errorString());
    }
}
#else
void openRegularFile(QFile &file, const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        fail(QStringLiteral("not a regular file"));
    file.setFileName(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
}
#endif

} // namespace

Picture LoadPicture(const QString &fileName)
{
    QFile file;
    openRegularFile(file, fileName);
    return ReadPicture(file);
}

Picture ReadPicture(QIODevice &device)
{
    if (!device.isReadable())
        fail(QStringLiteral("the device is not open for reading"));
    QImageReader::setAllocationLimit(kPictureAllocationLimitMb);
    const qint64 start = device.pos();
    if (!device.isSequential() && tooManyJpegMetadataSegments(device))
        fail(QStringLiteral("the JPEG file has more than %1 metadata segments").arg(kMaxJpegMetadataSegments));

    Layout produced;
    bool kept = false;
    Picture picture;
    {
        QImageReader reader(&device);
        configure(reader);
        picture = decode(reader, readLayout(reader), kept, produced);
    }
    if (kept || device.isSequential() || !device.seek(start))
        return picture;

    // The reader chose a raster of its own; once more into a zero-filled one
    // of the size and format it chose, so that what a damaged file leaves
    // undecoded is the same on every load.
    const Layout layout = produced;
    QImageReader reader(&device);
    configure(reader);
    return decode(reader, layout, kept, produced);
}
