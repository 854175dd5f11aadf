// Files of a format the program opens, in a variant of it that its decoder
// cannot read: each is told as that variant, never as damaged, and files
// that are damaged stay so.

#include "fixtures.h"
#include "tifffixtures.h"
#include "files/filefailurewording.h"
#include "files/pictureloader.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

Q_DECLARE_METATYPE(FormatVariant)

namespace {

// The JPEG with its frame header's marker and sample precision replaced.
QByteArray withFrame(QByteArray jpeg, uchar marker, int precision)
{
    for (qsizetype i = 2; i + 4 < jpeg.size();) {
        const uchar code = uchar(jpeg[i + 1]);
        if (code == 0xC0 || code == 0xC2) {
            jpeg[i + 1] = char(marker);
            jpeg[i + 4] = char(precision);
            return jpeg;
        }
        i += 2 + (uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]));
    }
    qFatal("fixture has no frame header");
}

// A BMP whose pixels are the whole of another file, as the compressions
// that wrap a JPEG (4) or a PNG (5) hold them.
QByteArray bmpWrapping(const QByteArray &inner, int compression, int width, int height)
{
    QByteArray bmp(54, '\0');
    const auto put = [&bmp](int at, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp[at + i] = char(value >> (8 * i) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, quint32(54 + inner.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, quint32(width), 4);
    put(22, quint32(height), 4);
    put(26, 1, 2);
    put(28, 0, 2); // the wrapped file says
    put(30, quint32(compression), 4);
    put(34, quint32(inner.size()), 4);
    return bmp + inner;
}

// count samples of bytes bytes each, all of them fill.
QByteArray samples(int count, int bytes, quint8 fill)
{
    return QByteArray(count * bytes, char(fill));
}

} // namespace

class tst_UnreadableVariants : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void toldAsTheirVariant_data();
    void toldAsTheirVariant();
    void corpusFiles_data();
    void corpusFiles();

private:
    QTemporaryDir dir_;
};

void tst_UnreadableVariants::initTestCase()
{
    // The decoders' complaints about these files are expected.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

void tst_UnreadableVariants::toldAsTheirVariant_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FileProblem>("problem");
    QTest::addColumn<FormatVariant>("variant");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("seekableOpens"); // read by the program's own decoder where it can seek

    using V = FormatVariant;
    const auto variantRow = [](const char *name, const QByteArray &bytes, V variant, int bits = 0) {
        QTest::newRow(name) << bytes << FileProblem::UnreadableVariant << variant << bits << false;
    };
    const auto damagedRow = [](const char *name, const QByteArray &bytes) {
        QTest::newRow(name) << bytes << FileProblem::Damaged << V::Unnamed << 0 << false;
    };

    const QByteArray jpeg = encoded(rampImage(19, 11), "jpeg");
    const QByteArray progressive = encoded(rampImage(19, 11), "jpeg", -1, true);
    variantRow("12-bit JPEG", withFrame(jpeg, 0xC0, 12), V::JpegPrecision, 12);
    variantRow("12-bit progressive JPEG", withFrame(progressive, 0xC2, 12), V::JpegPrecision, 12);
    variantRow("16-bit JPEG", withFrame(jpeg, 0xC1, 16), V::JpegPrecision, 16);
    variantRow("lossless JPEG", withFrame(jpeg, 0xC3, 8), V::JpegLossless, 8);
    variantRow("lossless 12-bit JPEG", withFrame(jpeg, 0xC3, 12), V::JpegLossless, 12);
    variantRow("lossless arithmetic-coded JPEG", withFrame(jpeg, 0xCB, 8), V::JpegLossless, 8);
    variantRow("hierarchical JPEG", withFrame(jpeg, 0xC5, 8), V::JpegHierarchical);
    variantRow("hierarchical arithmetic-coded JPEG", withFrame(jpeg, 0xCD, 8), V::JpegHierarchical);
    // The first frame header comes after the application segments.
    const QByteArray commented = jpeg.left(2) + emptySegments(0xFE, 200) + jpeg.mid(2);
    variantRow("12-bit JPEG after 200 comments", withFrame(commented, 0xC0, 12), V::JpegPrecision, 12);
    damagedRow("8-bit JPEG whose frame has no components", [&] {
        QByteArray broken = withFrame(jpeg, 0xC0, 8);
        broken[broken.indexOf("\xFF\xC0") + 9] = 0;
        return broken;
    }());
    damagedRow("8-bit JPEG with a quantisation table of no known precision", [&] {
        QByteArray broken = jpeg;
        const qsizetype table = broken.indexOf("\xFF\xDB");
        broken[table + 4] = char(0x70); // a precision no table has
        return broken;
    }());

    TiffSource rgb12;
    rgb12.width = 2;
    rgb12.bitsPerSample = 12;
    rgb12.samples = samples(2 * 3 * 12 / 8, 1, 0x80);
    variantRow("12-bit TIFF", tiffOf(rgb12), V::TiffSampleBits, 12);
    TiffSource grey12 = rgb12;
    grey12.samplesPerPixel = 1;
    grey12.photometric = PHOTOMETRIC_MINISBLACK;
    grey12.samples = samples(3, 1, 0x80);
    variantRow("12-bit grey TIFF", tiffOf(grey12), V::TiffSampleBits, 12);
    TiffSource cmyk16;
    cmyk16.width = 2;
    cmyk16.samplesPerPixel = 4;
    cmyk16.bitsPerSample = 16;
    cmyk16.photometric = PHOTOMETRIC_SEPARATED;
    cmyk16.samples = samples(2 * 4, 2, 0x40);
    // Where the device can seek, libtiff reads its inks; Qt's reader cannot.
    QTest::newRow("16-bit CMYK TIFF") << tiffOf(cmyk16) << FileProblem::UnreadableVariant << V::TiffCmyk16 << 16
                                      << true;
    TiffSource big12 = rgb12;
    big12.big = true;
    variantRow("12-bit BigTIFF", tiffOf(big12), V::TiffSampleBits, 12);
    TiffSource bigCmyk16 = cmyk16;
    bigCmyk16.big = true;
    QTest::newRow("16-bit CMYK BigTIFF") << tiffOf(bigCmyk16) << FileProblem::UnreadableVariant << V::TiffCmyk16
                                         << 16 << true;
    // An empty first page: nothing but that it is a BigTIFF to tell.
    variantRow("BigTIFF of an empty page", QByteArray("II\x2B\0\x08\0\0\0\x10\0\0\0\0\0\0\0", 16) + QByteArray(8, '\0'),
               V::BigTiff);
    damagedRow("classic TIFF of an empty page", QByteArray("II\x2A\0\x08\0\0\0", 8) + QByteArray(6, '\0'));
    damagedRow("12-bit TIFF cut inside its header", tiffOf(rgb12).left(6));

    const QByteArray png = encoded(rampImage(5, 4), "png");
    variantRow("BMP wrapping a JPEG", bmpWrapping(jpeg, 4, 19, 11), V::BmpWithJpeg);
    variantRow("BMP wrapping a PNG", bmpWrapping(png, 5, 5, 4), V::BmpWithPng);
    damagedRow("BMP of compression 9", bmpWrapping(png, 9, 5, 4));
}

