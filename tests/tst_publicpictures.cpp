// Pictures nobody here made, from public test suites (tests/data/public,
// each file's source and licence in its SOURCES), opened through the loader
// and compared pixel by pixel with an independent reference
// (publicreference.h): each format's own library, LittleCMS for colours.
//
// How close a picture must come depends on what happens to its colours:
// - exact, where no conversion changes a level (no profile, an sRGB one,
//   or one that maps every level the picture holds onto itself): the loader
//   and the reference decode the same bytes the same way;
// - one level for matrix profiles and nclx colours: the loader's fixed-point
//   tables against LittleCMS's floating point;
// - three levels for profiles made of tables: the loader interpolates a
//   grid in linear light where LittleCMS evaluates the tables.
// A picture that does not open as its reference shows it is a failure,
// unless it is on the list of known limits below, each with its reason; a
// known limit still runs, and fails the test once the picture matches, so
// the list cannot go stale unnoticed. Files the program refuses are checked
// to be refused for the right reason.

#include "files/picturefileerror.h"
#include "files/pictureloader.h"
#include "pixels/colorref.h"
#include "publicreference.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

Q_DECLARE_METATYPE(FileProblem)

namespace {

// Levels a channel may differ by, for what its colours go through.
enum Tolerance { Exact = 0, Matrix = 1, Table = 3 };

QString publicFile(const QString &name)
{
    return QStringLiteral(LUMIVEX_PUBLIC_PICTURES_DIR "/") + name;
}

QString problemName(FileProblem problem)
{
    return QString::fromLatin1(PictureFileError(problem).what());
}

// Whether picture shows reference within tolerance; the first pixel off and
// how many are off in message otherwise.
bool matches(const Picture &picture, const ReferencePicture &reference, int tolerance, QString &message)
{
    if (picture.width() != reference.width || picture.height() != reference.height) {
        message = QString("opens %1 x %2, the reference is %3 x %4")
                      .arg(picture.width()).arg(picture.height()).arg(reference.width).arg(reference.height);
        return false;
    }
    int worst = 0;
    long off = 0;
    QString first;
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const ColorRef got = picture.pixel(x, y);
            const std::uint8_t *want = &reference.rgb[(std::size_t(y) * reference.width + x) * 3];
            const int got3[3] = {int(RedOf(got)), int(GreenOf(got)), int(BlueOf(got))};
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(got3[c] - int(want[c])));
            worst = std::max(worst, d);
            if (d > tolerance && off++ == 0)
                first = QString("(%1, %2) is %3,%4,%5, the reference %6,%7,%8")
                            .arg(x).arg(y).arg(got3[0]).arg(got3[1]).arg(got3[2])
                            .arg(want[0]).arg(want[1]).arg(want[2]);
        }
    }
    message = QString("colours: %1; largest difference %2 levels, tolerance %3").arg(reference.colour).arg(worst).arg(tolerance);
    if (off)
        message += QString("; %1 pixels off, first %2").arg(off).arg(first);
    return off == 0;
}

// The bytes of the second image a JPEG's MPF index (an APP2 segment
// "MPF\0" holding a TIFF header and one directory) names; empty when there
// is none.
QByteArray mpfSecondImage(const QByteArray &jpeg)
{
    const qsizetype mpf = jpeg.indexOf(QByteArray("MPF\0", 4));
    if (mpf < 4 || jpeg.mid(mpf - 4, 2) != QByteArray("\xFF\xE2", 2))
        return {};
    const qsizetype tiff = mpf + 4; // offsets count from the TIFF header
    const bool little = jpeg.mid(tiff, 2) == "II";
    auto number = [&](qsizetype at, int bytes) {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= quint32(uchar(jpeg.at(at + (little ? i : bytes - 1 - i)))) << (8 * i);
        return v;
    };
    if (tiff + 8 > jpeg.size())
        return {};
    const qsizetype directory = tiff + qsizetype(number(tiff + 4, 4));
    if (directory + 2 > jpeg.size())
        return {};
    for (quint32 i = 0, count = number(directory, 2); i < count; ++i) {
        const qsizetype entry = directory + 2 + 12 * qsizetype(i);
        if (entry + 12 > jpeg.size())
            return {};
        // MP entries: 16 bytes an image, its size and offset the second and third fields.
        if (number(entry, 2) != 0xB002 || number(entry + 4, 4) < 32)
            continue;
        const qsizetype second = tiff + qsizetype(number(entry + 8, 4)) + 16;
        if (second + 12 > jpeg.size())
            return {};
        return jpeg.mid(tiff + qsizetype(number(second + 8, 4)), qsizetype(number(second + 4, 4)));
    }
    return {};
}

