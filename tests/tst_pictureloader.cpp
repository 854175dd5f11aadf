// Reading picture files into pictures of ColorRefs.

#include "fixtures.h"
#include "heiffixtures.h"
#include "tifffixtures.h"
#include "files/pictureformats.h"
#include "files/pictureloader.h"
#include "pixels/qrgb.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What Qt's own reader makes of the bytes, as opaque colours.
Picture qtReading(const QByteArray &bytes, bool autoTransform)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(autoTransform);
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
    return Picture::make(image.width(), image.height(), [&](ColorRef *out) {
        for (int y = 0; y < image.height(); ++y, out += image.width())
            FromQRgbRow(reinterpret_cast<const QRgb *>(image.constScanLine(y)), out, std::size_t(image.width()));
    });
}

// A JPEG APP1 segment holding nothing but an Exif orientation.
QByteArray withExifOrientation(const QByteArray &jpeg, int orientation)
{
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);               // big-endian, first IFD at 8
    tiff += QByteArray("\0\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);       // orientation, SHORT, count 1
    tiff += char(0) + QByteArray(1, char(orientation)) + QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');                             // no next IFD
    QByteArray segment = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(segment.size()) + 2;
    segment.prepend(char(length & 0xFF)).prepend(char(length >> 8)).prepend("\xFF\xE1");
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// The JPEG without the application and comment segments of its header.
QByteArray withoutMetadata(const QByteArray &jpeg)
{
    QByteArray out = jpeg.left(2);
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at + 1]) != 0xDA) { // up to the first scan
        const uchar marker = uchar(jpeg[at + 1]);
        const qsizetype length = uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]);
        if (!((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE))
            out += jpeg.mid(at, 2 + length);
        at += 2 + length;
    }
    return out + jpeg.mid(at);
}

// Six distinct colours on 3 x 2 pixels, for the formats that keep them
// exactly, and the picture they must load as.
QImage colourImage()
{
    QImage image(3, 2, QImage::Format_RGB32);
    const QRgb colours[6] = {qRgb(1, 2, 3), qRgb(255, 0, 0), qRgb(0, 255, 0),
                             qRgb(0, 0, 255), qRgb(254, 253, 252), qRgb(9, 99, 199)};
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, colours[i]);
    return image;
}

Picture colourImagePicture()
{
    return pictureOf(3, 2, {rgb(1, 2, 3), rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(254, 253, 252),
                            rgb(9, 99, 199)});
}

} // namespace

class tst_PictureLoader : public QObject
{
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void everyFormatOnTheList_data();
    void everyFormatOnTheList();
    void otherKindsRefused_data();
    void otherKindsRefused();
    void formatDecidedByContent();
    void exifOrientation_data();
    void exifOrientation();
    void unreadable_data();
    void unreadable();
    void notRegularFile_data();
    void notRegularFile();
    void frameSizeLimit_data();
    void frameSizeLimit();
    void jpegMetadataSegments_data();
    void jpegMetadataSegments();
    void truncated_data();
    void truncated();
    void allocationLimitOnlyRead();
    void corpusBitmapsAgree();
    void corpusDamagedFilesDoNotCrash();
    void fuzzSeeds();

private:
    QTemporaryDir dir_;
};