void tst_UnreadableVariants::toldAsTheirVariant()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FileProblem, problem);
    QFETCH(FormatVariant, variant);
    QFETCH(int, bits);
    QFETCH(bool, seekableOpens);

    const QString path = dir_.filePath(QStringLiteral("variant"));
    writeBytes(path, bytes);
    const std::function<Picture()> reads[] = {[&] { return LoadPicture(path); }, [&] { return readBytes(bytes); },
                                              [&] { return readSequentially(bytes); }};
    for (const auto &read : reads) {
        const bool seekable = &read != &reads[2];
        try {
            const Picture picture = read();
            QVERIFY2(seekable && seekableOpens, "loaded");
            QVERIFY(!picture.isEmpty());
        } catch (const PictureFileError &e) {
            QVERIFY2(!(seekable && seekableOpens), e.what());
            QCOMPARE(e.problem(), problem);
            QCOMPARE(e.variant(), variant);
            QCOMPARE(e.bits(), bits);
        }
    }
}

void tst_UnreadableVariants::corpusFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<FormatVariant>("variant");
    QTest::addColumn<int>("bits");

    QTest::newRow("12-bit JPEG") << QStringLiteral("jpeg/monkey12.jpg") << FormatVariant::JpegPrecision << 12;
    QTest::newRow("lossless 8-bit JPEG") << QStringLiteral("jpeg-bugs/lossless/random8_91x100_lossless_psv1_pt0.jpg")
                                         << FormatVariant::JpegLossless << 8;
    QTest::newRow("lossless 12-bit JPEG")
        << QStringLiteral("jpeg-bugs/lossless/random12_91x100_lossless_psv1_pt0.jpg") << FormatVariant::JpegLossless
        << 12;
    QTest::newRow("BMP wrapping a JPEG") << QStringLiteral("q/rgb24jpeg.bmp") << FormatVariant::BmpWithJpeg << 0;
    QTest::newRow("BMP wrapping a PNG") << QStringLiteral("q/rgb24png.bmp") << FormatVariant::BmpWithPng << 0;
}

// The outside pictures of these variants, as their suites made them.
void tst_UnreadableVariants::corpusFiles()
{
    QFETCH(QString, file);
    QFETCH(FormatVariant, variant);
    QFETCH(int, bits);
    const QString path = corpusPath(file);
    if (!QFile::exists(path))
        QSKIP("the outside picture corpus is not there");
    try {
        LoadPicture(path);
        QFAIL("loaded");
    } catch (const PictureFileError &e) {
        QCOMPARE(e.problem(), FileProblem::UnreadableVariant);
        QCOMPARE(e.variant(), variant);
        QCOMPARE(e.bits(), bits);
    }
}

QTEST_MAIN(tst_UnreadableVariants)
#include "tst_unreadablevariants.moc"