// The reference as a screen with two stops of headroom would show it with
// the gain map applied at full weight: each channel in linear light times
// 2^(2 g), for the gain map's level g (0 to 1) at that place, clipped.
ReferencePicture withGainApplied(const ReferencePicture &base, const QImage &gainMap)
{
    const QImage gain = gainMap.convertToFormat(QImage::Format_Grayscale8).scaled(base.width, base.height);
    ReferencePicture boosted = base;
    for (int y = 0; y < base.height; ++y)
        for (int x = 0; x < base.width; ++x)
            for (int c = 0; c < 3; ++c) {
                std::uint8_t &v = boosted.rgb[(std::size_t(y) * base.width + x) * 3 + c];
                const double encoded = v / 255.0;
                const double linear = encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
                const double lit = std::min(1.0, linear * std::exp2(2.0 * gain.pixelColor(x, y).redF()));
                const double out = lit <= 0.0031308 ? lit * 12.92 : 1.055 * std::pow(lit, 1 / 2.4) - 0.055;
                v = std::uint8_t(std::lround(out * 255));
            }
    return boosted;
}

} // namespace

class tst_PublicPictures : public QObject
{
    Q_OBJECT

private slots:
    void opensAsItsReferenceShowsIt_data();
    void opensAsItsReferenceShowsIt();
    void refusedForTheRightReason_data();
    void refusedForTheRightReason();
    void gainMapLeftAside_data();
    void gainMapLeftAside();
};

