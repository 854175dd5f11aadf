// HEIF and AVIF pictures through the loader: the primary image's pixels,
// grids, transparency, deep and grey channels, orientation, the colour
// description, how files are told apart, and damaged and hostile files.
// The fixtures are made with libheif's own encoder (heiffixtures.h).

#include "fixtures.h"
#include "heiffixtures.h"
#include "files/heif/gridtilealpha.h"
#include "files/heif/heifreader.h"
#include "files/pictureformats.h"
#include "files/pictureloader.h"

#include <QBuffer>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

Q_DECLARE_METATYPE(heif_compression_format)
Q_DECLARE_METATYPE(heif_orientation)
Q_DECLARE_METATYPE(HeifSource)

namespace {

// The largest difference of a channel between the picture and the
// source's colours.
int largestDifference(const Picture &picture, const HeifSource &source)
{
    int largest = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const ColorRef p = picture.pixel(x, y);
            const int channels[3] = {int(RedOf(p)), int(GreenOf(p)), int(BlueOf(p))};
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(channels[c] - source.value(x, y, c)));
        }
    return largest;
}

// libheif's own decode of the primary image to 16-bit channels, red, green
// and blue of each pixel.
QList<int> libheifDeep(const QByteArray &file)
{
    const LibheifDecode decoded = libheifDecode(file, heif_chroma_interleaved_RRGGBB_LE);
    QList<int> out;
    for (qsizetype i = 0; i + 1 < decoded.bytes.size(); i += 2)
        out.append(uchar(decoded.bytes[i]) | uchar(decoded.bytes[i + 1]) << 8);
    return out;
}

// A grey profile of D50 white and a gamma 1.8 curve, as ProPhoto's.
QByteArray greyGamma18()
{
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 1.8);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray icc(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsCloseProfile(profile);
    return icc;
}

// The auxiliary types libheif finds on the file's primary image.
QList<QByteArray> auxiliaryTypes(const QByteArray &file)
{
    QList<QByteArray> types;
    heif_context *context = heif_context_alloc();
    heif_image_handle *primary = nullptr;
    if (heif_context_read_from_memory_without_copy(context, file.constData(), size_t(file.size()), nullptr).code
            == heif_error_Ok
        && heif_context_get_primary_image_handle(context, &primary).code == heif_error_Ok) {
        const int count = heif_image_handle_get_number_of_auxiliary_images(primary, 0);
        std::vector<heif_item_id> ids(std::size_t(std::max(count, 0)));
        heif_image_handle_get_list_of_auxiliary_image_IDs(primary, 0, ids.data(), count);
        for (heif_item_id id : ids) {
            heif_image_handle *auxiliary = nullptr;
            const char *type = nullptr;
            if (heif_image_handle_get_auxiliary_image_handle(primary, id, &auxiliary).code == heif_error_Ok
                && heif_image_handle_get_auxiliary_type(auxiliary, &type).code == heif_error_Ok)
                types.append(QByteArray(type));
            if (auxiliary)
                heif_image_handle_free_auxiliary_types(auxiliary, &type);
            heif_image_handle_release(auxiliary);
        }
    }
    heif_image_handle_release(primary);
    heif_context_free(context);
    return types;
}

// A 32 x 16 picture in four colours: red top-left, green top-right, blue
// bottom-left, yellow bottom-right.
int quadrant(int x, int y, int c)
{
    static const int colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    return colours[(y < 8 ? 0 : 2) + (x < 16 ? 0 : 1)][c];
}

// Whether the colour is within 24 of r, g, b in every channel.
bool near(ColorRef colour, int r, int g, int b)
{
    return std::abs(int(RedOf(colour)) - r) < 24 && std::abs(int(GreenOf(colour)) - g) < 24
        && std::abs(int(BlueOf(colour)) - b) < 24;
}

QString hex(ColorRef colour)
{
    return QStringLiteral("%1").arg(colour, 6, 16, QLatin1Char('0'));
}

// The format the table tells for the bytes, "none" for none.
QString formatName(const QByteArray &bytes)
{
    const PictureFormat *format = PictureFormatOf(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    return format ? QString::fromLatin1(format->name) : QStringLiteral("none");
}

HeifPicture readHeif(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadHeifPicture(buffer);
}

// A 64 x 64 tile of a picture whose channels run with x and y, at column
// and row of the grid.
HeifSource tile(heif_compression_format coding, int column, int row)
{
    HeifSource s;
    s.coding = coding;
    s.width = s.height = 64;
    s.value = [column, row](int x, int y, int c) {
        const int gx = column * 64 + x, gy = row * 64 + y;
        return c == 0 ? gx : c == 1 ? gy * 2 : (gx + gy) / 2;
    };
    return s;
}

QList<HeifSource> tiles(heif_compression_format coding, int rows, int columns)
{
    QList<HeifSource> all;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            all.append(tile(coding, column, row));
    return all;
}

void skipWithoutEncoder(heif_compression_format coding)
{
    if (!canEncode(coding))
        QSKIP(qPrintable(QStringLiteral("libheif here has no %1 encoder").arg(codingName(coding))));
}

} // namespace

class tst_HeifReader : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void grid_data();
    void grid();
    void primaryOnly_data();
    void primaryOnly();
    void alphaOverWhite_data();
    void alphaOverWhite();
    void iccProfileConverts_data();
    void iccProfileConverts();
    void gridTilesAlphaOverWhite_data();
    void gridTilesAlphaOverWhite();
    void profileSizeLimit_data();
    void profileSizeLimit();
    void deepChannels_data();
    void deepChannels();
    void orientationOnce_data();
    void orientationOnce();
    void colourDescription_data();
    void colourDescription();
    void toldByContent_data();
    void toldByContent();
    void openedWhateverItsName();
    void hostile_data();
    void hostile();
    void memoryRefused();
    void progressByTiles_data();
    void progressByTiles();

