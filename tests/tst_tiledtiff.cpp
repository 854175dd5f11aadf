// Tiled TIFFs, written here with libtiff, opened by the loader: RGB, grey,
// palette and bilevel pages, with and without alpha, at 8 and 16 bits a
// sample, Deflate; tiles that fit the picture, tiles that reach past its
// right and bottom edges, and tiles that hold more bytes than the whole
// picture's raster (a small picture in one large tile, as some editors
// write it), which Qt's TIFF reader refuses and the loader reads with
// libtiff.
//
// Each tiled file must give the picture its strip-stored twin gives, which
// Qt's reader reads: the same pixels to the bit, whatever the tiles. Where
// the picture is plain (no alpha, no orientation, no profile) it must also
// be the one written. 16-bit RGB pages with samples past the alpha, whose
// strip-stored twin Qt's reader refuses, must give what libtiff's own RGBA
// reading gives.

#include "fixtures.h"
#include "files/picturefileerror.h"
#include "files/pictureloader.h"

#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

enum class Kind { Rgb8, Rgb16, Rgba8, Rgba16, Grey8, Grey16, Palette8, Bilevel, Cmyk8, Cmyk16 };

// The 8-bit levels of pixel (x, y) of every fixture: neighbours differ in
// every channel, and no two rows or columns repeat within the picture.
int redAt(int x, int y) { return (x * 5 + y * 3) & 255; }
int greenAt(int x, int y) { return (y * 6 + x * 3 + 7) & 255; }
int blueAt(int x, int y) { return (250 - x * 2 + y) & 255; }
int alphaAt(int x, int y) { return (x * 9 + y * 5) & 255; } // 0 at (0, 0)
bool litAt(int x, int y) { return (x + y * 3) % 5 == 0; }

// A 16-bit sample of that level: off its exact multiple of 257 by up to
// 128 either way, so that only narrowing to nearest gives the level back.
std::uint16_t deep(int level, int x, int y, int c)
{
    const int off = (x * 31 + y * 17 + c * 7) % 257 - 128;
    return std::uint16_t(std::clamp(level * 257 + off, 0, 65535));
}

// A palette entry of that level: its low byte set, which narrowing by the
// high byte, as TIFF readers narrow a colour map, leaves out.
std::uint16_t mapEntry(int level) { return std::uint16_t((level << 8) | 0xC0); }

struct Layout {
    std::uint16_t bits;
    std::uint16_t samples;
    std::uint16_t photometric;
};

Layout layoutOf(Kind kind)
{
    switch (kind) {
    case Kind::Rgb8: return {8, 3, PHOTOMETRIC_RGB};
    case Kind::Rgb16: return {16, 3, PHOTOMETRIC_RGB};
    case Kind::Rgba8: return {8, 4, PHOTOMETRIC_RGB};
    case Kind::Rgba16: return {16, 4, PHOTOMETRIC_RGB};
    case Kind::Grey8: return {8, 1, PHOTOMETRIC_MINISBLACK};
    case Kind::Grey16: return {16, 1, PHOTOMETRIC_MINISBLACK};
    case Kind::Palette8: return {8, 1, PHOTOMETRIC_PALETTE};
    case Kind::Bilevel: return {1, 1, PHOTOMETRIC_MINISBLACK};
    case Kind::Cmyk8: return {8, 4, PHOTOMETRIC_SEPARATED};
    case Kind::Cmyk16: return {16, 4, PHOTOMETRIC_SEPARATED};
    }
    return {};
}

// Puts the samples of pixel (x, y) as pixel i of a row of samples.
void put(std::uint8_t *row, int i, Kind kind, int x, int y)
{
    const Layout layout = layoutOf(kind);
    if (kind == Kind::Bilevel) {
        if (litAt(x, y))
            row[i / 8] |= std::uint8_t(0x80 >> (i % 8));
        return;
    }
    const int levels[4] = {redAt(x, y), greenAt(x, y), blueAt(x, y), alphaAt(x, y)};
    for (int c = 0; c < layout.samples; ++c) {
        const std::size_t at = std::size_t(i) * layout.samples + std::size_t(c);
        if (layout.bits == 8) {
            row[at] = std::uint8_t(levels[c]);
        } else {
            // Samples in the machine's order; libtiff swaps them as the file says.
            const std::uint16_t v = deep(levels[c], x, y, c);
            std::memcpy(row + at * 2, &v, 2);
        }
    }
}

