#include "files/rasterconversion.h"

#include "files/picturefileerror.h"
#include "pixels/colorref.h"
#include "pixels/qrgb.h"

#include <QImageReader>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// Rows converted at a time where a picture is turned or a band of an
// uncommon format is converted.
constexpr int kBandRows = 16;

// One channel of a colour of coverage alpha over white, rounded to nearest.
constexpr std::uint32_t overWhite(std::uint32_t channel, std::uint32_t alpha)
{
    return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

} // namespace

// Refuses sizes over the allocation limit before anything is allocated: the
// raster the reader fills and the picture made from it are each held to it.
void checkSize(QSize size, QImage::Format format)
{
    const qint64 width = size.width();
    const qint64 height = size.height();
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    const auto tooLarge = [&] { throw PictureFileError(FileProblem::TooLarge, width, height); };
    if (width <= 0 || height <= 0)
        throw PictureFileError(FileProblem::NoPixels);
    if (limit <= 0)
        return;
    if (width * height > limit / qint64(sizeof(ColorRef)))
        tooLarge();
    const qint64 depth = std::max<qint64>(QImage::toPixelFormat(format).bitsPerPixel(), 1);
    const qint64 bytesPerLine = (width * depth + 31) / 32 * 4;
    if (bytesPerLine * height > limit)
        tooLarge();
}

void checkBuffer(std::uint64_t bytes)
{
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    if (limit > 0 && bytes > std::uint64_t(limit))
        throw PictureFileError(FileProblem::TooLarge);
}

std::unique_ptr<std::uint8_t[]> makeBuffer(std::uint64_t bytes)
{
    checkBuffer(bytes);
    std::unique_ptr<std::uint8_t[]> made(new (std::nothrow) std::uint8_t[std::size_t(bytes)]);
    if (!made)
        throw std::bad_alloc();
    return made;
}

ColorRef fromArgb(QRgb p)
{
    const std::uint32_t a = qAlpha(p);
    if (a == 255)
        return FromQRgb(p);
    return MakeColorRef(overWhite(qRed(p), a), overWhite(qGreen(p), a), overWhite(qBlue(p), a));
}

// Premultiplied: the colour already carries its coverage, white adds the rest.
ColorRef fromPremultiplied(QRgb p)
{
    const std::uint32_t rest = 255 - qAlpha(p);
    const auto channel = [rest](std::uint32_t c) { return std::min<std::uint32_t>(c + rest, 255); };
    return MakeColorRef(channel(qRed(p)), channel(qGreen(p)), channel(qBlue(p)));
}

namespace {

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

} // namespace

// Qt applies an Exif orientation as mirror and flip first, then a quarter
// turn clockwise; so does this.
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