private:
    QTemporaryDir dir_;
};

void tst_HeifReader::roundTrip_data()
{
    QTest::addColumn<HeifSource>("source");
    for (heif_compression_format coding : {heif_compression_HEVC, heif_compression_AV1})
        for (const QSize size : {QSize(1, 1), QSize(3, 5), QSize(545, 3)}) {
            HeifSource s;
            s.coding = coding;
            s.width = size.width();
            s.height = size.height();
            QTest::addRow("%s %d x %d", codingName(coding), s.width, s.height) << s;
            s.mono = true;
            QTest::addRow("%s %d x %d grey", codingName(coding), s.width, s.height) << s;
        }
}

// Odd sizes, colour and grey: exactly libheif's own 8-bit decode, and the
// encoded colours within the loss of the codec's lossless mode, which works
// on YCbCr (grey loses nothing).
void tst_HeifReader::roundTrip()
{
    QFETCH(HeifSource, source);
    skipWithoutEncoder(source.coding);
    const QByteArray bytes = encodeHeif(source);

    const Picture picture = readBytes(bytes);
    QCOMPARE(picture.width(), source.width);
    QCOMPARE(picture.height(), source.height);
    QCOMPARE(picture, libheifPicture(bytes));
    if (source.mono) {
        const Picture grey = Picture::make(source.width, source.height, [&](ColorRef *out) {
            for (int y = 0; y < source.height; ++y)
                for (int x = 0; x < source.width; ++x) {
                    const int v = source.value(x, y, 0);
                    *out++ = rgb(v, v, v);
                }
        });
        QCOMPARE(picture, grey);
    } else {
        QVERIFY2(largestDifference(picture, source) <= 2, qPrintable(QString::number(largestDifference(picture, source))));
    }
}

void tst_HeifReader::grid_data()
{
    QTest::addColumn<heif_compression_format>("coding");
    QTest::newRow("HEIC") << heif_compression_HEVC;
    QTest::newRow("AVIF") << heif_compression_AV1;
}

// A grid of 2 x 3 tiles of 64 x 64, cropped to 150 x 100, as phones write
// their photos: every tile in its place.
void tst_HeifReader::grid()
{
    QFETCH(heif_compression_format, coding);
    skipWithoutEncoder(coding);
    const QByteArray bytes = heifGrid(tiles(coding, 2, 3), 2, 3, 150, 100);
    QCOMPARE(formatName(bytes), QString::fromLatin1(coding == heif_compression_AV1 ? "AVIF" : "HEIF"));

    const Picture picture = readBytes(bytes);
    QCOMPARE(picture.width(), 150);
    QCOMPARE(picture.height(), 100);
    QCOMPARE(picture, libheifPicture(bytes));
    QVERIFY(largestDifference(picture, tile(coding, 0, 0)) <= 2);
}

void tst_HeifReader::primaryOnly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    if (!canEncode(heif_compression_HEVC)) {
        QTest::newRow("no encoder") << QByteArray() << QSize();
        return;
    }
    HeifSource first, second;
    first.width = 40;
    first.height = 24;
    second.width = 24;
    second.height = 16;
    QTest::newRow("the first of two pictures") << encodeHeif({first, second}) << QSize(40, 24);
    // The second's item: the last image that is not a hidden tile.
    HeifFile two(encodeHeif({first, second}));
    for (const IsoBox &infe : two.box("meta/iinf").children)
        if (!(infe.body.at(3) & 1) && (infe.body.mid(8, 4) == "hvc1" || infe.body.mid(8, 4) == "grid"))
            two.setPrimary(quint32(heiffixtures::be(infe.body, 4, 2)));
    QTest::newRow("the second of two pictures") << two.bytes() << QSize(24, 16);
    // A phone's HDR photo: the picture, and a gain map of the largest gain
    // everywhere as a hidden auxiliary image of it, which a screen of
    // standard range leaves aside.
    HeifSource gainMap;
    gainMap.width = 20;
    gainMap.height = 12;
    gainMap.mono = true;
    gainMap.value = [](int, int, int) { return 255; };
    const QByteArray kGainMapType("urn:com:apple:photo:2020:aux:hdrgainmap");
    HeifFile photo(encodeHeif({first, gainMap}));
    const quint32 picture = photo.primary();
    // The gain map's own image: the one not hidden, besides the picture.
    for (IsoBox &infe : photo.box("meta/iinf").children)
        if (const quint32 id = quint32(heiffixtures::be(infe.body, 4, 2)); id != picture && !(infe.body.at(3) & 1)) {
            infe.body[3] = 1;
            photo.addProperty(id, "auxC", QByteArray(4, '\0') + kGainMapType + '\0');
            photo.addReference("auxl", id, {picture});
        }
    const QByteArray withGainMap = photo.bytes();
    QCOMPARE(auxiliaryTypes(withGainMap), QList<QByteArray>{kGainMapType});
    QTest::newRow("a photo with an HDR gain map") << withGainMap << QSize(40, 24);
    first.thumbnail = 8;
    const QByteArray withThumbnail = encodeHeif(first);
    QVERIFY(withThumbnail.contains("thmb"));
    QTest::newRow("a picture with its thumbnail") << withThumbnail << QSize(40, 24);
}

// What opens is the primary picture alone, whatever else the file holds.
void tst_HeifReader::primaryOnly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    if (bytes.isEmpty())
        QSKIP("libheif here has no HEVC encoder");
    const Picture picture = readBytes(bytes);
    QCOMPARE(QSize(picture.width(), picture.height()), size);
    QCOMPARE(picture, libheifPicture(bytes));
}