struct Page {
    int width;
    int height;
    Kind kind;
    int tileWidth; // 0: strips of one row
    int tileLength;
    std::uint16_t orientation;
    QByteArray icc;
};

// Writes the page as a Deflate TIFF: in tiles, or in strips. The part of a
// tile past the picture holds zeros, as encoders write them.
bool writeTiff(const QString &path, const Page &page, bool tiled)
{
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(TIFFOpen(QFile::encodeName(path).constData(), "w"), TIFFClose);
    if (!tif)
        return false;
    TIFF *t = tif.get();
    const Layout layout = layoutOf(page.kind);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(page.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(page.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_ORIENTATION, page.orientation);
    if (layout.samples == 4 && layout.photometric == PHOTOMETRIC_RGB) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), extra);
    }
    std::vector<std::uint16_t> map[3];
    if (page.kind == Kind::Palette8) {
        for (int i = 0; i < 256; ++i) {
            map[0].push_back(mapEntry(255 - i));
            map[1].push_back(mapEntry(i));
            map[2].push_back(mapEntry((i * 3) & 255));
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    if (!page.icc.isEmpty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(page.icc.size()), page.icc.constData());

    if (!tiled) {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(1));
        std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize64(t)));
        for (int y = 0; y < page.height; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < page.width; ++x)
                put(row.data(), x, page.kind, x, y);
            if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0)
                return false;
        }
        return TIFFWriteDirectory(t) != 0;
    }
    TIFFSetField(t, TIFFTAG_TILEWIDTH, std::uint32_t(page.tileWidth));
    TIFFSetField(t, TIFFTAG_TILELENGTH, std::uint32_t(page.tileLength));
    const std::size_t tileRowBytes = std::size_t(TIFFTileRowSize64(t));
    std::vector<std::uint8_t> tile(tileRowBytes * std::size_t(page.tileLength));
    for (int ty = 0; ty < page.height; ty += page.tileLength) {
        for (int tx = 0; tx < page.width; tx += page.tileWidth) {
            std::fill(tile.begin(), tile.end(), 0);
            for (int y = ty; y < std::min(ty + page.tileLength, page.height); ++y)
                for (int x = tx; x < std::min(tx + page.tileWidth, page.width); ++x)
                    put(tile.data() + std::size_t(y - ty) * tileRowBytes, x - tx, page.kind, x, y);
            if (TIFFWriteTile(t, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0) < 0)
                return false;
        }
    }
    return TIFFWriteDirectory(t) != 0;
}

// The picture a plain page of that kind shows.
Picture expectedPicture(int width, int height, Kind kind)
{
    QList<ColorRef> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int r = redAt(x, y);
            if (kind == Kind::Grey8 || kind == Kind::Grey16)
                pixels.append(rgb(r, r, r));
            else if (kind == Kind::Palette8)
                pixels.append(rgb(255 - r, r, (r * 3) & 255));
            else if (kind == Kind::Bilevel)
                pixels.append(litAt(x, y) ? rgb(255, 255, 255) : rgb(0, 0, 0));
            else
                pixels.append(rgb(r, greenAt(x, y), blueAt(x, y)));
        }
    }
    return pictureOf(width, height, pixels);
}

// picture as a page of that orientation tag shows it: where the page's
// first row and column stand.
Picture oriented(const Picture &picture, int orientation)
{
    const int w = picture.width(), h = picture.height();
    const bool turned = orientation >= ORIENTATION_LEFTTOP;
    const int outWidth = turned ? h : w, outHeight = turned ? w : h;
    QList<ColorRef> pixels;
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            switch (orientation) {
            case ORIENTATION_TOPRIGHT: pixels.append(picture.pixel(w - 1 - x, y)); break;
            case ORIENTATION_BOTRIGHT: pixels.append(picture.pixel(w - 1 - x, h - 1 - y)); break;
            case ORIENTATION_BOTLEFT: pixels.append(picture.pixel(x, h - 1 - y)); break;
            case ORIENTATION_LEFTTOP: pixels.append(picture.pixel(y, x)); break;
            case ORIENTATION_RIGHTTOP: pixels.append(picture.pixel(y, h - 1 - x)); break;
            case ORIENTATION_RIGHTBOT: pixels.append(picture.pixel(w - 1 - y, h - 1 - x)); break;
            case ORIENTATION_LEFTBOT: pixels.append(picture.pixel(w - 1 - y, x)); break;
            default: pixels.append(picture.pixel(x, y)); break;
            }
        }
    }
    return pictureOf(outWidth, outHeight, pixels);
}

