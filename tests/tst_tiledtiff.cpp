// Tiled TIFFs, written here with libtiff, opened by the loader: 8 and 16
// bits a channel, Deflate, tiles that fit the picture and tiles that reach
// past its right and bottom edges.
//
// Qt's TIFF reader refuses a tiled file before decoding whenever one tile,
// decoded, holds more bytes than the whole picture's raster (4 bytes a
// pixel at 8 bits, 8 at 16): it takes such a tile for a damaged one, though
// TIFF lets tiles reach past the picture. A small picture stored in one
// large tile, as some editors write it, is therefore refused as damaged.
// Those rows are known limits; each still runs, and fails once the file
// opens, so that the list cannot go stale unnoticed.

#include "fixtures.h"
#include "files/picturefileerror.h"
#include "files/pictureloader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The 8-bit channels of pixel (x, y) of every fixture: neighbours differ in
// every channel, and no two rows or columns repeat within the picture.
int redAt(int x, int y) { return (x * 5 + y * 3) & 255; }
int greenAt(int x, int y) { return (y * 6 + x * 3 + 7) & 255; }
int blueAt(int x, int y) { return (250 - x * 2 + y) & 255; }

Picture expectedPicture(int width, int height)
{
    QList<ColorRef> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.append(rgb(redAt(x, y), greenAt(x, y), blueAt(x, y)));
    return pictureOf(width, height, pixels);
}

// Writes an RGB TIFF of width x height in Deflate-compressed tiles of
// tileWidth x tileLength; a 16-bit channel holds its 8-bit level times 257,
// so that any correct narrowing gives the level back. The parts of a tile
// past the picture hold zeros, as encoders write them.
bool writeTiledTiff(const QString &path, int width, int height, int bits, int tileWidth, int tileLength)
{
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(TIFFOpen(QFile::encodeName(path).constData(), "w"), TIFFClose);
    if (!tif)
        return false;
    TIFF *t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, std::uint32_t(tileWidth));
    TIFFSetField(t, TIFFTAG_TILELENGTH, std::uint32_t(tileLength));

    const std::size_t sampleBytes = std::size_t(bits / 8);
    const std::size_t tileRowBytes = std::size_t(tileWidth) * 3 * sampleBytes;
    std::vector<unsigned char> tile(tileRowBytes * std::size_t(tileLength));
    for (int ty = 0; ty < height; ty += tileLength) {
        for (int tx = 0; tx < width; tx += tileWidth) {
            std::fill(tile.begin(), tile.end(), 0);
            for (int y = ty; y < std::min(ty + tileLength, height); ++y) {
                for (int x = tx; x < std::min(tx + tileWidth, width); ++x) {
                    const int levels[3] = {redAt(x, y), greenAt(x, y), blueAt(x, y)};
                    const std::size_t at = std::size_t(y - ty) * tileRowBytes + std::size_t(x - tx) * 3 * sampleBytes;
                    for (int c = 0; c < 3; ++c) {
                        if (bits == 8) {
                            tile[at + std::size_t(c)] = static_cast<unsigned char>(levels[c]);
                        } else {
                            // Samples in the machine's order; libtiff swaps them as the file says.
                            const std::uint16_t v = std::uint16_t(levels[c] * 257);
                            std::memcpy(&tile[at + std::size_t(c) * 2], &v, 2);
                        }
                    }
                }
            }
            if (TIFFWriteTile(t, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0) < 0)
                return false;
        }
    }
    return TIFFWriteDirectory(t) != 0;
}

} // namespace

class tst_TiledTiff : public QObject
{
    Q_OBJECT

private slots:
    void opensAsWritten_data();
    void opensAsWritten();

private:
    QTemporaryDir dir_;
};

void tst_TiledTiff::opensAsWritten_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("tileWidth");
    QTest::addColumn<int>("tileLength");
    // Empty, or why such a file does not open yet.
    QTest::addColumn<QString>("knownLimit");

    const QString oneTileTooLarge = QStringLiteral(
        "refused as damaged: Qt's TIFF reader takes a tile that holds more bytes than the whole "
        "picture for a damaged one; goes when such TIFFs are read with libtiff");

    // 100 x 40 pixels: 16000 bytes of raster at 8 bits, 32000 at 16.
    QTest::newRow("8-bit, 16 x 16 tiles") << 100 << 40 << 8 << 16 << 16 << QString();
    QTest::newRow("16-bit, 16 x 16 tiles") << 100 << 40 << 16 << 16 << 16 << QString();
    QTest::newRow("8-bit, 96 x 32 tiles past both edges") << 100 << 40 << 8 << 96 << 32 << QString();
    QTest::newRow("16-bit, 96 x 32 tiles past both edges") << 100 << 40 << 16 << 96 << 32 << QString();
    QTest::newRow("16-bit, tiles the size of the picture") << 128 << 64 << 16 << 128 << 64 << QString();
    // A tile of 112 x 48 holds 16128 bytes at 8 bits and 32256 at 16, just
    // over the raster; one of 256 x 256 holds 196608 and 393216.
    QTest::newRow("8-bit, 112 x 48 tiles, one just over the raster's bytes")
        << 100 << 40 << 8 << 112 << 48 << oneTileTooLarge;
    QTest::newRow("16-bit, 112 x 48 tiles, one just over the raster's bytes")
        << 100 << 40 << 16 << 112 << 48 << oneTileTooLarge;
    QTest::newRow("8-bit, one 256 x 256 tile") << 100 << 40 << 8 << 256 << 256 << oneTileTooLarge;
    QTest::newRow("16-bit, one 256 x 256 tile") << 100 << 40 << 16 << 256 << 256 << oneTileTooLarge;
}

void tst_TiledTiff::opensAsWritten()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bits);
    QFETCH(int, tileWidth);
    QFETCH(int, tileLength);
    QFETCH(QString, knownLimit);

    QVERIFY(dir_.isValid());
    const QString path = dir_.filePath(QStringLiteral("%1-%2x%3-%4x%5.tif").arg(bits).arg(width).arg(height).arg(tileWidth).arg(tileLength));
    QVERIFY2(writeTiledTiff(path, width, height, bits, tileWidth, tileLength), "libtiff could not write the fixture");

    Picture picture;
    QString refusal;
    try {
        picture = LoadPicture(path);
    } catch (const PictureFileError &e) {
        refusal = QString::fromLatin1(e.what());
    }
    if (!knownLimit.isEmpty()) {
        // Refused for this reason and no other, until the limit goes.
        if (!refusal.isEmpty())
            QCOMPARE(refusal, QString::fromLatin1(PictureFileError(FileProblem::Damaged).what()));
        QEXPECT_FAIL("", qPrintable(knownLimit), Abort);
    }
    QVERIFY2(refusal.isEmpty(), qPrintable(QStringLiteral("refused: ") + refusal));
    QCOMPARE(pixelsOf(picture), pixelsOf(expectedPicture(width, height)));
}

QTEST_GUILESS_MAIN(tst_TiledTiff)
#include "tst_tiledtiff.moc"