void tst_HeifReader::alphaOverWhite_data()
{
    QTest::addColumn<HeifSource>("source");
    QTest::addColumn<QList<int>>("expected"); // each pixel of a row
    // The grey level and coverage of each pixel of a row (both rows the
    // same), and what each shows as over white, worked out by hand: g * a /
    // 255 + 255 - a rounded to nearest; premultiplied, g + 255 - a. Grey,
    // because the lossless coding gives back equal channels exactly, and
    // other colours within a level. Opaque, clear, half and other coverages.
    static const int straight[8][2] = {{200, 255}, {10, 0}, {200, 128}, {64, 100},
                                       {128, 1},   {153, 200}, {0, 128}, {255, 77}};
    static const int premultiplied[8][2] = {{200, 255}, {0, 0}, {100, 128}, {25, 100},
                                            {1, 1},     {120, 200}, {0, 128}, {77, 77}}; // none over its coverage
    const QList<int> overWhite = {200, 255, 227, 180, 255, 175, 127, 255};
    for (heif_compression_format coding : {heif_compression_HEVC, heif_compression_AV1}) {
        HeifSource s;
        s.coding = coding;
        s.width = 8;
        s.height = 2;
        s.alpha = true;
        s.value = [](int x, int, int c) { return straight[x][c == 3 ? 1 : 0]; };
        QTest::addRow("%s", codingName(coding)) << s << overWhite;
        s.premultiplied = true;
        s.value = [](int x, int, int c) { return premultiplied[x][c == 3 ? 1 : 0]; };
        QTest::addRow("%s premultiplied", codingName(coding)) << s << overWhite;
    }
}

// Each colour over white as the other formats' are; a clear pixel white.
// The files are lossless: libheif decodes the source's values exactly.
void tst_HeifReader::alphaOverWhite()
{
    QFETCH(HeifSource, source);
    QFETCH(QList<int>, expected);
    skipWithoutEncoder(source.coding);
    const QByteArray bytes = encodeHeif(source);
    const LibheifDecode rgba = libheifDecode(bytes, heif_chroma_interleaved_RGBA);
    QCOMPARE(rgba.bytes.size(), qsizetype(source.width) * source.height * 4);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            for (int c = 0; c < 4; ++c)
                QCOMPARE(int(uchar(rgba.bytes[(y * source.width + x) * 4 + c])), source.value(x, y, c));

    const Picture picture = readBytes(bytes);
    QCOMPARE(picture.width(), source.width);
    QCOMPARE(picture.height(), source.height);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            QCOMPARE(hex(picture.pixel(x, y)), hex(rgb(expected[x], expected[x], expected[x])));
}

void tst_HeifReader::iccProfileConverts_data()
{
    QTest::addColumn<HeifSource>("source");
    for (heif_compression_format coding : {heif_compression_HEVC, heif_compression_AV1}) {
        for (const auto &[name, space] : {std::pair("Display P3", QColorSpace::DisplayP3),
                                          std::pair("Adobe RGB", QColorSpace::AdobeRgb)}) {
            HeifSource s;
            s.coding = coding;
            s.width = 64;
            s.height = 16;
            s.icc = QColorSpace(space).iccProfile();
            // Saturated and dark colours, where the profiles differ most.
            s.value = [](int x, int y, int c) { return c == y % 3 ? 255 - x : (x * 4 + y * 17 + c * 50) % (x + 1); };
            QTest::addRow("%s %s", codingName(coding), name) << s;
        }
        // Grey levels alone take a grey profile, or an RGB one as R = G = B.
        HeifSource grey;
        grey.coding = coding;
        grey.width = 64;
        grey.height = 16;
        grey.mono = true;
        grey.value = [](int x, int y, int) { return (x * 4 + y * 3) % 256; };
        grey.icc = greyGamma18();
        QTest::addRow("%s grey, grey gamma 1.8", codingName(coding)) << grey;
        grey.icc = QColorSpace(QColorSpace::ProPhotoRgb).iccProfile();
        QTest::addRow("%s grey, ProPhoto RGB", codingName(coding)) << grey;
    }
}