// A 16-bit RGB page of two extra samples after its colours, tiled and
// Deflate: an alpha that is either none or full, and a sample of no
// meaning whose levels differ from pixel to pixel, which a copy that
// misses the pixels' stride would take for colours.
bool writeRgbWithExtras(const QString &path, int width, int height, int tile)
{
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(TIFFOpen(QFile::encodeName(path).constData(), "w"), TIFFClose);
    if (!tif)
        return false;
    TIFF *t = tif.get();
    constexpr int kSamples = 5;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, kSamples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    const std::uint16_t extra[2] = {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(2), extra);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, std::uint32_t(tile));
    TIFFSetField(t, TIFFTAG_TILELENGTH, std::uint32_t(tile));
    std::vector<std::uint16_t> samples(std::size_t(tile) * std::size_t(tile) * kSamples);
    for (int ty = 0; ty < height; ty += tile) {
        for (int tx = 0; tx < width; tx += tile) {
            std::fill(samples.begin(), samples.end(), 0);
            for (int y = ty; y < std::min(ty + tile, height); ++y) {
                for (int x = tx; x < std::min(tx + tile, width); ++x) {
                    std::uint16_t *p = &samples[(std::size_t(y - ty) * std::size_t(tile) + std::size_t(x - tx)) * kSamples];
                    p[0] = deep(redAt(x, y), x, y, 0);
                    p[1] = deep(greenAt(x, y), x, y, 1);
                    p[2] = deep(blueAt(x, y), x, y, 2);
                    p[3] = alphaAt(x, y) < 64 ? 0 : 65535;
                    p[4] = std::uint16_t(x * 977 + y * 131);
                }
            }
            if (TIFFWriteTile(t, samples.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0) < 0)
                return false;
        }
    }
    return TIFFWriteDirectory(t) != 0;
}

// The page as libtiff's own RGBA reading shows it, over white; its alpha
// is none or full, so that no rounding of a blend stands between the two.
Picture libtiffRgba(const QString &path, QString &fault)
{
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(TIFFOpen(QFile::encodeName(path).constData(), "r"), TIFFClose);
    std::uint32_t width = 0, height = 0;
    if (!tif || !TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)) {
        fault = QStringLiteral("libtiff cannot open the page");
        return {};
    }
    std::vector<std::uint32_t> rgba(std::size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, rgba.data(), ORIENTATION_TOPLEFT, 1)) {
        fault = QStringLiteral("libtiff cannot read the page as RGBA");
        return {};
    }
    QList<ColorRef> pixels;
    for (const std::uint32_t p : rgba) {
        if (TIFFGetA(p) != 0 && TIFFGetA(p) != 255)
            fault = QStringLiteral("a pixel of partial alpha");
        pixels.append(TIFFGetA(p) == 0 ? rgb(255, 255, 255) : rgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p))));
    }
    return pictureOf(int(width), int(height), pixels);
}