void tst_PictureLoader::formats_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Picture>("expected");

    QImage mono(3, 2, QImage::Format_Mono);
    mono.setColorTable({qRgb(200, 0, 10), qRgb(0, 30, 250)});
    const int bits[6] = {0, 1, 1, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        mono.setPixel(i % 3, i / 3, bits[i]);
    const Picture monoPicture = pictureOf(3, 2,
                                          {rgb(200, 0, 10), rgb(0, 30, 250), rgb(0, 30, 250),
                                           rgb(0, 30, 250), rgb(200, 0, 10), rgb(200, 0, 10)});
    QTest::newRow("1-bit BMP, two colours") << encoded(mono, "bmp") << monoPicture;
    QTest::newRow("1-bit PNG") << encoded(mono, "png") << monoPicture;

    // Up to 16 colours Qt writes a 4-bit BMP, beyond that 8 bits.
    for (int colours : {5, 20}) {
        QImage palette(3, 3, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int i = 0; i < colours; ++i)
            table.append(qRgb(i * 12, 255 - i * 7, (i * 53) % 256));
        palette.setColorTable(table);
        QList<ColorRef> pixels;
        for (int i = 0; i < 9; ++i) {
            const int index = (i * 7) % colours;
            palette.setPixel(i % 3, i / 3, uint(index));
            pixels.append(rgb(index * 12, 255 - index * 7, (index * 53) % 256));
        }
        QTest::addRow("palette BMP, %d colours", colours) << encoded(palette, "bmp") << pictureOf(3, 3, pixels);
    }

    QImage grey(3, 1, QImage::Format_Grayscale8);
    grey.setPixel(0, 0, 0);
    *(grey.scanLine(0) + 1) = 128;
    *(grey.scanLine(0) + 2) = 255;
    QTest::newRow("8-bit grey PNG") << encoded(grey, "png")
                                    << pictureOf(3, 1, {rgb(0, 0, 0), rgb(128, 128, 128), rgb(255, 255, 255)});

    QImage grey16(2, 1, QImage::Format_Grayscale16);
    reinterpret_cast<quint16 *>(grey16.scanLine(0))[0] = 257 * 7;
    reinterpret_cast<quint16 *>(grey16.scanLine(0))[1] = 257 * 200;
    QTest::newRow("16-bit grey PNG") << encoded(grey16, "png") << pictureOf(2, 1, {rgb(7, 7, 7), rgb(200, 200, 200)});

    QImage alpha(4, 1, QImage::Format_ARGB32);
    alpha.setPixel(0, 0, qRgba(255, 0, 0, 255));
    alpha.setPixel(1, 0, qRgba(0, 255, 0, 0));
    alpha.setPixel(2, 0, qRgba(0, 0, 0, 128));
    alpha.setPixel(3, 0, qRgba(10, 100, 250, 100));
    // Over white: (c * a + 255 * (255 - a)) / 255, rounded to nearest.
    const Picture alphaPicture
        = pictureOf(4, 1, {rgb(255, 0, 0), rgb(255, 255, 255), rgb(127, 127, 127), rgb(159, 194, 253)});
    QTest::newRow("alpha PNG over white") << encoded(alpha, "png") << alphaPicture;

    // Read back premultiplied: the colour already carries its coverage.
    QTest::newRow("TIFF with associated alpha over white")
        << encoded(alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied), "tiff") << alphaPicture;

    QImage alpha64 = alpha.convertToFormat(QImage::Format_RGBA64);
    QTest::newRow("16-bit alpha PNG over white") << encoded(alpha64, "png") << alphaPicture;

    QImage translucentPalette(2, 1, QImage::Format_Indexed8);
    translucentPalette.setColorTable({qRgba(0, 0, 0, 0), qRgba(0, 0, 255, 128)});
    translucentPalette.setPixel(0, 0, 0);
    translucentPalette.setPixel(1, 0, 1);
    QTest::newRow("palette PNG with transparent entries")
        << encoded(translucentPalette, "png") << pictureOf(2, 1, {rgb(255, 255, 255), rgb(127, 127, 255)});

    const QImage colour = colourImage();
    const Picture colourPicture = colourImagePicture();
    QTest::newRow("24-bit BMP") << encoded(colour, "bmp") << colourPicture;
    QTest::newRow("TIFF") << encoded(colour, "tiff") << colourPicture;
    // 64-bit offsets, in either byte order.
    TiffSource big;
    big.width = 3;
    big.height = 2;
    big.big = true;
    for (const ColorRef pixel : pixelsOf(colourPicture))
        big.samples.append(char(pixel & 0xFF)).append(char(pixel >> 8 & 0xFF)).append(char(pixel >> 16 & 0xFF));
    const QByteArray littleBig = tiffOf(big);
    big.bigEndian = true;
    const QByteArray bigBig = tiffOf(big);
    QCOMPARE(littleBig.left(4), QByteArray("II\x2B\0", 4));
    QCOMPARE(bigBig.left(4), QByteArray("MM\0\x2B", 4));
    QTest::newRow("BigTIFF") << littleBig << colourPicture;
    QTest::newRow("big-endian BigTIFF") << bigBig << colourPicture;
    // Its reader tells no raster format before decoding.
    QTest::newRow("lossless WebP") << encoded(colour, "webp", 100) << colourPicture;
}