void tst_PublicPictures::opensAsItsReferenceShowsIt_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("tolerance");
    // Empty, or why this picture does not yet open as its reference shows it.
    QTest::addColumn<QString>("knownLimit");

    auto row = [](const char *name, const char *file, Tolerance tolerance, const char *knownLimit = "") {
        QTest::newRow(name) << QString::fromLatin1(file) << int(tolerance) << QString::fromLatin1(knownLimit);
    };

    // HEIC, as phones and cameras write it
    row("HEIC grid of tiles, one of three pictures", "pillow_heif/zPug_3.heic", Exact);
    row("HEIC grid of tiles, Display P3", "pillow_heif/empty_icc.heic", Matrix);
    row("HEIC 10-bit with alpha", "pillow_heif/RGBA_10__29x100.heif", Exact);
    row("HEIC 12-bit", "pillow_heif/RGB_12__29x100.heif", Exact);
    row("HEIC grey", "pillow_heif/L_8__29x100.heif", Exact);
    row("HEIC with alpha", "libheif/colors-with-alpha.heic", Exact);
    row("HEIC with a thumbnail", "libheif/colors-no-alpha-thumbnail.heic", Exact);
    // AVIF
    row("AVIF 8-bit, nclx sRGB", "libavif/colors_sdr_srgb.avif", Exact);
    row("AVIF nclx BT.2020", "libavif/colors_text_wcg_sdr_rec2020.avif", Matrix);
    row("AVIF with an ICC profile", "libavif/paris_icc_exif_xmp.avif", Exact);
    row("AVIF grid of 1 x 5 tiles", "libavif/sofa_grid1x5_420.avif", Exact);
    row("AVIF alpha, both turned by irot", "libavif/abc_color_irot_alpha_irot.avif", Exact);
    row("AVIF with alpha", "pillow/transparency.avif", Exact);
    row("AVIF 10-bit 4:2:0", "av1-avif/fox.profile0.10bpc.yuv420.avif", Exact);
    row("AVIF 12-bit 4:2:0", "av1-avif/fox.profile2.12bpc.yuv420.avif", Exact);
    row("AVIF monochrome", "av1-avif/fox.profile0.8bpc.yuv420.monochrome.avif", Exact);
    row("AVIF monochrome, grey profile of ProPhoto's curve", "kimageformats/profile_gray_prophoto.avif", Matrix);
    row("AVIF rotated 90", "av1-avif/kimono.rotate90.avif", Exact);
    row("AVIF mirrored and rotated 270", "av1-avif/kimono.mirror-vertical.rotate270.avif", Exact);
    row("AVIF Display P3, turned by irot", "libvips/avif-orientation-6.avif", Matrix);
    // JPEG: every Exif orientation
    row("JPEG orientation 1", "pillow/hopper.jpg", Exact);
    row("JPEG orientation 2", "pillow/hopper_orientation_2.jpg", Exact);
    row("JPEG orientation 3", "pillow/hopper_orientation_3.jpg", Exact);
    row("JPEG orientation 4", "pillow/hopper_orientation_4.jpg", Exact);
    row("JPEG orientation 5", "pillow/hopper_orientation_5.jpg", Exact);
    row("JPEG orientation 6", "pillow/hopper_orientation_6.jpg", Exact);
    row("JPEG orientation 7", "pillow/hopper_orientation_7.jpg", Exact);
    row("JPEG orientation 8", "pillow/hopper_orientation_8.jpg", Exact);
    row("JPEG orientation 5, another camera", "libavif/paris_exif_orientation_5.jpg", Exact);
    row("JPEG orientation 6, sRGB profile (black scaled)", "libvips/rotation-6.jpg", Exact);
    // JPEG: colour profiles
    row("JPEG sRGB v4 profile", "libavif/paris_exif_xmp_icc.jpg", Exact);
    row("JPEG Display P3 (DCI-P3 D65, gamma 2.2)", "wide-gamut-tests/P3-sRGB-blue.jpg", Matrix);
    row("JPEG Display P3, from a phone", "libavif/apple_gainmap_new.jpg", Matrix);
    row("JPEG with a gain map, MPF little-endian", "libavif/paris_exif_xmp_gainmap_littleendian.jpg", Exact);
    row("JPEG Generic RGB profile, no level changed", "pillow/truncated_exif_dpi.jpg", Exact);
    row("JPEG Adobe RGB (1998)", "libvips/sample.jpg", Matrix);
    row("JPEG channel-swapping profile", "wide-gamut-tests/rgb-to-gbr-test.jpg", Matrix);
    row("JPEG table profile (XYB)", "libvips/sample-xyb.jpg", Table);
    row("JPEG grey", "pillow/hopper_gray.jpg", Exact);
    row("JPEG grey, Gray Gamma 2.2 profile", "sharp/concert.jpg", Matrix);
    row("JPEG CMYK, inks inverted", "pillow/pil_sample_cmyk.jpg", Exact);
    // PNG
    row("PNG sRGB profile", "pillow/icc_profile.png", Exact);
    row("PNG sRGB v4 profile", "libavif/paris_icc_exif_xmp.png", Exact);
    row("PNG ColorMatch RGB profile, with alpha", "pillow/xmp_tags_orientation.png", Matrix);
    row("PNG Display P3 profile, with alpha", "sharp/p3.png", Matrix);
    row("PNG ProPhoto RGB profile", "sharp/prophoto.png", Matrix);
    row("PNG 16-bit grey with alpha, grey profile, no level changed", "sharp/16-bit-grey-alpha.png", Exact);
    row("PNG 16-bit RGB", "pillow_heif/RGB_16__29x100.png", Exact);
    row("PNG 16-bit grey with alpha", "pillow_heif/LA_16__29x100.png", Exact);
    row("PNG palette", "pillow/pil123p.png", Exact);
    row("PNG RGB with tRNS after PLTE", "libavif/circle-trns-after-plte.png", Exact);
    row("PNG grey with tRNS", "pillow/l_trns.png", Exact);
    // GIF, WebP
    row("GIF", "pillow/hopper.gif", Exact);
    row("WebP lossy", "pillow/hopper.webp", Exact);
    row("WebP with alpha", "pillow/transparent.webp", Exact);
    row("WebP with a display's profile", "pillow/hopper_ps.webp", Matrix);
    // TIFF
    row("TIFF", "pillow/hopper.tif", Exact);
    row("TIFF sRGB profile", "pillow/hopper.iccprofile.tif", Exact);
    row("TIFF 1-bit, grey profile", "pillow/pport_g4.tif", Exact);
    row("TIFF CMYK, FOGRA39 profile", "sharp/fogra-0-100-100-0.tif", Table);
    row("TIFF 16-bit RGB, tiled, Deflate, one tile larger than the picture", "pillow/tiff_16bit_RGB.tiff", Exact);
    row("BigTIFF", "pillow/hopper_bigtiff.tif", Exact);
    // BMP
    row("BMP 24-bit", "pillow/rgb24.bmp", Exact);
    row("BMP 8-bit palette", "pillow/pal8.bmp", Exact);
    row("BMP 32-bit bit fields", "pillow/rgb32bf.bmp", Exact);
    row("BMP 32-bit with alpha", "pillow/rgba32.bmp", Exact);
    row("BMP embedded profile (sRGB, black scaled)", "pillow/rgb24prof.bmp", Matrix);
    row("BMP 16-bit 5-5-5", "pillow/rgb16.bmp", Exact);
    row("BMP 16-bit 5-6-5 bit fields", "pillow/rgb16-565.bmp", Exact);
}