// A picture whose file carries an ICC profile opens as LittleCMS's
// floating-point conversion of the decoded pixels from that profile to sRGB,
// within a level, and not as decoded; a grey profile converts the grey
// level each pixel holds.
void tst_HeifReader::iccProfileConverts()
{
    QFETCH(HeifSource, source);
    skipWithoutEncoder(source.coding);
    QVERIFY(!source.icc.isEmpty());
    const QByteArray bytes = encodeHeif(source);
    const Picture decoded = libheifPicture(bytes);
    const Picture opened = readBytes(bytes);
    QCOMPARE(opened.width(), decoded.width());
    QCOMPARE(opened.height(), decoded.height());

    cmsHPROFILE profile = cmsOpenProfileFromMem(source.icc.constData(), cmsUInt32Number(source.icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const bool greyProfile = cmsGetColorSpace(profile) == cmsSigGrayData;
    cmsHTRANSFORM toSrgb = cmsCreateTransform(profile, greyProfile ? TYPE_GRAY_FLT : TYPE_RGB_FLT, srgb, TYPE_RGB_FLT,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    QVERIFY(toSrgb);
    int largest = 0, fromDecoded = 0;
    QString worst;
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x) {
            const ColorRef d = decoded.pixel(x, y), o = opened.pixel(x, y);
            const float in[3] = {RedOf(d) / 255.0f, GreenOf(d) / 255.0f, BlueOf(d) / 255.0f};
            float out[3];
            cmsDoTransform(toSrgb, in, out, 1);
            const int got[3] = {int(RedOf(o)), int(GreenOf(o)), int(BlueOf(o))};
            for (int c = 0; c < 3; ++c) {
                const int want = int(std::lround(std::clamp(out[c], 0.0f, 1.0f) * 255));
                if (std::abs(got[c] - want) > largest) {
                    largest = std::abs(got[c] - want);
                    worst = hex(d) + QStringLiteral(" opens as ") + hex(o) + QStringLiteral(", channel %1 should be %2").arg(c).arg(want);
                }
                fromDecoded = std::max(fromDecoded, std::abs(got[c] - int((std::uint32_t(d) >> (8 * c)) & 0xFF)));
            }
        }
    cmsDeleteTransform(toSrgb);
    cmsCloseProfile(srgb);
    cmsCloseProfile(profile);
    QVERIFY2(largest <= 1, qPrintable(worst));
    QVERIFY2(fromDecoded > 8, QByteArray::number(fromDecoded).constData());
}

void tst_HeifReader::gridTilesAlphaOverWhite_data()
{
    QTest::addColumn<heif_compression_format>("coding");
    QTest::newRow("HEIC") << heif_compression_HEVC;
    QTest::newRow("AVIF") << heif_compression_AV1;
}

// A grid whose tiles carry alpha and which has none of its own, as some
// writers make them: the tiles' alpha composites their colours over white,
// as a single picture's does.
void tst_HeifReader::gridTilesAlphaOverWhite()
{
    QFETCH(heif_compression_format, coding);
    skipWithoutEncoder(coding);
    QList<HeifSource> sources = tiles(coding, 1, 2);
    for (int column = 0; column < 2; ++column) {
        HeifSource &s = sources[column];
        s.alpha = true;
        // Clear, half, opaque and other coverages, in bands across the tile.
        s.value = [column](int x, int y, int c) {
            static const int alpha[4] = {0, 128, 255, 60};
            return c == 3 ? alpha[(x / 16 + column) % 4] : (x * 3 + y + c * 70 + column * 40) % 256;
        };
    }
    const QByteArray bytes = heifGrid(sources, 1, 2, 128, 64);
    QVERIFY(bytes.contains("auxl"));
    const QByteArray rgba = libheifDecode(bytes, heif_chroma_interleaved_RGBA).bytes;
    QCOMPARE(rgba.size(), qsizetype(128) * 64 * 4);

    const Picture picture = readBytes(bytes);
    QCOMPARE(QSize(picture.width(), picture.height()), QSize(128, 64));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            const uchar *p = reinterpret_cast<const uchar *>(rgba.constData()) + (y * 128 + x) * 4;
            // The coverage the tiles were made with.
            QCOMPARE(int(p[3]), sources[x / 64].value(x % 64, y, 3));
            const auto over = [a = int(p[3])](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            const ColorRef expected = rgb(over(p[0]), over(p[1]), over(p[2]));
            if (picture.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("at %1, %2: %3, not %4").arg(x).arg(y).arg(hex(picture.pixel(x, y)),
                                                                                        hex(expected))));
        }
    QCOMPARE(picture.pixel(0, 0), kWhite);

    // The grid is told as one whose tiles carry alpha, from its boxes alone;
    // a grid of opaque tiles and a single picture with alpha are not.
    QVERIFY(GridTilesCarryAlpha(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
    const QByteArray opaque = heifGrid(tiles(coding, 1, 2), 1, 2, 128, 64);
    QVERIFY(!GridTilesCarryAlpha(std::string_view(opaque.constData(), std::size_t(opaque.size()))));
    const QByteArray single = encodeHeif(sources[0]);
    QVERIFY(!GridTilesCarryAlpha(std::string_view(single.constData(), std::size_t(single.size()))));
}

void tst_HeifReader::profileSizeLimit_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("kept");
    QTest::newRow("8 MB, the most taken") << kMaxProfileBytes << true;
    QTest::newRow("a byte over 8 MB") << kMaxProfileBytes + 1 << false;
}

// An ICC profile larger than other formats' profiles may be is left
// unread, as theirs are: the picture comes without it.
void tst_HeifReader::profileSizeLimit()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, kept);
    skipWithoutEncoder(heif_compression_HEVC);
    HeifSource s;
    s.width = 3;
    s.height = 2;
    s.icc = QByteArray("a stand-in for an ICC profile's bytes").repeated(size / 37 + 1).left(size);
    const HeifPicture read = readHeif(encodeHeif(s));
    QCOMPARE(read.picture.width(), 3);
    QCOMPARE(read.colour.icc.size(), kept ? size : 0);
    QCOMPARE(read.colour.icc == s.icc, kept);
}

void tst_HeifReader::deepChannels_data()
{
    QTest::addColumn<HeifSource>("source");

    // Every value of the depth: in red, in reverse in green; grey alone.
    for (int bits : {10, 12}) {
        const int max = (1 << bits) - 1;
        HeifSource s;
        s.bits = bits;
        s.width = 256;
        s.height = (max + 1) / 256;
        s.value = [max](int x, int y, int c) {
            const int v = y * 256 + x;
            return c == 0 ? v : c == 1 ? max - v : (v * 7) % (max + 1);
        };
        QTest::addRow("%d bits", bits) << s;
        s.mono = true;
        QTest::addRow("%d bits grey", bits) << s;
    }
}