void tst_PictureLoader::formats()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Picture, expected);

    const QString path = dir_.filePath(QStringLiteral("fixture"));
    writeBytes(path, bytes);
    QCOMPARE(LoadPicture(path), expected);
    QCOMPARE(readBytes(bytes), expected);
}

void tst_PictureLoader::everyFormatOnTheList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Picture>("expected"); // empty: exactly as Qt's own reader decodes the bytes

    const QImage colour = colourImage();
    HeifSource heif;
    heif.width = 5;
    heif.height = 3;
    const QByteArray heic = encodeHeif(heif);
    heif.coding = heif_compression_AV1;
    const QByteArray avif = encodeHeif(heif);
    const Picture colourPicture = colourImagePicture();
    // Two frames: only the first is the picture.
    const QByteArray gif = gifOf(3, 2, {qRgb(1, 2, 3), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(9, 99, 199)},
                                 {{0, 1, 2, 3, 3, 0}, {3, 3, 3, 3, 3, 3}});
    const QMap<QString, QPair<QByteArray, Picture>> fixtures{
        {QStringLiteral("BMP"), {encoded(colour, "bmp"), colourPicture}},
        {QStringLiteral("JPEG"), {encoded(rampImage(19, 11), "jpeg"), Picture()}},
        {QStringLiteral("PNG"), {encoded(colour, "png"), colourPicture}},
        {QStringLiteral("GIF"),
         {gif, pictureOf(3, 2, {rgb(1, 2, 3), rgb(255, 0, 0), rgb(0, 255, 0), rgb(9, 99, 199), rgb(9, 99, 199),
                                rgb(1, 2, 3)})}},
        {QStringLiteral("TIFF"), {encoded(colour, "tiff"), colourPicture}},
        {QStringLiteral("WebP"), {encoded(colour, "webp", 100), colourPicture}},
        // As libheif's own decoder reads them.
        {QStringLiteral("HEIF"), {heic, libheifPicture(heic)}},
        {QStringLiteral("AVIF"), {avif, libheifPicture(avif)}},
    };
    // A row for each format of the table: a new one without a fixture here
    // fails as an empty file.
    for (const PictureFormat &format : kPictureFormats) {
        const auto fixture = fixtures.value(QString::fromLatin1(format.name));
        QTest::newRow(format.name) << fixture.first << fixture.second;
    }
}

// Every format the program opens loads from a file whatever its name, to
// the exact pixels where the format keeps them.
void tst_PictureLoader::everyFormatOnTheList()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Picture, expected);
    QVERIFY2(!bytes.isEmpty(), "no fixture for this format");
    if (expected.isEmpty())
        expected = qtReading(bytes, true);

    const QString path = dir_.filePath(QStringLiteral("picture.txt"));
    writeBytes(path, bytes);
    QCOMPARE(LoadPicture(path), expected);
    QCOMPARE(readBytes(bytes), expected);
}

void tst_PictureLoader::otherKindsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("qtReads"); // a picture Qt's own readers read

    for (const auto &[kind, bytes] : otherKindFiles())
        QTest::newRow(qPrintable(kind)) << bytes << true;
    QTest::newRow("text") << QByteArray("not a picture at all\n") << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("a sound in a RIFF container") << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) << false;
    QTest::newRow("a RIFF header cut short") << QByteArray("RIFF\0\0\0\0WEB", 11) << false;
}

// A file of any kind not on the list is refused as no picture, named .jpg
// or read from memory: no reader of Qt's decodes it.
void tst_PictureLoader::otherKindsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, qtReads);
    if (qtReads) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QVERIFY2(!QImageReader(&buffer).read().isNull(), "the fixture is no picture Qt reads");
    }
    const QString path = dir_.filePath(QStringLiteral("renamed.jpg"));
    writeBytes(path, bytes);
    for (const auto &load : {std::function<Picture()>([&] { return LoadPicture(path); }),
                             std::function<Picture()>([&] { return readBytes(bytes); })}) {
        try {
            load();
            QFAIL("loaded");
        } catch (const PictureFileError &e) {
            QCOMPARE(e.problem(), FileProblem::NotAPicture);
        }
    }
}

