#include "files/tiff/tiledtiff.h"

#include "files/picturefileerror.h"
#include "files/rasterconversion.h"
#include "files/tiff/tiffdevice.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// What Qt's reader tells of the raster it would fill.
struct Raster {
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    Transformations transformation = QImageIOHandler::TransformationNone;
};

Raster rasterOf(QIODevice &device)
{
    QImageReader reader(&device, "tiff");
    reader.setAutoDetectImageFormat(false);
    return {reader.size(), reader.imageFormat(), reader.transformation()};
}

// The bytes of a raster of that size and format, rows padded to 32 bits.
qint64 bytesOf(const Raster &raster)
{
    const qint64 depth = QImage::toPixelFormat(raster.format).bitsPerPixel();
    return (qint64(raster.size.width()) * depth + 31) / 32 * 4 * qint64(raster.size.height());
}

// Raster kinds whose samples Qt's reader copies tile by tile, as stored.
bool copiesSamples(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return true;
    default:
        return false;
    }
}

bool throughRgba(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

[[noreturn]] void damaged()
{
    throw PictureFileError(FileProblem::Damaged);
}

std::uint16_t photometricOf(TIFF *tiff)
{
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    return photometric;
}

// Bilevel: 0 is black when the page stores how much light, white when it
// stores how much ink. Grey kept in a palette: levels rising or falling the
// same way; a palette page's map narrowed by its high byte, as libtiff does.
void setColourTable(TIFF *tiff, QImage &raster)
{
    const std::uint16_t photometric = photometricOf(tiff);
    if (raster.format() == QImage::Format_Mono) {
        raster.setColorTable(photometric == PHOTOMETRIC_MINISBLACK ? QList<QRgb>{0xff000000, 0xffffffff}
                                                                    : QList<QRgb>{0xffffffff, 0xff000000});
        return;
    }
    QList<QRgb> table(256);
    if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) {
        for (int i = 0; i < 256; ++i) {
            const int c = photometric == PHOTOMETRIC_MINISBLACK ? i : 255 - i;
            table[i] = qRgb(c, c, c);
        }
    } else {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            damaged();
        for (int i = 0; i < 256; ++i)
            table[i] = qRgb(red[i] >> 8, green[i] >> 8, blue[i] >> 8);
    }
    raster.setColorTable(table);
}

// Three 16-bit samples a pixel, as copied, widened in place to four, the
// fourth opaque.
void widenRgb48(QImage &raster)
{
    for (int y = 0; y < raster.height(); ++y) {
        auto *row = reinterpret_cast<std::uint16_t *>(raster.scanLine(y));
        for (int x = raster.width() - 1; x >= 0; --x) {
            const std::size_t to = std::size_t(x) * 4, from = std::size_t(x) * 3;
            row[to + 3] = 0xffff;
            row[to + 2] = row[from + 2];
            row[to + 1] = row[from + 1];
            row[to + 0] = row[from + 0];
        }
    }
}