// 10 and 12 bits reduced to 8 rounding to nearest, not cut: a value v of
// maximum m becomes v * 255 / m rounded. The values are libheif's own
// decode of the file to 16-bit channels; grey, which the codec's lossless
// mode keeps exactly, are those encoded.
void tst_HeifReader::deepChannels()
{
    QFETCH(HeifSource, source);
    skipWithoutEncoder(source.coding);
    const int max = (1 << source.bits) - 1;
    const QByteArray bytes = encodeHeif(source);
    const QList<int> decoded = libheifDeep(bytes);
    QCOMPARE(decoded.size(), qsizetype(source.width) * source.height * 3);

    const Picture picture = readBytes(bytes);
    QCOMPARE(picture.width(), source.width);
    QCOMPARE(picture.height(), source.height);
    const auto reduced = [max](int v) { return int(std::lround(v * 255.0 / max)); };
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            const int *c = decoded.constData() + (y * source.width + x) * 3;
            if (source.mono)
                QCOMPARE(c[0], source.value(x, y, 0));
            const ColorRef expected = rgb(reduced(c[0]), reduced(c[1]), reduced(c[2]));
            if (picture.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("at %1, %2: %3, not %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(hex(picture.pixel(x, y)), hex(expected))));
        }
}

void tst_HeifReader::orientationOnce_data()
{
    QTest::addColumn<heif_compression_format>("coding");
    QTest::addColumn<heif_orientation>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("topLeft");
    QTest::addColumn<QColor>("topRight");

    const QSize wide(32, 16), tall(16, 32);
    const auto rows = [&](heif_compression_format coding) {
        const char *name = codingName(coding);
        QTest::addRow("%s 1 as stored", name) << coding << heif_orientation_normal << wide << QColor(Qt::red)
                                              << QColor(Qt::green);
        QTest::addRow("%s 2 mirrored", name) << coding << heif_orientation_flip_horizontally << wide
                                             << QColor(Qt::green) << QColor(Qt::red);
        QTest::addRow("%s 3 half turn", name) << coding << heif_orientation_rotate_180 << wide << QColor(Qt::yellow)
                                              << QColor(Qt::blue);
        QTest::addRow("%s 4 flipped", name) << coding << heif_orientation_flip_vertically << wide << QColor(Qt::blue)
                                            << QColor(Qt::yellow);
        QTest::addRow("%s 5 transposed", name) << coding << heif_orientation_rotate_90_cw_then_flip_horizontally
                                               << tall << QColor(Qt::red) << QColor(Qt::blue);
        QTest::addRow("%s 6 quarter turn clockwise", name) << coding << heif_orientation_rotate_90_cw << tall
                                                           << QColor(Qt::blue) << QColor(Qt::red);
        QTest::addRow("%s 7 transversed", name) << coding << heif_orientation_rotate_90_cw_then_flip_vertically
                                                << tall << QColor(Qt::yellow) << QColor(Qt::green);
        QTest::addRow("%s 8 quarter turn anticlockwise", name) << coding << heif_orientation_rotate_270_cw << tall
                                                               << QColor(Qt::green) << QColor(Qt::yellow);
    };
    rows(heif_compression_HEVC);
    rows(heif_compression_AV1);
}

// The rotation and mirror boxes are applied once; an Exif orientation of 6
// in the same file, as phones write one, is not applied on top.
void tst_HeifReader::orientationOnce()
{
    QFETCH(heif_compression_format, coding);
    QFETCH(heif_orientation, orientation);
    QFETCH(QSize, size);
    QFETCH(QColor, topLeft);
    QFETCH(QColor, topRight);
    skipWithoutEncoder(coding);

    HeifSource s;
    s.coding = coding;
    s.width = 32;
    s.height = 16;
    s.orientation = orientation;
    s.exifOrientation = 6;
    s.value = quadrant;
    const QByteArray bytes = encodeHeif(s);
    QVERIFY2(bytes.contains(heiffixtures::exifBlock(6).mid(6)), "the file carries no Exif orientation 6");

    const Picture picture = readBytes(bytes);
    QCOMPARE(QSize(picture.width(), picture.height()), size);
    const ColorRef left = picture.pixel(2, 2), right = picture.pixel(picture.width() - 3, 2);
    QVERIFY2(near(left, topLeft.red(), topLeft.green(), topLeft.blue()), qPrintable(hex(left)));
    QVERIFY2(near(right, topRight.red(), topRight.green(), topRight.blue()), qPrintable(hex(right)));
}

void tst_HeifReader::colourDescription_data()
{
    QTest::addColumn<HeifSource>("source");
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<int>("primaries"); // -1: no nclx
    QTest::addColumn<int>("transfer");

    // libheif keeps a profile's bytes as they are; these need not be one.
    const QByteArray profile = QByteArray("a stand-in for an ICC profile's bytes").repeated(20);
    for (heif_compression_format coding : {heif_compression_HEVC, heif_compression_AV1}) {
        HeifSource s;
        s.coding = coding;
        s.width = 3;
        s.height = 2;
        s.icc = profile;
        QTest::addRow("%s ICC profile", codingName(coding)) << s << profile << -1 << -1;
        s.icc.clear();
        s.nclx = {12, 13}; // Display P3: its primaries, the sRGB curve
        QTest::addRow("%s nclx Display P3", codingName(coding)) << s << QByteArray() << 12 << 13;
        s.nclx = {9, 16}; // BT.2020 primaries, PQ
        QTest::addRow("%s nclx BT.2020 PQ", codingName(coding)) << s << QByteArray() << 9 << 16;
    }
}

// The file's colour description comes with its pixels: the profile's
// bytes, or else the nclx primaries and transfer.
void tst_HeifReader::colourDescription()
{
    QFETCH(HeifSource, source);
    QFETCH(QByteArray, icc);
    QFETCH(int, primaries);
    QFETCH(int, transfer);
    skipWithoutEncoder(source.coding);

    const HeifPicture read = readHeif(encodeHeif(source));
    QCOMPARE(read.picture.width(), source.width);
    QCOMPARE(read.colour.icc, icc);
    QCOMPARE(read.colour.nclx.has_value(), primaries >= 0);
    if (read.colour.nclx) {
        QCOMPARE(read.colour.nclx->primaries, primaries);
        QCOMPARE(read.colour.nclx->transfer, transfer);
    }
}

void tst_HeifReader::toldByContent_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format"); // "none": no row of the table
    QTest::addColumn<bool>("opens");     // else told as no picture the program opens
    if (!canEncode(heif_compression_HEVC) || !canEncode(heif_compression_AV1)) {
        QTest::newRow("no encoders") << QByteArray() << QString() << false;
        return;
    }
    HeifSource s;
    s.width = 64;
    s.height = 64;
    const QByteArray heic = encodeHeif(s);
    s.coding = heif_compression_AV1;
    const QByteArray avif = encodeHeif(s);
    const auto branded = [](const QByteArray &file, const QByteArray &major, const QList<QByteArray> &compatible) {
        HeifFile f(file);
        f.setBrands(major, compatible);
        return f.bytes();
    };
    // The primary item's type made another coding's.
    const auto retyped = [](const QByteArray &file, const QByteArray &type) {
        HeifFile f(file);
        for (IsoBox &infe : f.box("meta/iinf").children)
            if (heiffixtures::be(infe.body, 4, 2) == f.primary())
                infe.body.replace(8, 4, type);
        return f.bytes();
    };

    QTest::newRow("libheif's HEIC") << heic << "HEIF" << true;
    QTest::newRow("libheif's AVIF") << avif << "AVIF" << true;
    QTest::newRow("heix alone") << branded(heic, "heix", {"heix"}) << "HEIF" << true;
    QTest::newRow("a compatible brand only") << branded(heic, "isom", {"isom", "heix"}) << "HEIF" << true;
    QTest::newRow("mif1 alone, HEVC primary") << branded(heic, "mif1", {"mif1"}) << "HEIF" << true;
    QTest::newRow("mif1 alone, AV1 primary") << branded(avif, "mif1", {"mif1"}) << "AVIF" << true;
    QTest::newRow("both codings' brands, AV1 primary") << branded(avif, "heic", {"mif1", "avif"}) << "AVIF" << true;
    QTest::newRow("mif1 alone, a grid of HEVC tiles")
        << branded(heifGrid(tiles(heif_compression_HEVC, 1, 2), 1, 2, 100, 50), "mif1", {"mif1"}) << "HEIF" << true;
    QTest::newRow("mif1 alone, a grid of AV1 tiles")
        << branded(heifGrid(tiles(heif_compression_AV1, 1, 2), 1, 2, 100, 50), "mif1", {"mif1"}) << "AVIF" << true;
    // Brands of sequences alone: libheif reads no still picture in them.
    QTest::newRow("hevc alone") << branded(heic, "hevc", {"hevc"}) << "HEIF" << false;
    QTest::newRow("avis alone") << branded(avif, "avis", {"avis"}) << "AVIF" << false;
    QTest::newRow("msf1 alone, AV1 primary") << branded(avif, "msf1", {"msf1", "iso8"}) << "AVIF" << false;
    QTest::newRow("mif1 alone, JPEG-coded primary") << branded(retyped(heic, "jpeg"), "mif1", {"mif1"}) << "none"
                                                    << false;
    QTest::newRow("mif1 alone, grid that is its own tile")
        << [&] {
               HeifFile f(branded(heic, "mif1", {"mif1"}));
               const quint32 grid = f.addItem("grid");
               f.addReference("dimg", grid, {grid});
               f.setPrimary(grid);
               return f.bytes();
           }()
        << "none" << false;
    QTest::newRow("an MP4 video") << branded(heic, "isom", {"isom", "mp41"}) << "none" << false;
    QTest::newRow("a file type box alone, cut short") << heic.left(20) << "none" << false;
    QTest::newRow("no file type box first") << heic.mid(heic.indexOf("meta") - 4) << "none" << false;
}