void tst_PictureLoader::formatDecidedByContent()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    const Picture expected = pictureOf(2, 2, {rgb(10, 20, 30), rgb(10, 20, 30), rgb(10, 20, 30), rgb(10, 20, 30)});
    const struct {
        const char *name;
        const char *format;
    } files[] = {{"bitmap.jpg", "bmp"}, {"portable.bmp", "png"}, {"noextension", "bmp"}};
    for (const auto &f : files) {
        const QString path = dir_.filePath(QString::fromLatin1(f.name));
        writeBytes(path, encoded(image, f.format));
        QCOMPARE(LoadPicture(path), expected);
    }
}

void tst_PictureLoader::exifOrientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("topLeft");

    // A 32 x 16 source: red top-left, green top-right, blue bottom-left,
    // yellow bottom-right.
    const QSize wide(32, 16), tall(16, 32);
    QTest::newRow("1 as stored") << 1 << wide << QColor(Qt::red);
    QTest::newRow("2 mirrored") << 2 << wide << QColor(Qt::green);
    QTest::newRow("3 half turn") << 3 << wide << QColor(Qt::yellow);
    QTest::newRow("4 flipped") << 4 << wide << QColor(Qt::blue);
    QTest::newRow("5 transposed") << 5 << tall << QColor(Qt::red);
    QTest::newRow("6 quarter turn clockwise") << 6 << tall << QColor(Qt::blue);
    QTest::newRow("7 transversed") << 7 << tall << QColor(Qt::yellow);
    QTest::newRow("8 quarter turn anticlockwise") << 8 << tall << QColor(Qt::green);
}

void tst_PictureLoader::exifOrientation()
{
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QColor, topLeft);

    QImage source(32, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            source.setPixel(x, y, (y < 8 ? (x < 16 ? QColor(Qt::red) : QColor(Qt::green))
                                         : (x < 16 ? QColor(Qt::blue) : QColor(Qt::yellow))).rgb());
    const QByteArray jpeg = withExifOrientation(encoded(source, "jpeg", 100), orientation);

    const Picture picture = readBytes(jpeg);
    QCOMPARE(QSize(picture.width(), picture.height()), size);
    // Exactly Qt's own turn of the same decoded pixels.
    QCOMPARE(picture, qtReading(jpeg, true));
    const ColorRef corner = picture.pixel(2, 2);
    QVERIFY2(std::abs((corner & 0xFF) - topLeft.red()) < 24 && std::abs((corner >> 8 & 0xFF) - topLeft.green()) < 24
                 && std::abs((corner >> 16 & 0xFF) - topLeft.blue()) < 24,
             qPrintable(QString::number(corner, 16)));
}

void tst_PictureLoader::unreadable_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QByteArray bmp = encoded(image, "bmp");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("text") << QByteArray("not a picture at all\n");
    QTest::newRow("bitmap file header only") << bmp.left(14);
    QTest::newRow("bitmap with no pixel data") << bmp.left(54);
    QTest::newRow("jpeg start only") << encoded(image, "jpeg").left(20);
    // Shorter than a PNG's header chunk, whose colour type tells grey.
    QTest::newRow("png signature only") << encoded(image, "png").left(8);
    QTest::newRow("png signature and three bytes") << QByteArray::fromBase64("iVBORw0KGgpEQYI=");
}

void tst_PictureLoader::unreadable()
{
    QFETCH(QByteArray, bytes);
    const QString path = dir_.filePath(QStringLiteral("unreadable"));
    writeBytes(path, bytes);

    QVERIFY_THROWS_EXCEPTION(PictureFileError, LoadPicture(path));
    QVERIFY_THROWS_EXCEPTION(PictureFileError, LoadPicture(dir_.filePath(QStringLiteral("missing.bmp"))));
    QVERIFY_THROWS_EXCEPTION(PictureFileError, LoadPicture(QString()));
}

void tst_PictureLoader::notRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << QStringLiteral("fifo");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("character device") << QStringLiteral("/dev/zero");
}