// The picture the loader gives, or why it refused the file.
Picture load(const QString &path, QString &refusal)
{
    try {
        return LoadPicture(path);
    } catch (const PictureFileError &e) {
        refusal = QString::fromLatin1(e.what());
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class tst_TiledTiff : public QObject
{
    Q_OBJECT

private slots:
    void opensAsItsStripTwin_data();
    void opensAsItsStripTwin();

    void extraSamplesAsLibtiffReadsThem_data();
    void extraSamplesAsLibtiffReadsThem();

private:
    QTemporaryDir dir_;
};

void tst_TiledTiff::opensAsItsStripTwin_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("tileWidth");
    QTest::addColumn<int>("tileLength");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QByteArray>("icc");

    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    const auto row = [&](const char *name, int w, int h, Kind kind, int tw, int tl, int orientation = 1,
                         const QByteArray &icc = {}) {
        QTest::newRow(name) << w << h << kind << tw << tl << orientation << icc;
    };
    // 100 x 40 pixels: 16000 bytes of raster at 8 bits RGB, 32000 at 16.
    row("RGB 8-bit, 16 x 16 tiles", 100, 40, Kind::Rgb8, 16, 16);
    row("RGB 16-bit, 16 x 16 tiles", 100, 40, Kind::Rgb16, 16, 16);
    row("RGB 8-bit, 96 x 32 tiles past both edges", 100, 40, Kind::Rgb8, 96, 32);
    row("RGB 16-bit, 96 x 32 tiles past both edges", 100, 40, Kind::Rgb16, 96, 32);
    row("RGB 16-bit, tiles the size of the picture", 128, 64, Kind::Rgb16, 128, 64);
    // A tile of 112 x 48 holds 16128 bytes at 8 bits and 32256 at 16, just
    // over the raster; one of 256 x 256 holds 196608 and 393216.
    row("RGB 8-bit, 112 x 48 tiles, one just over the raster's bytes", 100, 40, Kind::Rgb8, 112, 48);
    row("RGB 16-bit, 112 x 48 tiles, one just over the raster's bytes", 100, 40, Kind::Rgb16, 112, 48);
    row("RGB 8-bit, one 256 x 256 tile", 100, 40, Kind::Rgb8, 256, 256);
    row("RGB 16-bit, one 256 x 256 tile", 100, 40, Kind::Rgb16, 256, 256);
    // Alpha, over white: 8-bit through libtiff's RGBA reading, premultiplied
    // there; 16-bit copied as stored.
    row("RGBA 8-bit, 16 x 16 tiles", 100, 40, Kind::Rgba8, 16, 16);
    row("RGBA 8-bit, one 256 x 256 tile", 100, 40, Kind::Rgba8, 256, 256);
    row("RGBA 16-bit, 16 x 16 tiles", 100, 40, Kind::Rgba16, 16, 16);
    row("RGBA 16-bit, one 256 x 256 tile", 100, 40, Kind::Rgba16, 256, 256);
    // One sample a pixel: 4000 bytes of raster at 8 bits, 8000 at 16, 520
    // bilevel (13 bytes a row, padded to 16).
    row("grey 8-bit, 16 x 16 tiles", 100, 40, Kind::Grey8, 16, 16);
    row("grey 8-bit, 80 x 64 tiles, one just over the raster's bytes", 100, 40, Kind::Grey8, 80, 64);
    row("grey 8-bit, one 256 x 256 tile", 100, 40, Kind::Grey8, 256, 256);
    row("grey 16-bit, 16 x 16 tiles", 100, 40, Kind::Grey16, 16, 16);
    row("grey 16-bit, one 256 x 256 tile", 100, 40, Kind::Grey16, 256, 256);
    row("palette, 16 x 16 tiles", 100, 40, Kind::Palette8, 16, 16);
    row("palette, one 256 x 256 tile", 100, 40, Kind::Palette8, 256, 256);
    row("bilevel, 16 x 16 tiles", 100, 40, Kind::Bilevel, 16, 16);
    row("bilevel, one 256 x 256 tile", 100, 40, Kind::Bilevel, 256, 256);
    // CMYK inks, converted as the strip-stored inks are (the fourth level
    // of a pixel is its black).
    row("CMYK 8-bit, 16 x 16 tiles", 100, 40, Kind::Cmyk8, 16, 16);
    row("CMYK 8-bit, one 256 x 256 tile", 100, 40, Kind::Cmyk8, 256, 256);
    row("CMYK 16-bit, 16 x 16 tiles", 100, 40, Kind::Cmyk16, 16, 16);
    row("CMYK 16-bit, one 256 x 256 tile", 100, 40, Kind::Cmyk16, 256, 256);
    row("CMYK 8-bit, one 256 x 256 tile, turned a quarter", 100, 40, Kind::Cmyk8, 256, 256, ORIENTATION_RIGHTTOP);
    // The orientation applied once, whichever way the page is read.
    row("RGB 8-bit, one 256 x 256 tile, turned a quarter", 100, 40, Kind::Rgb8, 256, 256, ORIENTATION_RIGHTTOP);
    row("RGB 8-bit, one 256 x 256 tile, upside down", 100, 40, Kind::Rgb8, 256, 256, ORIENTATION_BOTRIGHT);
    row("RGB 16-bit, one 256 x 256 tile, mirrored and turned", 100, 40, Kind::Rgb16, 256, 256, ORIENTATION_LEFTTOP);
    row("grey 8-bit, one 256 x 256 tile, turned a quarter back", 100, 40, Kind::Grey8, 256, 256,
        ORIENTATION_LEFTBOT);
    row("palette, one 256 x 256 tile, mirrored", 100, 40, Kind::Palette8, 256, 256, ORIENTATION_TOPRIGHT);
    row("RGBA 8-bit, one 256 x 256 tile, turned and mirrored", 100, 40, Kind::Rgba8, 256, 256, ORIENTATION_RIGHTBOT);
    // The file's profile still converted.
    row("RGB 8-bit, one 256 x 256 tile, Display P3 profile", 100, 40, Kind::Rgb8, 256, 256, 1, p3);
    row("RGB 16-bit, one 256 x 256 tile, Display P3 profile", 100, 40, Kind::Rgb16, 256, 256, 1, p3);
}

void tst_TiledTiff::opensAsItsStripTwin()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(Kind, kind);
    QFETCH(int, tileWidth);
    QFETCH(int, tileLength);
    QFETCH(int, orientation);
    QFETCH(QByteArray, icc);

    QVERIFY(dir_.isValid());
    const Page page{width, height, kind, tileWidth, tileLength, std::uint16_t(orientation), icc};
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString tiledPath = dir_.filePath(name + QStringLiteral("-tiled.tif"));
    const QString stripPath = dir_.filePath(name + QStringLiteral("-strips.tif"));
    QVERIFY2(writeTiff(tiledPath, page, true), "libtiff could not write the tiled fixture");
    QVERIFY2(writeTiff(stripPath, page, false), "libtiff could not write the strip-stored fixture");

    QString tiledRefusal, stripRefusal;
    const Picture tiled = load(tiledPath, tiledRefusal);
    const Picture strips = load(stripPath, stripRefusal);
    QVERIFY2(stripRefusal.isEmpty(), qPrintable(QStringLiteral("strips refused: ") + stripRefusal));
    QVERIFY2(tiledRefusal.isEmpty(), qPrintable(QStringLiteral("tiles refused: ") + tiledRefusal));
    QCOMPARE(tiled.width(), strips.width());
    QCOMPARE(tiled.height(), strips.height());
    QCOMPARE(pixelsOf(tiled), pixelsOf(strips));

    const Picture written = oriented(expectedPicture(width, height, kind), orientation);
    if (kind == Kind::Cmyk8 || kind == Kind::Cmyk16) {
        // Inks are not light: the written levels are not what shows.
        QCOMPARE(tiled.width(), written.width());
        QVERIFY(pixelsOf(tiled) != pixelsOf(written));
    } else if (kind == Kind::Rgba8 || kind == Kind::Rgba16) {
        // No coverage in the first stored pixel: white, whatever the colour,
        // wherever the orientation puts it.
        QList<ColorRef> places;
        for (int i = 0; i < width * height; ++i)
            places.append(ColorRef(i));
        const qsizetype first = pixelsOf(oriented(pictureOf(width, height, places), orientation)).indexOf(ColorRef(0));
        QCOMPARE(pixelsOf(tiled).at(first), rgb(255, 255, 255));
        QVERIFY(pixelsOf(tiled) != pixelsOf(written));
    } else if (!icc.isEmpty()) {
        QVERIFY2(pixelsOf(tiled) != pixelsOf(written), "the profile was not applied");
    } else {
        QCOMPARE(tiled.width(), written.width());
        QCOMPARE(pixelsOf(tiled), pixelsOf(written));
    }
}