// HEIF and AVIF are told by their brands, and by the coding of the primary
// image where the brands leave it open.
void tst_HeifReader::toldByContent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QFETCH(bool, opens);
    if (bytes.isEmpty())
        QSKIP("libheif here cannot encode both codings");
    QCOMPARE(formatName(bytes), format);
    if (opens) {
        QCOMPARE(readBytes(bytes), libheifPicture(bytes));
        return;
    }
    try {
        readBytes(bytes);
        QFAIL("opened");
    } catch (const PictureFileError &e) {
        if (format != QLatin1String("none")) // else refused with the table's own words
            QCOMPARE(e.problem(), FileProblem::NotAPicture);
    }
}

// A HEIC named as a JPEG opens as the HEIC it is; a PNG named as a HEIC as
// the PNG.
void tst_HeifReader::openedWhateverItsName()
{
    skipWithoutEncoder(heif_compression_HEVC);
    HeifSource s;
    s.width = 7;
    s.height = 5;
    const QByteArray heic = encodeHeif(s);
    const QString jpegName = dir_.filePath(QStringLiteral("photo.jpg"));
    writeBytes(jpegName, heic);
    QCOMPARE(LoadPicture(jpegName), libheifPicture(heic));

    QImage png(3, 2, QImage::Format_RGB32);
    png.fill(qRgb(10, 20, 30));
    const QString heicName = dir_.filePath(QStringLiteral("photo.heic"));
    writeBytes(heicName, encoded(png, "png"));
    QCOMPARE(LoadPicture(heicName), pictureOf(3, 2, QList<ColorRef>(6, rgb(10, 20, 30))));
}