void tst_PictureLoader::notRegularFile()
{
    QFETCH(QString, kind);
    QString path = kind;
    if (kind == QLatin1String("fifo")) {
        path = dir_.filePath(QStringLiteral("pipe.bmp"));
        QFile::remove(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        path = dir_.filePath(QStringLiteral("folder.bmp"));
        QVERIFY(QDir().mkpath(path));
    } else if (!QFile::exists(path)) {
        QSKIP("no such device here");
    }

    QElapsedTimer timer;
    timer.start();
    auto load = std::async(std::launch::async, [path] {
        try {
            LoadPicture(path);
            return QStringLiteral("loaded");
        } catch (const PictureFileError &) {
            return QStringLiteral("failed");
        }
    });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Set a blocked reader free before failing.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        load.wait();
        QFAIL("the load blocked");
    }
    QCOMPARE(load.get(), QStringLiteral("failed"));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

void tst_PictureLoader::frameSizeLimit_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("loads");

    QTest::newRow("100 megapixels") << 10000 << 10000 << true;
    QTest::newRow("400 megapixels") << 20000 << 20000 << false;
    QTest::newRow("60000 x 60000") << 60000 << 60000 << false;
    QTest::newRow("65500 x 1 strip") << 65500 << 1 << true;
}

// A JPEG header claiming the frame size over data for 8 x 8 pixels: the
// decoder fills in the rest, so an accepted size really gets decoded.
void tst_PictureLoader::frameSizeLimit()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, loads);

    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    const QByteArray jpeg = withFrameSize(encoded(small, "jpeg"), width, height);

    QElapsedTimer timer;
    timer.start();
    if (loads) {
        const Picture picture = readBytes(jpeg);
        QCOMPARE(picture.width(), width);
        QCOMPARE(picture.height(), height);
    } else {
        try {
            readBytes(jpeg);
            QFAIL("loaded");
        } catch (const PictureFileError &e) {
            QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
            // Refused with the size the header declares.
            QCOMPARE(e.problem(), FileProblem::TooLarge);
            QCOMPARE(e.width(), width);
            QCOMPARE(e.height(), height);
        }
    }
}

void tst_PictureLoader::jpegMetadataSegments_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");

    // Progressive: several scans, with entropy-coded data between them.
    const QByteArray jpeg = withoutMetadata(encoded(rampImage(545, 7), "jpeg", -1, true));
    const qsizetype secondScan = jpeg.indexOf("\xFF\xDA", jpeg.indexOf("\xFF\xDA") + 2);
    QVERIFY(secondScan > 0);
    const auto beforeFrame = [&jpeg](const QByteArray &segments) { return jpeg.left(2) + segments + jpeg.mid(2); };
    QByteArray everyKind;
    for (int i = 0; i < 1025; ++i)
        everyKind += emptySegments(i % 17 == 16 ? 0xFE : uchar(0xE0 + i % 17), 1);
    QByteArray filled;
    for (int i = 0; i < 1025; ++i)
        filled += QByteArray(i % 3, '\xFF') + emptySegments(0xE1, 1);
    // A comment whose bytes look like empty comments: only its length counts.
    const auto comment = [](int fakes) {
        const QByteArray payload = emptySegments(0xFE, fakes);
        const int length = int(payload.size()) + 2;
        return QByteArray("\xFF\xFE") + char(length >> 8) + char(length & 0xFF) + payload;
    };

    QTest::newRow("1024 comments") << beforeFrame(emptySegments(0xFE, 1024)) << false;
    QTest::newRow("1025 comments") << beforeFrame(emptySegments(0xFE, 1025)) << true;
    QTest::newRow("1025 of every application kind and comments") << beforeFrame(everyKind) << true;
    QTest::newRow("1025 Exif segments after fill bytes") << beforeFrame(filled) << true;
    QTest::newRow("700 comments before the frame, 325 between scans")
        << jpeg.left(2) + emptySegments(0xFE, 700) + jpeg.mid(2, secondScan - 2) + emptySegments(0xFE, 325)
            + jpeg.mid(secondScan)
        << true;
    QTest::newRow("1025 comments after the end of the image") << jpeg + emptySegments(0xFE, 1025) << true;
    // Three comments of 60 000 bytes: the reads of 64 KiB end inside them.
    for (int count : {1024, 1025})
        QTest::addRow("%d comments, three of them long and full of lookalikes", count)
            << beforeFrame(comment(15000) + emptySegments(0xFE, count - 3) + comment(15000) + comment(15000))
            << (count > 1024);
    // Not a byte 0xFF in it: only its start tells it from a JPEG.
    QImage flat(545, 7, QImage::Format_RGB32);
    flat.fill(qRgb(10, 20, 30));
    QTest::newRow("a bitmap followed by 2000 lookalikes") << encoded(flat, "bmp") + emptySegments(0xFE, 2000) << false;
}