void tst_PublicPictures::opensAsItsReferenceShowsIt()
{
    QFETCH(QString, file);
    QFETCH(int, tolerance);
    QFETCH(QString, knownLimit);

    const QString path = publicFile(file);
    ReferencePicture reference;
    try {
        reference = DecodeReference(path);
    } catch (const std::runtime_error &e) {
        QFAIL(e.what());
    }
    // The tolerance says whether the colours are converted; the reference
    // must agree, or the row claims the wrong tolerance.
    QVERIFY2(reference.converted == (tolerance != Exact),
             qPrintable(QString("the reference's colours (%1) are %2converted").arg(reference.colour, reference.converted ? "" : "not ")));

    bool ok = false;
    QString message;
    try {
        ok = matches(LoadPicture(path), reference, tolerance, message);
    } catch (const PictureFileError &e) {
        message = QString("refused: %1").arg(QString::fromLatin1(e.what()));
    }
    if (!knownLimit.isEmpty()) {
        // How far off it is, in the log, so that a fix shows its progress.
        qInfo("%s", qPrintable(message));
        QEXPECT_FAIL("", qPrintable(knownLimit), Abort);
    }
    QVERIFY2(ok, qPrintable(message));
}

void tst_PublicPictures::refusedForTheRightReason_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<FileProblem>("problem");

    QTest::newRow("an icon") << "pillow/hopper.ico" << FileProblem::NotAPicture;
    QTest::newRow("HEIC cut short") << "pillow_heif/truncated.heic" << FileProblem::Damaged;
}

void tst_PublicPictures::refusedForTheRightReason()
{
    QFETCH(QString, file);
    QFETCH(FileProblem, problem);

    try {
        const Picture picture = LoadPicture(publicFile(file));
        QFAIL(qPrintable(QString("opened as %1 x %2").arg(picture.width()).arg(picture.height())));
    } catch (const PictureFileError &e) {
        QCOMPARE(problemName(e.problem()), problemName(problem));
    }
}

void tst_PublicPictures::gainMapLeftAside_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("gain map of XMP hdrgm fields") << "libavif/paris_exif_xmp_gainmap_littleendian.jpg" << int(Exact);
    QTest::newRow("Apple's gain map, Display P3") << "libavif/apple_gainmap_new.jpg" << int(Matrix);
}

// A JPEG that carries a gain map as the second image of its MPF index opens
// as its first image alone, decoded by libjpeg: the picture for a screen of
// standard range. Neither the gain map in its place nor the picture it would
// make is shown.
void tst_PublicPictures::gainMapLeftAside()
{
    QFETCH(QString, file);
    QFETCH(int, tolerance);
    const QString path = publicFile(file);
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QImage gainMap = QImage::fromData(mpfSecondImage(in.readAll()), "JPEG");
    QVERIFY2(!gainMap.isNull(), "the file holds no gain map");

    const ReferencePicture base = DecodeReference(path);
    const Picture opened = LoadPicture(path);
    QString message;
    QVERIFY2(matches(opened, base, tolerance, message), qPrintable(message));
    QVERIFY2(!matches(opened, withGainApplied(base, gainMap), tolerance, message),
             "the gain map changes nothing: the file cannot tell whether it is applied");
}

QTEST_GUILESS_MAIN(tst_PublicPictures)
#include "tst_publicpictures.moc"
