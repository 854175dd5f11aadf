#include "files/tiff/cmyktiff.h"

#include "colour/cmyktosrgb.h"
#include "colour/colourdescription.h"
#include "files/picturefileerror.h"
#include "files/rasterconversion.h"
#include "files/tiff/tiffdevice.h"
#include "pixels/qrgb.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// What the first page says of its inks; none when it holds no CMYK inks.
struct Inks {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    bool planar = false;
    QByteArray icc;
};

std::optional<Inks> inksOf(TIFF *tiff)
{
    std::uint16_t photometric = 0, inkSet = INKSET_CMYK, planar = PLANARCONFIG_CONTIG;
    Inks inks;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_SEPARATED)
        return std::nullopt;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &inks.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &inks.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (inkSet != INKSET_CMYK || inks.samples < 4 || (inks.bits != 8 && inks.bits != 16)
        || !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &inks.width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &inks.height))
        return std::nullopt;
    inks.planar = planar == PLANARCONFIG_SEPARATE;
    std::uint32_t iccBytes = 0;
    const void *icc = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccBytes, &icc) && icc && iccBytes <= std::uint32_t(kMaxProfileBytes))
        inks.icc = QByteArray(static_cast<const char *>(icc), qsizetype(iccBytes));
    return inks;
}

// count pixels of stored samples, from which plane holds (every ink when
// they lie pixel by pixel), as 8-bit inks into row, four bytes a pixel.
void storeInks(const std::uint8_t *samples, std::size_t count, const Inks &inks, std::size_t plane,
               std::uint8_t *row)
{
    const std::size_t bytes = inks.bits / 8;
    const std::size_t step = inks.planar ? 1 : inks.samples; // samples from one pixel to the next
    for (std::size_t ink = plane; ink < (inks.planar ? plane + 1 : 4); ++ink)
        for (std::size_t x = 0; x < count; ++x) {
            const std::size_t at = (x * step + (inks.planar ? 0 : ink)) * bytes;
            std::uint32_t v = samples[at];
            if (bytes == 2) {
                std::uint16_t wide;
                std::memcpy(&wide, &samples[at], 2);
                v = (std::uint32_t(wide) * 255 + 32767) / 65535; // to nearest; never halfway
            }
            row[x * 4 + ink] = std::uint8_t(v);
        }
}

// The bytes of count pixels of one plane's samples.
std::size_t sampleBytes(const Inks &inks, std::size_t count)
{
    return count * (inks.planar ? 1 : inks.samples) * (inks.bits / 8);
}

// The inks of a page of strips as 8-bit C, M, Y, K, four bytes a pixel, row
// after row; the rows decoded, which end at the first that cannot be.
// Planar inks are read one ink over every row at a time, as their strips
// lie.
std::uint32_t readStrips(TIFF *tiff, const Inks &inks, std::vector<std::uint8_t> &cmyk)
{
    const std::size_t width = inks.width;
    const std::uint64_t scanlineBytes = TIFFScanlineSize64(tiff);
    if (scanlineBytes < sampleBytes(inks, width))
        return 0;
    const std::unique_ptr<std::uint8_t[]> scanline = makeBuffer(scanlineBytes);
    std::uint32_t reached = inks.height;
    for (std::size_t plane = 0; plane < (inks.planar ? 4 : 1); ++plane)
        for (std::uint32_t y = 0; y < reached; ++y) {
            if (TIFFReadScanline(tiff, scanline.get(), y, std::uint16_t(plane)) < 0) {
                reached = y;
                break;
            }
            storeInks(scanline.get(), width, inks, plane, cmyk.data() + std::size_t(y) * width * 4);
        }
    return reached;
}

// The same of a page of tiles; the rows decoded end at the first row of
// tiles of which one cannot be. Only the rows of a tile that reach into the
// picture are decoded, so a tile far larger than the picture costs no more
// than those rows.
std::uint32_t readTiles(TIFF *tiff, const Inks &inks, std::vector<std::uint8_t> &cmyk)
{
    std::uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    const std::uint64_t tileRowBytes = TIFFTileRowSize64(tiff);
    if (!tileWidth || !tileLength || tileRowBytes < sampleBytes(inks, tileWidth))
        return 0;
    const std::size_t width = inks.width;
    const std::uint64_t bandRows = std::min(tileLength, inks.height);
    const std::unique_ptr<std::uint8_t[]> band
        = makeBuffer(tileRowBytes > UINT64_MAX / bandRows ? UINT64_MAX : tileRowBytes * bandRows);
    std::uint32_t reached = inks.height;
    for (std::size_t plane = 0; plane < (inks.planar ? 4 : 1); ++plane)
        for (std::uint32_t y = 0; y < reached; y += tileLength) {
            const std::uint32_t rows = std::min(tileLength, inks.height - y);
            const auto bytes = tmsize_t(tileRowBytes * rows);
            for (std::uint32_t x = 0; x < inks.width; x += tileWidth) {
                const std::uint32_t tile = TIFFComputeTile(tiff, x, y, 0, std::uint16_t(plane));
                if (TIFFReadEncodedTile(tiff, tile, band.get(), bytes) < bytes) {
                    reached = y;
                    break;
                }
                const std::size_t count = std::min<std::size_t>(tileWidth, width - x);
                for (std::uint32_t i = 0; i < rows; ++i)
                    storeInks(band.get() + i * tileRowBytes, count, inks, plane,
                              cmyk.data() + (std::size_t(y + i) * width + x) * 4);
            }
        }
    return reached;
}

} // namespace

std::optional<Picture> ReadCmykTiff(QIODevice &device)
{
    if (device.isSequential())
        return std::nullopt;
    TiffSource source{&device, device.pos()};
    std::optional<Inks> inks;
    Tiff tiff = OpenTiff(source);
    if (tiff)
        inks = inksOf(tiff.get());
    if (!inks) {
        device.seek(source.start);
        return std::nullopt;
    }
    const QSize size(int(std::min<std::uint32_t>(inks->width, INT32_MAX)),
                     int(std::min<std::uint32_t>(inks->height, INT32_MAX)));
    checkSize(size, QImage::Format_RGB32);

    QImage raster(size, QImage::Format_RGB32);
    if (raster.isNull())
        throw std::bad_alloc();
    raster.fill(0);
    // Four inks a pixel: the raster's own bytes, which checkSize held.
    std::vector<std::uint8_t> cmyk(std::size_t(inks->width) * inks->height * 4);
    const std::uint32_t reached = TIFFIsTiled(tiff.get()) ? readTiles(tiff.get(), *inks, cmyk)
                                                         : readStrips(tiff.get(), *inks, cmyk);
    const CmykToSrgb convert(inks->icc, false);
    for (std::uint32_t y = 0; y < reached; ++y) {
        auto *out = reinterpret_cast<ColorRef *>(raster.scanLine(int(y)));
        convert.convert(cmyk.data() + std::size_t(y) * inks->width * 4, out, inks->width);
        ToQRgbRow(out, reinterpret_cast<std::uint32_t *>(out), inks->width);
    }
    tiff.reset();

    // Qt's reader tells the orientation tag from the header alone.
    Transformations transformation = QImageIOHandler::TransformationNone;
    if (device.seek(source.start)) {
        QImageReader reader(&device, "tiff");
        reader.setAutoDetectImageFormat(false);
        transformation = reader.transformation();
    }
    return toPicture(raster, transformation);
}