// A JPEG with more metadata segments than the decoder can take in time is
// refused before it is decoded; up to that many it loads, however they are
// spread through the file, and nothing else counts as one.
void tst_PictureLoader::jpegMetadataSegments()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    try {
        const Picture picture = readBytes(bytes);
        QVERIFY2(!refused, "loaded");
        QCOMPARE(QSize(picture.width(), picture.height()), QSize(545, 7));
    } catch (const PictureFileError &e) {
        QVERIFY2(refused, e.what());
        QCOMPARE(e.problem(), FileProblem::TooManyMetadataSegments);
    }
}

void tst_PictureLoader::truncated_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Picture>("whole");
    QTest::addColumn<int>("missingRows");
    QTest::addColumn<ColorRef>("missingColour");

    const int width = 545, height = 9;
    const QImage colour = rampImage(width, height);
    const QByteArray bmp24 = encoded(colour, "bmp");
    const int stride24 = (width * 3 + 3) / 4 * 4;
    // Rows are stored bottom-up: cutting after 4 rows and a half leaves the
    // top 4 rows and most of a fifth unread.
    QTest::newRow("24-bit BMP") << bmp24.left(54 + stride24 * 4 + stride24 / 2) << readBytes(bmp24) << 5 << kBlack;
    // Rows of 256 KiB, beyond what a file may lack whatever it holds, a
    // quarter of them held: it loads as a file cut anywhere does.
    const QByteArray tall = encoded(rampImage(width, 160), "bmp");
    QTest::newRow("24-bit BMP of 256 KiB, a quarter held") << tall.left(54 + stride24 * 40) << readBytes(tall) << 120
                                                         << kBlack;

    QImage palette(width, height, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(30, 60, 90), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(1, 1, 1),
                           qRgb(2, 2, 2), qRgb(3, 3, 3), qRgb(4, 4, 4), qRgb(5, 5, 5), qRgb(6, 6, 6), qRgb(7, 7, 7),
                           qRgb(8, 8, 8), qRgb(9, 9, 9), qRgb(10, 10, 10), qRgb(11, 11, 11), qRgb(12, 12, 12),
                           qRgb(13, 13, 13)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            palette.setPixel(x, y, uint(1 + (x + y) % 16));
    const QByteArray bmp8 = encoded(palette, "bmp");
    const int stride8 = (width + 3) / 4 * 4;
    const int header8 = 54 + 17 * 4;
    // What is not read keeps palette entry 0.
    QTest::newRow("8-bit palette BMP") << bmp8.left(header8 + stride8 * 6) << readBytes(bmp8) << 3
                                       << rgb(30, 60, 90);

    const QByteArray jpeg = encoded(colour, "jpeg", 90);
    QTest::newRow("JPEG") << jpeg.left(jpeg.size() / 2) << Picture() << 0 << kBlack;
}

void tst_PictureLoader::truncated()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Picture, whole);
    QFETCH(int, missingRows);
    QFETCH(ColorRef, missingColour);

    scribbleFreedMemory(545 * 9);
    const Picture first = readBytes(bytes);
    scribbleFreedMemory(545 * 9);
    const Picture second = readBytes(bytes);
    QCOMPARE(second, first);

    if (whole.isEmpty())
        return;
    QCOMPARE(first.width(), whole.width());
    QCOMPARE(first.height(), whole.height());
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const ColorRef expected = y < missingRows ? missingColour : whole.pixel(x, y);
            if (first.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1, %2 is %3, not %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(first.pixel(x, y), 6, 16, QLatin1Char('0'))
                                     .arg(expected, 6, 16, QLatin1Char('0'))));
        }
}

// The readers' allocation limit is one value for the whole process, which
// decoders read on every thread: it is set once before main, and reading a
// picture never writes it.
void tst_PictureLoader::allocationLimitOnlyRead()
{
    QCOMPARE(QImageReader::allocationLimit(), kPictureAllocationLimitMb);
    const auto restore = qScopeGuard([] { QImageReader::setAllocationLimit(kPictureAllocationLimitMb); });
    QImageReader::setAllocationLimit(kPictureAllocationLimitMb / 2);
    readBytes(encoded(rampImage(545, 7), "png"));
    QCOMPARE(QImageReader::allocationLimit(), kPictureAllocationLimitMb / 2);
}

