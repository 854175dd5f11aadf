// The fast PNG writer of copied and dragged pictures: what libpng decodes of
// it is the picture, every pixel; every chunk's checksum holds, and the
// data of its IDAT chunks is one zlib stream whose own checksum holds, over
// one band of rows and many, one chunk of data and several.

#include "files/pngwriter.h"

#include <QTest>

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::uint32_t bigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

// Colours that deflate hardly at all (noise), or well (a gradient).
Picture pictureOf(int width, int height, bool noise)
{
    return Picture::make(width, height, [&](ColorRef *out) {
        std::uint32_t grain = 99;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                grain = grain * 1103515245u + 12345u;
                *out++ = noise ? ColorRef(grain >> 8 & 0xFFFFFF) : MakeColorRef(x & 0xFF, y & 0xFF, (x + y) & 0xFF);
            }
    });
}

} // namespace

class tst_PngWriter : public QObject
{
    Q_OBJECT

private slots:
    void decodesAsThePicture_data();
    void decodesAsThePicture();
    void emptyPictureWritesNothing();
};

void tst_PngWriter::decodesAsThePicture_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("noise");
    QTest::addColumn<int>("idats"); // 0: any number
    QTest::newRow("1 x 1") << 1 << 1 << true << 1;
    QTest::newRow("3 x 2") << 3 << 2 << false << 1;
    QTest::newRow("545 x 3") << 545 << 3 << true << 1;
    QTest::newRow("545 x 2000, bands and chunks of noise") << 545 << 2000 << true << 4;
    QTest::newRow("545 x 2000, a gradient") << 545 << 2000 << false << 0;
    QTest::newRow("400000 x 3, a band a row") << 400000 << 3 << true << 4;
}

void tst_PngWriter::decodesAsThePicture()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, noise);
    QFETCH(int, idats);
    const Picture picture = pictureOf(width, height, noise);
    const QByteArray png = WritePng(picture);

    // The chunks: IHDR first, IEND last, each checksum right.
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    QByteArray stream;
    QStringList types;
    for (qsizetype at = 8; at < png.size();) {
        QVERIFY(at + 12 <= png.size());
        const qsizetype length = bigEndian32(png.constData() + at);
        QVERIFY(at + 12 + length <= png.size());
        const QByteArray typeAndData = png.mid(at + 4, 4 + length);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(typeAndData.constData()), uInt(typeAndData.size()));
        QCOMPARE(bigEndian32(png.constData() + at + 8 + length), std::uint32_t(crc));
        types << QString::fromLatin1(typeAndData.left(4));
        if (typeAndData.startsWith("IDAT")) {
            QVERIFY(length <= qsizetype(kMaxIdatBytes));
            stream += typeAndData.mid(4);
        }
        at += 12 + length;
    }
    QCOMPARE(types.first(), u"IHDR"_qs);
    QCOMPARE(types.last(), u"IEND"_qs);
    if (idats > 0)
        QCOMPARE(types.count(u"IDAT"_qs), idats);

    // The data: one zlib stream of a filter byte and the RGB of each row.
    const std::size_t rawBytes = std::size_t(height) * (1 + 3 * std::size_t(width));
    std::vector<unsigned char> raw(rawBytes + 1);
    uLongf rawLength = uLongf(raw.size());
    QCOMPARE(uncompress(raw.data(), &rawLength, reinterpret_cast<const Bytef *>(stream.constData()), uLong(stream.size())),
             Z_OK);
    QCOMPARE(std::size_t(rawLength), rawBytes);

    // The pixels, as libpng decodes them.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    QVERIFY(png_image_begin_read_from_memory(&image, png.constData(), std::size_t(png.size())));
    QCOMPARE(int(image.width), width);
    QCOMPARE(int(image.height), height);
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    QVERIFY2(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), image.message);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char *p = rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            if (MakeColorRef(p[0], p[1], p[2]) != (picture.pixel(x, y) & 0xFFFFFF))
                QFAIL(qPrintable(QString("pixel (%1, %2)").arg(x).arg(y)));
        }
}

void tst_PngWriter::emptyPictureWritesNothing()
{
    QVERIFY(WritePng(Picture()).isEmpty());
}

QTEST_GUILESS_MAIN(tst_PngWriter)
#include "tst_pngwriter.moc"