void tst_TiledTiff::extraSamplesAsLibtiffReadsThem_data()
{
    QTest::addColumn<int>("tile");
    // Tiles smaller than the raster, which Qt's reader takes, and one tile
    // larger than it, which it refuses.
    QTest::newRow("RGB + 2 extra samples 16-bit, 16 x 16 tiles") << 16;
    QTest::newRow("RGB + 2 extra samples 16-bit, one 256 x 256 tile") << 256;
}

// A page of more samples a pixel than the raster keeps: each pixel's
// colours and alpha taken at the decoded row's own stride, as libtiff's
// RGBA reading takes them.
void tst_TiledTiff::extraSamplesAsLibtiffReadsThem()
{
    QFETCH(int, tile);
    QVERIFY(dir_.isValid());
    const QString path = dir_.filePath(QStringLiteral("extras-%1.tif").arg(tile));
    QVERIFY2(writeRgbWithExtras(path, 100, 40, tile), "libtiff could not write the fixture");
    QString fault, refusal;
    const Picture expected = libtiffRgba(path, fault);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const Picture loaded = load(path, refusal);
    QVERIFY2(refusal.isEmpty(), qPrintable(QStringLiteral("refused: ") + refusal));
    QCOMPARE(loaded.width(), expected.width());
    QCOMPARE(loaded.height(), expected.height());
    QCOMPARE(pixelsOf(loaded), pixelsOf(expected));
}

QTEST_GUILESS_MAIN(tst_TiledTiff)
#include "tst_tiledtiff.moc"