// The good files of the BMP suite all load; those that draw the same
// picture in other encodings give the same pixels.
void tst_PictureLoader::corpusBitmapsAgree()
{
    const QDir good(corpusPath(QStringLiteral("g")));
    if (!good.exists())
        QSKIP("the outside picture corpus is not there");
    for (const QString &name : good.entryList({QStringLiteral("*.bmp")}, QDir::Files)) {
        QImageReader reader(good.filePath(name));
        const QSize size = reader.size();
        const Picture picture = LoadPicture(good.filePath(name));
        QCOMPARE(QSize(picture.width(), picture.height()), QSize(size.width(), std::abs(size.height())));
    }
    // Each group draws one picture in several encodings: other header
    // forms, run-length coding, top-down rows, bit fields.
    const QList<QStringList> groups = {
        {"rgb24.bmp", "rgb24pal.bmp", "rgb32.bmp", "rgb32bf.bmp", "rgb32bfdef.bmp"},
        {"pal8.bmp", "pal8-0.bmp", "pal8os2.bmp", "pal8rle.bmp", "pal8topdown.bmp", "pal8v4.bmp", "pal8v5.bmp"},
        {"pal4.bmp", "pal4rle.bmp"},
        {"rgb16.bmp", "rgb16bfdef.bmp"},
        {"pal1.bmp", "pal1wb.bmp"},
    };
    for (const QStringList &group : groups) {
        const Picture reference = LoadPicture(good.filePath(group.constFirst()));
        for (const QString &name : group)
            QVERIFY2(LoadPicture(good.filePath(name)) == reference, qPrintable(name));
    }
}

void tst_PictureLoader::corpusDamagedFilesDoNotCrash()
{
    // The decoder's complaints about these files are expected.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    int tried = 0, loaded = 0;
    for (const char *folder : {"b", "q", "jpeg", "jpeg-bugs"}) {
        const QString root = corpusPath(QString::fromLatin1(folder));
        if (!QDir(root).exists())
            continue;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // A decoder time-out reproducer: seconds inside the decoder and
            // nothing of the conversion to exercise.
            if (path.contains(QLatin1String("FuzzTimeout")))
                continue;
            ++tried;
            try {
                const Picture picture = LoadPicture(path);
                QVERIFY(!picture.isEmpty());
                ++loaded;
            } catch (const PictureFileError &) {
            }
        }
    }
    if (tried == 0)
        QSKIP("the outside picture corpus is not there");
    qInfo("%d damaged or unusual files, %d loaded", tried, loaded);
}

// The fuzz target's own seeds: every one loads, but a hostile one (its name
// ends in "-hostile"), which is refused at once; and every format the
// program opens has one.
void tst_PictureLoader::fuzzSeeds()
{
    QFile seeds(QFINDTESTDATA("../fuzz/seeds.txt"));
    QVERIFY(seeds.open(QIODevice::ReadOnly | QIODevice::Text));
    QSet<QString> formats;
    while (!seeds.atEnd()) {
        const QList<QByteArray> line = seeds.readLine().trimmed().split(' ');
        if (line.size() != 2 || line[0].startsWith('#'))
            continue;
        const QByteArray bytes = QByteArray::fromBase64(line[1]);
        const PictureFormat *format = PictureFormatOf(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        QVERIFY2(format, line[0].constData());
        formats.insert(QString::fromLatin1(format->name));
        if (line[0].endsWith("-hostile")) {
            QElapsedTimer timer;
            timer.start();
            QVERIFY_THROWS_EXCEPTION(PictureFileError, readBytes(bytes));
            QVERIFY2(timer.elapsed() < 1000, qPrintable(QStringLiteral("%1: %2 ms").arg(QString::fromLatin1(line[0]))
                                                            .arg(timer.elapsed())));
            continue;
        }
        try {
            QVERIFY(!readBytes(bytes).isEmpty());
        } catch (const PictureFileError &e) {
            QFAIL(qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(line[0]), QString::fromUtf8(e.what()))));
        }
    }
    for (const PictureFormat &format : kPictureFormats)
        QVERIFY2(formats.contains(QString::fromLatin1(format.name)), format.name);
}

QTEST_MAIN(tst_PictureLoader)
#include "tst_pictureloader.moc"