void tst_HeifReader::hostile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FileProblem>("problem");
    QTest::addColumn<QString>("outcome"); // "told" as problem, "opens", or either
    QTest::addColumn<QSize>("declared"); // of a TooLarge refusal
    if (!canEncode(heif_compression_HEVC)) {
        QTest::newRow("no encoder") << QByteArray() << FileProblem::Damaged << QString() << QSize();
        return;
    }
    HeifSource s;
    s.width = 96;
    s.height = 64;
    s.lossless = false;
    const QByteArray heic = encodeHeif(s);
    const QByteArray grid = heifGrid(tiles(heif_compression_HEVC, 2, 3), 2, 3, 150, 100);
    const qsizetype mdat = heic.indexOf("mdat");
    const auto withPrimarySize = [](const QByteArray &file, quint32 width, quint32 height) {
        HeifFile f(file);
        for (IsoBox *property : f.propertiesOf(f.primary()))
            if (property->type == "ispe")
                property->body = QByteArray(4, '\0') + heiffixtures::be(width, 4) + heiffixtures::be(height, 4);
        return f.bytes();
    };
    const auto gridEdited = [&](const std::function<void(HeifFile &, quint32 grid, QList<quint32> tiles)> &edit) {
        HeifFile f(grid);
        QList<quint32> tileIds;
        for (const IsoBox &infe : f.box("meta/iinf").children)
            if (infe.body.mid(8, 4) == "hvc1")
                tileIds.append(quint32(heiffixtures::be(infe.body, 4, 2)));
        edit(f, f.primary(), tileIds);
        return f.bytes();
    };

    QTest::newRow("taken apart and put together again") << HeifFile(heic).bytes() << FileProblem::Damaged << "opens"
                                                        << QSize();
    QTest::newRow("cut after the file type box") << heic.left(qsizetype(heiffixtures::be(heic, 0, 4))) << FileProblem::Damaged
                                                 << "told" << QSize();
    QTest::newRow("cut in the meta box") << heic.left(mdat / 2) << FileProblem::Damaged << "told" << QSize();
    QTest::newRow("cut at the start of the pixel data") << heic.left(mdat + 20) << FileProblem::Damaged
                                                         << "told or opens" << QSize();
    QTest::newRow("cut halfway through the pixel data")
        << heic.left((mdat + heic.size()) / 2) << FileProblem::Damaged << "told or opens" << QSize();
    QTest::newRow("grid cut halfway through its tiles")
        << grid.left((grid.indexOf("mdat") + grid.size()) / 2) << FileProblem::Damaged << "told or opens" << QSize();
    QTest::newRow("grid whose last two tiles are not in the file")
        << gridEdited([](HeifFile &f, quint32, QList<quint32> t) {
               f.removeItem(t[4]);
               f.removeItem(t[5]);
           })
        << FileProblem::Damaged << "told" << QSize();
    QTest::newRow("grid of six cells naming four tiles")
        << gridEdited([](HeifFile &f, quint32 g, QList<quint32> t) {
               f.box("meta/iref").children.clear();
               f.addReference("dimg", g, t.mid(0, 4));
           })
        << FileProblem::Damaged << "told" << QSize();
    QTest::newRow("grid whose tiles have no data")
        << gridEdited([](HeifFile &f, quint32, QList<quint32> t) {
               for (IlocItem &item : f.locations)
                   if (t.contains(item.id))
                       item.extents.clear();
           })
        << FileProblem::Damaged << "told" << QSize();
    QTest::newRow("grid that is one of its own tiles")
        << gridEdited([](HeifFile &f, quint32 g, QList<quint32> t) {
               f.box("meta/iref").children.clear();
               f.addReference("dimg", g, QList<quint32>{g} + t.mid(1));
           })
        << FileProblem::Damaged << "told" << QSize();
    QTest::newRow("image that is its own thumbnail")
        << [&] {
               HeifFile f(heic);
               f.addReference("thmb", f.primary(), {f.primary()});
               return f.bytes();
           }()
        << FileProblem::Damaged << "told or opens" << QSize();
    QTest::newRow("image that is its own alpha")
        << [&] {
               HeifFile f(heic);
               f.addReference("auxl", f.primary(), {f.primary()});
               return f.bytes();
           }()
        << FileProblem::Damaged << "told or opens" << QSize();
    // A grid of one 64 x 64 tile that names the tile 60,000 times, beside an
    // item that is no image with 60,000 auxiliary references to it: 240 KB
    // of references, each to be looked at once, not once for every other.
    QTest::newRow("grid naming its one tile 60000 times, 60000 auxiliary references from no image")
        << [] {
               HeifFile f(heifGrid(tiles(heif_compression_HEVC, 1, 1), 1, 1, 64, 64));
               quint32 tile = 0;
               for (const IsoBox &infe : f.box("meta/iinf").children)
                   if (infe.body.mid(8, 4) == "hvc1")
                       tile = quint32(heiffixtures::be(infe.body, 4, 2));
               f.box("meta/iref").children.clear();
               f.addReference("dimg", f.primary(), QList<quint32>(60000, tile));
               const quint32 other = f.addItem("mime");
               f.setItemData(other, "x");
               f.addReference("auxl", other, QList<quint32>(60000, tile));
               return f.bytes();
           }()
        << FileProblem::Damaged << "told or opens" << QSize();
    QTest::newRow("declared 100000 x 100000") << withPrimarySize(heic, 100000, 100000) << FileProblem::TooLarge
                                              << "told" << QSize(100000, 100000);
    QTest::newRow("declared 20000 x 20000") << withPrimarySize(heic, 20000, 20000) << FileProblem::TooLarge << "told"
                                            << QSize(20000, 20000);
    QTest::newRow("grid declared 100000 x 100000")
        << withPrimarySize(grid, 100000, 100000) << FileProblem::TooLarge << "told" << QSize(100000, 100000);
    QTest::newRow("grid of 150 x 100 whose canvas is 30000 x 30000")
        << gridEdited([](HeifFile &f, quint32, QList<quint32>) {
               f.box("meta/idat").body = QByteArray(2, '\0') + char(1) + char(2) + heiffixtures::be(30000, 2)
                   + heiffixtures::be(30000, 2);
           })
        << FileProblem::TooLarge << "told" << QSize(30000, 30000);
    QTest::newRow("declared 0 x 0") << withPrimarySize(heic, 0, 0) << FileProblem::NoPixels << "told" << QSize();
    // Tiles whose data lies in three extents each, listed before the grid's
    // own location: the walk past them must land on the grid's.
    const auto inThirds = [](HeifFile &f, const QList<quint32> &t) {
        for (IlocItem &item : f.locations)
            if (t.contains(item.id) && item.extents.size() == 1) {
                const auto [offset, length] = item.extents.first();
                const quint64 third = length / 3;
                item.extents = {{offset, third}, {offset + third, third}, {offset + 2 * third, length - 2 * third}};
            }
    };
    QTest::newRow("grid whose tiles lie in three extents each")
        << gridEdited([&](HeifFile &f, quint32, QList<quint32> t) { inThirds(f, t); }) << FileProblem::Damaged << "opens"
        << QSize();
    QTest::newRow("the same, its canvas 30000 x 30000")
        << gridEdited([&](HeifFile &f, quint32, QList<quint32> t) {
               inThirds(f, t);
               f.box("meta/idat").body = QByteArray(2, '\0') + char(1) + char(2) + heiffixtures::be(30000, 2)
                   + heiffixtures::be(30000, 2);
           })
        << FileProblem::TooLarge << "told" << QSize(30000, 30000);
}