// The bytes of a pixel as copied into a raster of that format: RGBX64
// holds three samples a pixel as copied, widened afterwards.
std::uint64_t copiedPixelBytes(QImage::Format format)
{
    return format == QImage::Format_RGBX64 ? 6 : std::uint64_t(QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

// The bytes of a pixel as the page stores it, samples after samples.
std::uint64_t storedPixelBytes(TIFF *tiff)
{
    std::uint16_t samples = 1, bits = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    return (std::uint64_t(samples) * bits + 7) / 8;
}

// Each tile's rows that lie in the picture, copied as decoded into the
// raster; the part of a tile past the picture's edges is left out, and so
// are a pixel's samples past those the raster keeps (extra samples after
// the alpha), each decoded row read at its own stride. Only the rows of a
// tile that reach into the picture are decoded, so a tile far larger than
// the picture costs no more than those rows, however few bytes the file
// holds for it.
void copyTiles(TIFF *tiff, QImage &raster)
{
    const bool mono = raster.format() == QImage::Format_Mono;
    const std::uint64_t pixelBytes = copiedPixelBytes(raster.format());
    std::uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    if (!tileWidth || !tileLength || tileWidth % 16 || tileLength % 16)
        damaged();
    const auto width = std::uint32_t(raster.width());
    const auto height = std::uint32_t(raster.height());
    const std::uint64_t rowBytes = mono ? (width + 7) / 8 : std::uint64_t(width) * pixelBytes;
    // A tile's row: what the raster takes of it, and as decoded.
    const std::uint64_t tileRowBytes = mono ? tileWidth / 8 : std::uint64_t(tileWidth) * pixelBytes;
    const std::uint64_t decodedRowBytes = TIFFTileRowSize64(tiff);
    const std::uint64_t storedBytes = mono ? 0 : storedPixelBytes(tiff);
    if (decodedRowBytes < tileRowBytes || (!mono && (storedBytes < pixelBytes || decodedRowBytes < tileWidth * storedBytes)))
        damaged();
    const std::uint32_t bandRows = std::min(tileLength, height);
    const std::unique_ptr<std::uint8_t[]> band = makeBuffer(decodedRowBytes * bandRows);
    for (std::uint32_t y = 0; y < height; y += tileLength) {
        const std::uint32_t rows = std::min(tileLength, height - y);
        for (std::uint32_t x = 0; x < width; x += tileWidth) {
            const tmsize_t bytes = tmsize_t(decodedRowBytes * rows);
            if (TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, 0), band.get(), bytes) < bytes)
                damaged();
            const std::uint64_t offset = mono ? x / 8 : std::uint64_t(x) * pixelBytes;
            const std::uint64_t copied = std::min(tileRowBytes, rowBytes - offset);
            for (std::uint32_t i = 0; i < rows; ++i) {
                const std::uint8_t *from = band.get() + i * decodedRowBytes;
                std::uint8_t *to = raster.scanLine(int(y + i)) + offset;
                if (mono || storedBytes == pixelBytes) {
                    std::memcpy(to, from, copied);
                    continue;
                }
                for (std::uint64_t p = 0; p < copied / pixelBytes; ++p)
                    std::memcpy(to + p * pixelBytes, from + p * storedBytes, pixelBytes);
            }
        }
    }
    if (raster.format() == QImage::Format_RGBX64)
        widenRgb48(raster);
}

// libtiff's RGBA reading, in the page's own orientation: the orientation is
// applied once, afterwards. libtiff packs red in the low byte; the raster
// holds it in the third.
void readRgba(TIFF *tiff, QImage &raster)
{
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation);
    if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        orientation = ORIENTATION_TOPLEFT;
    auto *pixels = reinterpret_cast<std::uint32_t *>(raster.bits());
    if (!TIFFReadRGBAImageOriented(tiff, std::uint32_t(raster.width()), std::uint32_t(raster.height()), pixels,
                                   orientation, 1))
        damaged();
    const std::size_t count = std::size_t(raster.width()) * std::size_t(raster.height());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = pixels[i];
        pixels[i] = (p & 0xff00ff00) | ((p & 0xff) << 16) | ((p >> 16) & 0xff);
    }
}

} // namespace

std::optional<Picture> ReadTiledTiff(QIODevice &device)
{
    if (device.isSequential())
        return std::nullopt;
    const qint64 start = device.pos();
    const Raster layout = rasterOf(device);
    const auto leave = [&] {
        device.seek(start);
        return std::nullopt;
    };
    if (!device.seek(start) || layout.size.width() <= 0 || layout.size.height() <= 0
        || !(copiesSamples(layout.format) || throughRgba(layout.format)))
        return leave();
    TiffSource source{&device, start};
    Tiff tiff = OpenTiff(source);
    // Qt's reader copies a pixel of more samples than its raster keeps with
    // the raster's stride, and so skews the picture.
    const bool widerPixels = layout.format != QImage::Format_Mono && copiesSamples(layout.format) && tiff
        && storedPixelBytes(tiff.get()) > copiedPixelBytes(layout.format);
    if (!tiff || !TIFFIsTiled(tiff.get())
        || (TIFFTileSize64(tiff.get()) <= std::uint64_t(bytesOf(layout)) && !widerPixels)
        || (layout.format == QImage::Format_RGBX64 && photometricOf(tiff.get()) != PHOTOMETRIC_RGB))
        return leave();

    checkSize(layout.size, layout.format);
    QImage raster(layout.size, layout.format);
    if (raster.isNull())
        throw std::bad_alloc();
    raster.fill(0);
    if (copiesSamples(layout.format)) {
        if (layout.format == QImage::Format_Mono || layout.format == QImage::Format_Indexed8)
            setColourTable(tiff.get(), raster);
        copyTiles(tiff.get(), raster);
    } else {
        readRgba(tiff.get(), raster);
    }
    tiff.reset();
    device.seek(start);
    return toPicture(raster, layout.transformation);
}