// Damaged and hostile files are told, or open as far as they decode; at once,
// and the same each time.
void tst_HeifReader::hostile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FileProblem, problem);
    QFETCH(QString, outcome);
    QFETCH(QSize, declared);
    if (bytes.isEmpty())
        QSKIP("libheif here has no HEVC encoder");

    QElapsedTimer timer;
    timer.start();
    try {
        const Picture picture = readBytes(bytes);
        QVERIFY2(outcome != QLatin1String("told"), "opened");
        QVERIFY(!picture.isEmpty());
        QCOMPARE(readBytes(bytes), picture);
    } catch (const PictureFileError &e) {
        QVERIFY2(outcome != QLatin1String("opens"), e.what());
        QCOMPARE(e.problem(), problem);
        QCOMPARE(QSize(int(e.width()), int(e.height())), declared.isValid() ? declared : QSize(0, 0));
    }
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

// When the picture's own memory cannot be had, the load ends with
// std::bad_alloc; a file larger than the allocation limit is refused unread.
void tst_HeifReader::memoryRefused()
{
    skipWithoutEncoder(heif_compression_HEVC);
    HeifSource s;
    s.width = 64;
    s.height = 32;
    const QByteArray heic = encodeHeif(s);

    SetPixelAllocationFilter(refuseAll);
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, readBytes(heic));
    SetPixelAllocationFilter(nullptr);

    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    const QByteArray padded = heic + heiffixtures::be((1 << 20) + 8, 4) + "free" + QByteArray(1 << 20, '\0');
    try {
        readHeif(padded);
        QFAIL("read");
    } catch (const PictureFileError &e) {
        QCOMPARE(e.problem(), FileProblem::OutOfMemory);
    }
    QImageReader::setAllocationLimit(limit);
    QCOMPARE(readHeif(heic).picture, libheifPicture(heic));
}

// What libheif itself reports while it decodes bytes' primary picture, as
// fractions: each step done over the steps it announced, and 1 at its end.
QList<double> libheifProgress(const QByteArray &bytes)
{
    struct Heard {
        int steps = 0;
        QList<double> told;
        std::mutex mutex;
    } heard;
    heif_context *context = heif_context_alloc();
    heiffixtures::ok(heif_context_read_from_memory_without_copy(context, bytes.constData(), size_t(bytes.size()), nullptr), "read");
    heif_image_handle *handle = nullptr;
    heiffixtures::ok(heif_context_get_primary_image_handle(context, &handle), "primary");
    heif_decoding_options *options = heif_decoding_options_alloc();
    options->start_progress = [](heif_progress_step step, int max, void *h) {
        if (step == heif_progress_step_total)
            static_cast<Heard *>(h)->steps = max;
    };
    options->on_progress = [](heif_progress_step step, int done, void *h) {
        auto *heard = static_cast<Heard *>(h);
        const std::lock_guard<std::mutex> lock(heard->mutex);
        if (step == heif_progress_step_total && heard->steps > 0)
            heard->told.append(double(done) / heard->steps);
    };
    options->end_progress = [](heif_progress_step step, void *h) {
        if (step == heif_progress_step_total)
            static_cast<Heard *>(h)->told.append(1.0);
    };
    options->progress_user_data = &heard;
    heif_image *image = nullptr;
    heiffixtures::ok(heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options), "decode");
    heif_image_release(image);
    heif_decoding_options_free(options);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return heard.told;
}

void tst_HeifReader::progressByTiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("heif");
    for (heif_compression_format coding : {heif_compression_HEVC, heif_compression_AV1}) {
        if (!canEncode(coding))
            continue;
        QTest::addRow("%s grid of 2 x 3 tiles", codingName(coding)) << heifGrid(tiles(coding, 2, 3), 2, 3, 150, 100)
                                                                   << true;
        HeifSource one;
        one.coding = coding;
        one.width = 40;
        one.height = 30;
        QTest::addRow("%s single picture", codingName(coding)) << encodeHeif(one) << true;
    }
    QTest::newRow("JPEG") << encoded(rampImage(40, 30), "JPEG") << false;
}

// A read tells how far it has come as libheif reports it, step by step over
// the steps it announced (a grid's tiles, in the libheif versions that
// report them), and its end; the other formats tell nothing. The picture is
// the same either way.
void tst_HeifReader::progressByTiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, heif);
    const QString file = dir_.filePath(QStringLiteral("progress"));
    writeBytes(file, bytes);
    std::mutex heard;
    QList<double> got;
    const Picture picture = LoadPicture(file, [&](double done) {
        const std::lock_guard<std::mutex> lock(heard);
        got.append(done);
    });
    QCOMPARE(got, heif ? libheifProgress(bytes) : QList<double>());
    if (!got.isEmpty())
        QCOMPARE(got.last(), 1.0);
    QCOMPARE(picture, LoadPicture(file));
}

QTEST_MAIN(tst_HeifReader)
#include "tst_heifreader.moc"
