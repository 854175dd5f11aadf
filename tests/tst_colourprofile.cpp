// Embedded colour profiles converted to sRGB as pictures are opened: the
// conversion against LittleCMS's own, for profiles of every kind in every
// format that carries one; sRGB in all its forms left bit for bit; CMYK
// JPEGs; damaged profiles ignored.
//
// Profiles are made here with LittleCMS, and embedded with Qt's writers
// where Qt takes them, else with the small byte builders below.

#include "fixtures.h"
#include "colour/cmyktosrgb.h"
#include "colour/nclxprofile.h"
#include "colour/srgbconversion.h"
#include "files/filecolour.h"
#include "files/pictureformats.h"
#include "pixels/qrgb.h"
#include "tifffixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>
#include <QTest>

#include <lcms2.h>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

// ---- profiles ---------------------------------------------------------------

QByteArray saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size))
        qFatal("profile not made");
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

cmsHPROFILE open(const QByteArray &icc)
{
    return cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
}

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};
constexpr cmsCIExyY kD50{0.3457, 0.3585, 1.0};

QByteArray rgbProfile(cmsCIExyY white, cmsCIExyYTRIPLE primaries, cmsToneCurve *curve)
{
    cmsToneCurve *curves[3] = {curve, curve, curve};
    const QByteArray icc = saved(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return icc;
}

cmsToneCurve *gammaCurve(double g)
{
    return cmsBuildGamma(nullptr, g);
}

cmsToneCurve *srgbCurve()
{
    const cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

QByteArray displayP3()
{
    return rgbProfile(kD65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, srgbCurve());
}

QByteArray adobeRgb()
{
    return rgbProfile(kD65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, gammaCurve(563.0 / 256));
}

QByteArray proPhoto()
{
    return rgbProfile(kD50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}, gammaCurve(1.8));
}

QByteArray greyGamma(double g)
{
    cmsToneCurve *curve = gammaCurve(g);
    const QByteArray icc = saved(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return icc;
}

QByteArray lcmsSrgb(double version)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(profile, version);
    return saved(profile);
}

// A profile made of one table (A2B0, to Lab) that samples another
// profile's colours: of inputs channels, in the colour space given, with
// its own rendering intent perceptual. map turns a device colour (0..1 per
// channel) into the sRGB colour (0..1) it shows as.
QByteArray tableProfile(cmsColorSpaceSignature space, int inputs,
                        const std::function<void(const double *, double *)> &map)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE);
    struct Cargo {
        int inputs;
        const std::function<void(const double *, double *)> *map;
        cmsHTRANSFORM toLab;
    } cargo{inputs, &map, toLab};
    cmsStage *table = cmsStageAllocCLut16bit(nullptr, 9, cmsUInt32Number(inputs), 3, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void *data) -> cmsInt32Number {
            const auto &c = *static_cast<Cargo *>(data);
            double device[4], rgb[3];
            for (int i = 0; i < c.inputs; ++i)
                device[i] = in[i] / 65535.0;
            (*c.map)(device, rgb);
            cmsCIELab colour;
            cmsDoTransform(c.toLab, rgb, &colour, 1);
            cmsFloat2LabEncoded(out, &colour);
            return TRUE;
        },
        &cargo, 0);
    cmsPipeline *pipeline = cmsPipelineAlloc(nullptr, cmsUInt32Number(inputs), 3);
    // As the profile's table type has it: curves, the table, curves.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(inputs), nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, space == cmsSigCmykData ? cmsSigOutputClass : cmsSigDisplayClass);
    cmsSetColorSpace(profile, space);
    cmsSetPCS(profile, cmsSigLabData);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return saved(profile);
}

// Display P3 as one table: what a profile made of tables must convert.
QByteArray displayP3Table()
{
    cmsHPROFILE p3 = open(displayP3());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toSrgb = cmsCreateTransform(p3, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                              cmsFLAGS_NOOPTIMIZE);
    const QByteArray icc = tableProfile(cmsSigRgbData, 3, [&](const double *in, double *out) {
        cmsDoTransform(toSrgb, in, out, 1);
        for (int c = 0; c < 3; ++c)
            out[c] = std::clamp(out[c], 0.0, 1.0);
    });
    cmsDeleteTransform(toSrgb);
    cmsCloseProfile(srgb);
    cmsCloseProfile(p3);
    return icc;
}

// Display P3 as one table, its colours outside sRGB kept (sRGB values below
// 0 and above 1 go to Lab as they are).
QByteArray displayP3WideTable()
{
    cmsHPROFILE p3 = open(displayP3());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toSrgb = cmsCreateTransform(p3, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                              cmsFLAGS_NOOPTIMIZE);
    const QByteArray icc = tableProfile(cmsSigRgbData, 3, [&](const double *in, double *out) {
        cmsDoTransform(toSrgb, in, out, 1);
    });
    cmsDeleteTransform(toSrgb);
    cmsCloseProfile(srgb);
    cmsCloseProfile(p3);
    return icc;
}

// A press of warm inks: CMYK (1 = full ink) to sRGB, unlike the plain
// formula, so that a picture converted by it is told from one that is not.
QByteArray pressCmyk()
{
    return tableProfile(cmsSigCmykData, 4, [](const double *ink, double *rgb) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = (1 - 0.9 * ink[c]) * (1 - 0.95 * ink[3]);
        rgb[0] = std::min(1.0, rgb[0] * 1.02 + 0.01);
    });
}

// ---- LittleCMS's conversion, the reference ---------------------------------

// Each 8-bit colour of in converted by LittleCMS in floating point at intent,
// clipped and rounded to nearest. A grey profile converts each channel as a
// grey level.
std::vector<ColorRef> reference(const QByteArray &icc, const std::vector<ColorRef> &in,
                                cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC)
{
    cmsHPROFILE source = open(icc);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const bool grey = cmsGetColorSpace(source) == cmsSigGrayData;
    cmsHTRANSFORM t = cmsCreateTransform(source, grey ? TYPE_GRAY_FLT : TYPE_RGB_FLT, srgb, TYPE_RGB_FLT, intent,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (!t)
        qFatal("no reference transform");
    const auto level = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    std::vector<ColorRef> out(in.size());
    constexpr std::size_t kChunk = 1 << 16;
    // Chunks in turn by two threads: the floating-point conversion is slow.
    const auto chunks = [&](std::size_t first) {
    std::vector<float> device(kChunk * 3 * 3), result(kChunk * 3 * 3);
    for (std::size_t at = first * kChunk; at < in.size(); at += 2 * kChunk) {
        const std::size_t n = std::min(kChunk, in.size() - at);
        if (grey) {
            // Each channel on its own: three grey levels a pixel.
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t c = 0; c < 3; ++c)
                    device[i * 3 + c] = float((std::uint32_t(in[at + i]) >> (8 * c)) & 0xFF) / 255.0f;
            cmsDoTransform(t, device.data(), result.data(), cmsUInt32Number(n * 3));
            for (std::size_t i = 0; i < n; ++i)
                out[at + i] = MakeColorRef(level(result[(i * 3) * 3]), level(result[(i * 3 + 1) * 3 + 1]),
                                           level(result[(i * 3 + 2) * 3 + 2]));
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            device[i * 3] = float(RedOf(in[at + i])) / 255.0f;
            device[i * 3 + 1] = float(GreenOf(in[at + i])) / 255.0f;
            device[i * 3 + 2] = float(BlueOf(in[at + i])) / 255.0f;
        }
        cmsDoTransform(t, device.data(), result.data(), cmsUInt32Number(n));
        for (std::size_t i = 0; i < n; ++i)
            out[at + i] = MakeColorRef(level(result[i * 3]), level(result[i * 3 + 1]), level(result[i * 3 + 2]));
    }
    };
    std::thread second(chunks, 1);
    chunks(0);
    second.join();
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    return out;
}

std::vector<ColorRef> pixelVector(const Picture &p)
{
    return std::vector<ColorRef>(p.bits(), p.bits() + std::size_t(p.width()) * std::size_t(p.height()));
}

int channelDistance(ColorRef a, ColorRef b)
{
    return std::max({std::abs(int(RedOf(a)) - int(RedOf(b))), std::abs(int(GreenOf(a)) - int(GreenOf(b))),
                     std::abs(int(BlueOf(a)) - int(BlueOf(b)))});
}

// The largest channel difference, with the first colour where it is.
struct Distance {
    int largest = 0;
    std::size_t at = 0;
};

Distance distance(const std::vector<ColorRef> &a, const std::vector<ColorRef> &b)
{
    Distance d;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (const int dist = channelDistance(a[i], b[i]); dist > d.largest)
            d = {dist, i};
    return d;
}

QByteArray colourText(ColorRef c)
{
    return QByteArray::number(RedOf(c)) + ", " + QByteArray::number(GreenOf(c)) + ", "
        + QByteArray::number(BlueOf(c));
}

// ---- files ------------------------------------------------------------------

// A test picture of every kind of colour: the primaries and their mixes at
// full and half strength, greys, and ramps.
QImage sampleImage(QImage::Format format = QImage::Format_RGB32)
{
    QImage image(40, 24, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int band = y / 8;
            const int v = x * 255 / 39;
            const QRgb c = band == 0 ? qRgb(v, 255 - v, (v * 7) % 256)
                : band == 1          ? qRgb((x % 2) * 255, ((x / 2) % 2) * 255, ((x / 4) % 2) * 255)
                                     : qRgb(v, v, v);
            image.setPixel(x, y, c);
        }
    return image.convertToFormat(format);
}

QByteArray written(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("fixture not written: %s", qPrintable(writer.errorString()));
    return bytes;
}

// The JPEG with the profile in APP2 segments after its start, in chunks
// of at most chunk bytes; order gives the chunks' order by their
// sequence numbers (from 1), all of them by default.
QByteArray withJpegProfile(const QByteArray &jpeg, const QByteArray &icc, qsizetype chunk = 65519,
                           QList<int> order = {})
{
    const int count = int((icc.size() + chunk - 1) / chunk);
    if (order.isEmpty())
        for (int i = 1; i <= count; ++i)
            order.append(i);
    QByteArray segments;
    for (int sequence : order) {
        const QByteArray part = icc.mid((sequence - 1) * chunk, chunk);
        const int length = int(2 + 12 + 2 + part.size());
        segments += QByteArray("\xFF\xE2", 2) + char(length >> 8) + char(length & 0xFF)
            + QByteArray("ICC_PROFILE\0", 12) + char(sequence) + char(count) + part;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk;
    const quint32 length = quint32(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char(length >> shift & 0xFF);
    const QByteArray body = type + data;
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
    chunk += body;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char(crc >> shift & 0xFF);
    return chunk;
}

// The PNG with an iCCP chunk after its header chunk, holding deflated (a
// zlib stream), by default the profile deflated.
QByteArray withPngProfile(const QByteArray &png, const QByteArray &icc, QByteArray deflated = {})
{
    if (deflated.isNull())
        deflated = qCompress(icc).mid(4); // without Qt's length in front
    constexpr qsizetype kAfterHeader = 8 + 25;
    return png.left(kAfterHeader) + pngChunk("iCCP", QByteArray("ICC profile\0\0", 13) + deflated)
        + png.mid(kAfterHeader);
}

// A version 5 BMP of the image (24-bit) whose colour space is the embedded
// profile.
QByteArray bmpWithProfile(const QImage &image, const QByteArray &icc)
{
    const int stride = (image.width() * 3 + 3) / 4 * 4;
    const int pixelBytes = stride * image.height();
    const int pixelsAt = 14 + 124;
    QByteArray file(pixelsAt + pixelBytes, '\0');
    const auto put = [&file](int at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = char(v >> (8 * i) & 0xFF);
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, quint32(file.size() + icc.size()), 4);
    put(10, pixelsAt, 4);
    put(14, 124, 4);
    put(18, quint32(image.width()), 4);
    put(22, quint32(image.height()), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, quint32(pixelBytes), 4);
    put(14 + 56, 0x4D424544, 4);                          // 'MBED'
    put(14 + 112, quint32(pixelsAt + pixelBytes - 14), 4); // from the header's start
    put(14 + 116, quint32(icc.size()), 4);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, image.height() - 1 - y);
            const int at = pixelsAt + y * stride + x * 3;
            file[at] = char(qBlue(c));
            file[at + 1] = char(qGreen(c));
            file[at + 2] = char(qRed(c));
        }
    return file + icc;
}

// A JPEG of width x height of the given samples (components a pixel, in
// the colour space given), written by libjpeg at full quality without
// subsampling, stored in the colour space given (so CMYK as YCCK, RGB as
// RGB), with an Adobe segment or not, with the profile in APP2 when one is
// given.
QByteArray libjpegFile(int width, int height, const std::vector<JSAMPLE> &samples, J_COLOR_SPACE space,
                       J_COLOR_SPACE stored, bool adobe, const QByteArray &icc = {})
{
    const int components = space == JCS_CMYK ? 4 : 3;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, stored);
    info.write_Adobe_marker = adobe;
    jpeg_set_quality(&info, 100, TRUE);
    for (int c = 0; c < components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(icc.constData()), unsigned(icc.size()));
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<JSAMPLE *>(samples.data()) + std::size_t(y) * std::size_t(width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    jpeg_destroy_compress(&info);
    return bytes;
}

// The profile a corpus file carries, read as the loader reads it; empty
// when the file is not there.
QByteArray corpusProfile(const QString &relative)
{
    QFile file(corpusPath(relative));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const PictureFormat *format = PictureFormatOf(file.peek(qint64(kSignatureBytes)).toStdString());
    return format ? ReadFileColour(file, *format).description.icc : QByteArray();
}

// The image's pixels as a picture.
Picture pictureOfImage(const QImage &image)
{
    const QImage rgb32 = image.convertToFormat(QImage::Format_RGB32);
    return Picture::make(rgb32.width(), rgb32.height(), [&](ColorRef *out) {
        for (int y = 0; y < rgb32.height(); ++y, out += rgb32.width())
            FromQRgbRow(reinterpret_cast<const QRgb *>(rgb32.constScanLine(y)), out, std::size_t(rgb32.width()));
    });
}

// Every colour, or every step-th: one of each run of step colours, at
// a place in the run that moves on from run to run, so that each channel
// still takes every level.
std::vector<ColorRef> everyColour(std::size_t step = 1)
{
    std::vector<ColorRef> all((std::size_t{1} << 24) / step);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = ColorRef(i * step + i % step);
    return all;
}

} // namespace

Q_DECLARE_METATYPE(NclxColour)

class tst_ColourProfile : public QObject
{
    Q_OBJECT

private slots:
    void displayP3RedOpensAsSrgb();
    void profilesInEveryFormat_data();
    void profilesInEveryFormat();
    void tablesMatchLittleCmsOnEveryColour_data();
    void tablesMatchLittleCmsOnEveryColour();
    void bandsGiveWhatOneCallGives_data();
    void bandsGiveWhatOneCallGives();
    void nclxColours_data();
    void nclxColours();
    void nclxMatchesLittleCms_data();
    void nclxMatchesLittleCms();
    void tablesNearBlackOutsideSrgb_data();
    void tablesNearBlackOutsideSrgb();
    void srgbStaysBitForBit_data();
    void srgbStaysBitForBit();
    void cmykJpegs_data();
    void cmykJpegs();
    void cmykTiffs_data();
    void cmykTiffs();
    void rgbTiffProfiles_data();
    void rgbTiffProfiles();
    void profileFitsThePicture_data();
    void profileFitsThePicture();
    void greyKernelKeptForGreyPicturesOnly();
    void nonsenseMatrixShapersIgnored_data();
    void nonsenseMatrixShapersIgnored();
    void enormousGridValues_data();
    void enormousGridValues();
    void damagedProfilesAreIgnored_data();
    void damagedProfilesAreIgnored();
    void savedBmpKeepsConvertedColours();
};

// A Display P3 JPEG whose red is stored as (220, 50, 40) opens as the sRGB
// red the camera meant, near (240, 10, 20). Stored as RGB (not YCbCr) at
// full quality, the JPEG keeps that red exactly.
void tst_ColourProfile::displayP3RedOpensAsSrgb()
{
    std::vector<JSAMPLE> samples;
    for (int i = 0; i < 16 * 16; ++i)
        samples.insert(samples.end(), {220, 50, 40});
    const QByteArray plain = libjpegFile(16, 16, samples, JCS_RGB, JCS_RGB, false);
    QCOMPARE(colourText(readBytes(plain).pixel(5, 5)), colourText(rgb(220, 50, 40)));

    const QByteArray icc = displayP3();
    const ColorRef red = readBytes(withJpegProfile(plain, icc)).pixel(5, 5);
    QCOMPARE(colourText(red), colourText(rgb(240, 10, 19)));
    QCOMPARE(colourText(red), colourText(reference(icc, {rgb(220, 50, 40)})[0]));
}

void tst_ColourProfile::profilesInEveryFormat_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("tagged");
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<int>("intent");
    QTest::addColumn<int>("tolerance");

    const QImage image = sampleImage();
    const QImage grey = sampleImage(QImage::Format_Grayscale8);
    // The bounds matrixkernel.h and gridkernel.h state: a level for the term tables and
    // for the grid of a profile made of tables; grey levels are LittleCMS's
    // own, rounded.
    constexpr int kTables = 1, kGrid = 1, kGrey = 0;
    const struct {
        const char *name;
        QByteArray icc;
    } matrices[] = {{"Display P3", displayP3()}, {"Adobe RGB", adobeRgb()}, {"ProPhoto RGB", proPhoto()}};
    for (const auto &m : matrices) {
        QImage tagged = image;
        tagged.setColorSpace(QColorSpace::fromIccProfile(m.icc));
        if (!tagged.colorSpace().isValid())
            qFatal("Qt does not take the %s profile", m.name);
        // Qt's writers embed the profile of a picture's colour space.
        for (const char *format : {"jpeg", "png", "tiff", "webp"})
            QTest::addRow("%s %s", m.name, format)
                << written(image, format, 100) << written(tagged, format, 100) << m.icc
                << int(INTENT_RELATIVE_COLORIMETRIC) << kTables;
        const QByteArray jpeg = written(image, "jpeg", 100);
        QTest::addRow("%s jpeg in 3 segments", m.name)
            << jpeg << withJpegProfile(jpeg, m.icc, m.icc.size() / 3 + 1) << m.icc
            << int(INTENT_RELATIVE_COLORIMETRIC) << kTables;
        QTest::addRow("%s bmp", m.name) << bmpOf(pictureOfImage(image)) << bmpWithProfile(image, m.icc) << m.icc
                                        << int(INTENT_RELATIVE_COLORIMETRIC) << kTables;
    }
    const QByteArray p3Table = displayP3Table();
    for (const char *format : {"jpeg", "png"}) {
        const QByteArray plain = written(image, format, 100);
        const QByteArray tagged = QByteArray(format) == "jpeg" ? withJpegProfile(plain, p3Table)
                                                               : withPngProfile(plain, p3Table);
        QTest::addRow("Display P3 as tables %s", format)
            << plain << tagged << p3Table << int(INTENT_PERCEPTUAL) << kGrid;
    }
    for (double g : {1.0, 2.2}) {
        const QByteArray icc = greyGamma(g);
        const QByteArray jpeg = written(grey, "jpeg", 100);
        const QByteArray png = written(grey, "png");
        QTest::addRow("grey gamma %.1f jpeg", g)
            << jpeg << withJpegProfile(jpeg, icc) << icc << int(INTENT_RELATIVE_COLORIMETRIC) << kGrey;
        QTest::addRow("grey gamma %.1f png", g)
            << png << withPngProfile(png, icc) << icc << int(INTENT_RELATIVE_COLORIMETRIC) << kGrey;
    }
}

// Every pixel as LittleCMS converts the same file's pixels without the
// profile.
void tst_ColourProfile::profilesInEveryFormat()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, tagged);
    QFETCH(QByteArray, icc);
    QFETCH(int, intent);
    QFETCH(int, tolerance);

    const Picture stored = readBytes(plain);
    const Picture opened = readBytes(tagged);
    QCOMPARE(opened.width(), stored.width());
    QCOMPARE(opened.height(), stored.height());
    const std::vector<ColorRef> in = pixelVector(stored);
    const std::vector<ColorRef> expected = reference(icc, in, cmsUInt32Number(intent));
    const Distance d = distance(pixelVector(opened), expected);
    if (d.largest > tolerance)
        QFAIL(QByteArray("stored " + colourText(in[d.at]) + " opens as " + colourText(pixelVector(opened)[d.at])
                         + ", LittleCMS gives " + colourText(expected[d.at]))
                  .constData());
    // The conversion did something: the profiles here are far from sRGB.
    QVERIFY(distance(pixelVector(opened), in).largest > 4);
}

void tst_ColourProfile::tablesMatchLittleCmsOnEveryColour_data()
{
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<int>("step"); // 1: all 2^24 colours
    QTest::newRow("Display P3, every colour") << displayP3() << 1;
    QTest::newRow("Adobe RGB") << adobeRgb() << 16;
    QTest::newRow("ProPhoto RGB") << proPhoto() << 16;
    QTest::newRow("BT.2020, BT.709 curve")
        << rgbProfile(kD65, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}, [] {
               const cmsFloat64Number params[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
               return cmsBuildParametricToneCurve(nullptr, 4, params);
           }())
        << 16;
    QTest::newRow("gamma 1.0, swapped red and green")
        << rgbProfile(kD65, {{0.30, 0.60, 1}, {0.64, 0.33, 1}, {0.15, 0.06, 1}}, gammaCurve(1.0)) << 16;
}

// The table kernel on all 2^24 colours (or a sixteenth of them, each
// channel at every level): within one level of LittleCMS's floating-point
// conversion, rounded (the kernel's fixed point moves a value by at most
// 0.08 of a level, see matrixkernel.h).
void tst_ColourProfile::tablesMatchLittleCmsOnEveryColour()
{
    QFETCH(QByteArray, icc);
    QFETCH(int, step);
    const std::vector<ColorRef> all = everyColour(std::size_t(step));
    std::vector<ColorRef> converted(all.size());
    const SrgbConversion conversion(ColourDescription{icc, std::nullopt});
    QVERIFY(!conversion.identity());
    conversion.convert(all.data(), converted.data(), all.size());
    const std::vector<ColorRef> expected = reference(icc, all);
    const Distance d = distance(converted, expected);
    std::size_t off = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
        off += converted[i] != expected[i];
    qInfo("%zu of %zu colours a level from LittleCMS's", off, all.size());
    if (d.largest > 1)
        QFAIL(QByteArray(colourText(all[d.at]) + " converts to " + colourText(converted[d.at])
                         + ", LittleCMS gives " + colourText(expected[d.at]))
                  .constData());
}

void tst_ColourProfile::bandsGiveWhatOneCallGives_data()
{
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<bool>("grey"); // the file stores grey levels alone
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("everyColour"); // else random pixels, top bytes too
    // 4099 x 4093: every colour but the last nine, in order.
    QTest::newRow("Display P3, every colour") << displayP3() << false << 4099 << 4093 << true;
    QTest::newRow("ProPhoto RGB, every colour") << proPhoto() << false << 4099 << 4093 << true;
    // 1031 x 1019: 1050589 pixels, odd.
    QTest::newRow("Display P3 (term tables)") << displayP3() << false << 1031 << 1019 << false;
    QTest::newRow("Display P3 as tables (grid)") << displayP3Table() << false << 1031 << 1019 << false;
    QTest::newRow("grey gamma 2.2 (levels)") << greyGamma(2.2) << true << 1031 << 1019 << false;
}

// A picture of a megapixel and more is converted in bands on every core:
// the same pixels as one call on one thread gives, into other memory and in
// place, with the top byte kept, for a count of pixels that does not split
// evenly into the bands' runs, and so through ConvertToSrgb.
void tst_ColourProfile::bandsGiveWhatOneCallGives()
{
    QFETCH(QByteArray, icc);
    QFETCH(bool, grey);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, everyColour);
    ColourDescription colour{icc, std::nullopt};
    colour.stored = grey ? StoredLevels::Grey : StoredLevels::Colour;
    const SrgbConversion conversion(colour);
    QVERIFY(!conversion.identity());
    std::vector<ColorRef> source;
    if (everyColour) {
        source = ::everyColour(1);
        source.resize(std::size_t(width) * std::size_t(height));
    } else {
        const QList<ColorRef> pixels = randomPixels(width, height, 7);
        source.assign(pixels.begin(), pixels.end());
    }
    std::vector<ColorRef> one(source.size());
    conversion.convert(source.data(), one.data(), one.size());
    QVERIFY(one != source);
    std::vector<ColorRef> banded(source.size(), kBlack);
    conversion.convertAll(source.data(), banded.data(), banded.size());
    QVERIFY(banded == one);
    banded = source;
    conversion.convertAll(banded.data(), banded.data(), banded.size());
    QVERIFY(banded == one);
    for (std::size_t i = 0; i < one.size(); i += 997)
        QCOMPARE(std::uint32_t(one[i]) >> 24, std::uint32_t(source[i]) >> 24);

    Picture picture = Picture::make(width, height, [&](ColorRef *out) { std::copy(source.begin(), source.end(), out); });
    ConvertToSrgb(picture, colour);
    QVERIFY(std::equal(one.begin(), one.end(), picture.bits()));
}

void tst_ColourProfile::nclxColours_data()
{
    QTest::addColumn<NclxColour>("nclx");
    QTest::addColumn<QByteArray>("same"); // the profile it converts as; empty: sRGB
    const QByteArray p3 = displayP3();
    const QByteArray bt2020 = rgbProfile(kD65, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}, [] {
        const cmsFloat64Number params[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
        return cmsBuildParametricToneCurve(nullptr, 4, params);
    }());
    QTest::newRow("Display P3") << NclxColour{12, 13} << p3;
    QTest::newRow("Display P3, transfer unspecified") << NclxColour{12, 2} << p3;
    for (int transfer : {1, 14, 15})
        QTest::addRow("BT.2020, transfer %d", transfer) << NclxColour{9, transfer} << bt2020;
    QTest::newRow("BT.2020, sRGB curve")
        << NclxColour{9, 13}
        << rgbProfile(kD65, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}, srgbCurve());
    QTest::newRow("sRGB") << NclxColour{1, 13} << QByteArray();
    QTest::newRow("unspecified") << NclxColour{2, 2} << QByteArray();
    QTest::newRow("unknown primaries, HDR transfer") << NclxColour{99, 16} << QByteArray();
}

// nclx colours convert as the profile of the same primaries and curve.
void tst_ColourProfile::nclxColours()
{
    QFETCH(NclxColour, nclx);
    QFETCH(QByteArray, same);
    const Picture picture = pictureOfImage(sampleImage());
    Picture byNclx = picture;
    ConvertToSrgb(byNclx, ColourDescription{{}, nclx});
    if (same.isEmpty()) {
        QVERIFY(byNclx == picture);
        QVERIFY(byNclx.bits() == picture.bits()); // not even copied
        QVERIFY(ProfileOfNclx(nclx).isEmpty());
        return;
    }
    Picture byProfile = picture;
    ConvertToSrgb(byProfile, ColourDescription{same, std::nullopt});
    QVERIFY(!(byNclx == picture));
    QVERIFY(byNclx == byProfile);
    QVERIFY(!ProfileOfNclx(nclx).isEmpty());
}

// The primaries and transfers of ITU-T H.273 as its tables give them, to
// build each profile with LittleCMS here: the white and the red, green and
// blue chromaticities; the transfer as its opto-electronic function
// (linear light L in 0..1 to the coded level V), which tabulatedEotf
// inverts.
namespace {

struct H273Primaries {
    int code;
    cmsCIExyY white;
    cmsCIExyYTRIPLE rgb;
};

constexpr cmsCIExyY kIlluminantC{0.310, 0.316, 1};
constexpr cmsCIExyY kDciWhite{0.314, 0.351, 1};

const H273Primaries kH273Primaries[] = {
    {1, kD65, {{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}}},          // BT.709
    {4, kIlluminantC, {{0.67, 0.33, 1}, {0.21, 0.71, 1}, {0.14, 0.08, 1}}},        // BT.470 M
    {5, kD65, {{0.64, 0.33, 1}, {0.29, 0.60, 1}, {0.15, 0.06, 1}}},                // BT.601 625
    {6, kD65, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}},          // BT.601 525
    {7, kD65, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}},          // SMPTE 240M
    {9, kD65, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}},          // BT.2020
    {11, kDciWhite, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}},    // SMPTE RP 431-2
    {12, kD65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}},         // SMPTE EG 432-1
    {22, kD65, {{0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.155, 0.077, 1}}},         // EBU Tech 3213-E
};

struct H273Transfer {
    int code;
    std::function<double(double)> oetf;
};

double bt709Oetf(double l)
{
    constexpr double alpha = 1.099296826809442, beta = 0.018053968510807;
    return l >= beta ? alpha * std::pow(l, 0.45) - (alpha - 1) : 4.5 * l;
}

double srgbOetf(double l)
{
    return l >= 0.0031308 ? 1.055 * std::pow(l, 1 / 2.4) - 0.055 : 12.92 * l;
}

const H273Transfer kH273Transfers[] = {
    {1, bt709Oetf},
    {4, [](double l) { return std::pow(l, 1 / 2.2); }},
    {5, [](double l) { return std::pow(l, 1 / 2.8); }},
    {6, bt709Oetf},
    {8, [](double l) { return l; }},
    {13, srgbOetf},
    {14, bt709Oetf},
    {15, bt709Oetf},
};

// The linear light of each coded level, the inverse of oetf (increasing)
// found by bisection, as a table of 4096 points.
cmsToneCurve *tabulatedEotf(const std::function<double(double)> &oetf)
{
    std::vector<float> linear(4096);
    for (std::size_t i = 0; i < linear.size(); ++i) {
        const double v = double(i) / double(linear.size() - 1);
        double lo = 0, hi = 1;
        for (int step = 0; step < 60; ++step)
            (oetf((lo + hi) / 2) < v ? lo : hi) = (lo + hi) / 2;
        linear[i] = float((lo + hi) / 2);
    }
    return cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(linear.size()), linear.data());
}

} // namespace

void tst_ColourProfile::nclxMatchesLittleCms_data()
{
    QTest::addColumn<NclxColour>("nclx");
    QTest::addColumn<QByteArray>("icc"); // built here from H.273's numbers
    // Primaries not known are BT.709's, transfers not known sRGB's (2 is
    // unspecified, 16 the PQ curve of HDR).
    struct Primaries {
        int code;
        const H273Primaries *as;
    };
    std::vector<Primaries> primaries;
    for (const H273Primaries &p : kH273Primaries)
        primaries.push_back({p.code, &p});
    for (int unknown : {2, 3, 99})
        primaries.push_back({unknown, &kH273Primaries[0]});
    struct Transfer {
        int code;
        const std::function<double(double)> *oetf;
    };
    std::vector<Transfer> transfers;
    for (const H273Transfer &t : kH273Transfers)
        transfers.push_back({t.code, &t.oetf});
    static const std::function<double(double)> srgb = srgbOetf;
    for (int unknown : {2, 16})
        transfers.push_back({unknown, &srgb});
    for (const Primaries &p : primaries)
        for (const Transfer &t : transfers)
            QTest::addRow("primaries %d, transfer %d", p.code, t.code)
                << NclxColour{p.code, t.code} << rgbProfile(p.as->white, p.as->rgb, tabulatedEotf(*t.oetf));
}

// Each pair of nclx code points converts every eighth level of each channel
// within a level of LittleCMS's floating-point conversion of the profile
// built here from the numbers of H.273; those that name sRGB leave the
// pixels as they are.
void tst_ColourProfile::nclxMatchesLittleCms()
{
    QFETCH(NclxColour, nclx);
    QFETCH(QByteArray, icc);
    std::vector<ColorRef> colours;
    for (std::uint32_t r = 0; r < 256; r += 8)
        for (std::uint32_t g = 0; g < 256; g += 8)
            for (std::uint32_t b = 0; b < 256; b += 8)
                colours.push_back(MakeColorRef(r + (g & 7), g + (b & 7), b + 7));
    const SrgbConversion conversion(ColourDescription{{}, nclx});
    std::vector<ColorRef> converted(colours.size());
    conversion.convert(colours.data(), converted.data(), colours.size());
    const std::vector<ColorRef> expected = reference(icc, colours);
    const Distance d = distance(converted, expected);
    if (d.largest > 1)
        QFAIL(QByteArray(colourText(colours[d.at]) + " converts to " + colourText(converted[d.at])
                         + ", LittleCMS gives " + colourText(expected[d.at]))
                  .constData());
    const bool srgb = (nclx.primaries == 1 || nclx.primaries == 2 || nclx.primaries == 3 || nclx.primaries == 99)
        && (nclx.transfer == 13 || nclx.transfer == 2 || nclx.transfer == 16);
    QCOMPARE(conversion.identity(), srgb);
    if (srgb)
        QVERIFY(converted == colours);
    else
        QVERIFY(distance(converted, colours).largest > 1);
}

void tst_ColourProfile::tablesNearBlackOutsideSrgb_data()
{
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<QList<ColorRef>>("colours");
    const QByteArray wide = displayP3WideTable();
    QList<ColorRef> dark, darkSaturated, bright;
    for (std::uint32_t r = 0; r < 48; ++r)
        for (std::uint32_t g = 0; g < 48; ++g)
            for (std::uint32_t b = 0; b < 48; ++b)
                dark.append(MakeColorRef(r, g, b));
    // One channel far above the others: Display P3 colours that sRGB has
    // not, dark and bright.
    for (std::uint32_t high = 1; high < 256; high += high < 64 ? 1 : 5)
        for (std::uint32_t low = 0; low * 4 < high; low += 1 + low / 4)
            for (int c = 0; c < 3; ++c) {
                std::uint32_t channels[3] = {low, low, low};
                channels[c] = high;
                (high < 64 ? darkSaturated : bright).append(MakeColorRef(channels[0], channels[1], channels[2]));
            }
    QTest::newRow("dark") << wide << dark;
    QTest::newRow("dark and saturated") << wide << darkSaturated;
    QTest::newRow("bright and saturated") << wide << bright;
}

// A profile made of tables whose colours lie outside sRGB converts within a
// level of LittleCMS's floating-point conversion (at the profile's own
// intent), near black too, where sRGB's curve is steepest.
void tst_ColourProfile::tablesNearBlackOutsideSrgb()
{
    QFETCH(QByteArray, icc);
    QFETCH(QList<ColorRef>, colours);
    const std::vector<ColorRef> in(colours.begin(), colours.end());
    // The colours are outside sRGB: LittleCMS takes many of them below 0
    // or above 1 in some channel.
    cmsHPROFILE source = open(icc);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM unclipped = cmsCreateTransform(source, TYPE_RGB_FLT, srgb, TYPE_RGB_FLT, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    QVERIFY(unclipped);
    std::size_t outside = 0;
    for (const ColorRef c : in) {
        const float device[3] = {float(RedOf(c)) / 255, float(GreenOf(c)) / 255, float(BlueOf(c)) / 255};
        float out[3];
        cmsDoTransform(unclipped, device, out, 1);
        outside += std::any_of(out, out + 3, [](float v) { return v < -0.5f / 255 || v > 1 + 0.5f / 255; });
    }
    cmsDeleteTransform(unclipped);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    QVERIFY2(outside * 10 > in.size(), QByteArray::number(qulonglong(outside)));

    const SrgbConversion conversion(ColourDescription{icc, std::nullopt});
    QVERIFY(!conversion.identity());
    std::vector<ColorRef> converted(in.size());
    conversion.convert(in.data(), converted.data(), in.size());
    const std::vector<ColorRef> expected = reference(icc, in, INTENT_PERCEPTUAL);
    const Distance d = distance(converted, expected);
    if (d.largest > 1)
        QFAIL(QByteArray(colourText(in[d.at]) + " converts to " + colourText(converted[d.at])
                         + ", LittleCMS gives " + colourText(expected[d.at]))
                  .constData());
}

void tst_ColourProfile::srgbStaysBitForBit_data()
{
    QTest::addColumn<QByteArray>("icc");
    QTest::newRow("LittleCMS v4") << lcmsSrgb(4.3);
    QTest::newRow("LittleCMS v2") << lcmsSrgb(2.1);
    QTest::newRow("Qt") << QColorSpace(QColorSpace::SRgb).iccProfile();
    // Outside files, with the forms cameras and others write: "sRGB
    // IEC61966-2-1 black scaled", sRGB2014, "sRGB IEC61966-2.1".
    for (const char *path : {"q/rgb24prof.bmp", "jpeg/monkey12.jpg",
                             "jpeg-bugs/mozilla_891693_CVE-2013-6629_CVE-2013-6630/kitty2.jpg"})
        QTest::newRow(path) << corpusProfile(QString::fromLatin1(path));
}

// A file whose profile is sRGB loads exactly as the same file without one.
void tst_ColourProfile::srgbStaysBitForBit()
{
    QFETCH(QByteArray, icc);
    if (icc.isEmpty())
        QSKIP("the outside picture corpus is not there");
    QVERIFY(SrgbConversion(ColourDescription{icc, std::nullopt}).identity());
    const QImage image = sampleImage();
    const QByteArray jpeg = written(image, "jpeg", 90);
    const QByteArray png = written(image, "png");
    QVERIFY(readBytes(withJpegProfile(jpeg, icc)) == readBytes(jpeg));
    QVERIFY(readBytes(withPngProfile(png, icc)) == readBytes(png));
}

void tst_ColourProfile::cmykJpegs_data()
{
    QTest::addColumn<bool>("adobe");
    QTest::addColumn<bool>("ycck");
    QTest::addColumn<QByteArray>("icc");
    const QByteArray press = pressCmyk();
    QTest::newRow("Adobe, inverted, no profile") << true << false << QByteArray();
    QTest::newRow("Adobe YCCK, inverted, no profile") << true << true << QByteArray();
    QTest::newRow("plain inks, no profile") << false << false << QByteArray();
    QTest::newRow("Adobe, inverted, CMYK profile") << true << false << press;
    QTest::newRow("Adobe YCCK, inverted, CMYK profile") << true << true << press;
    QTest::newRow("plain inks, CMYK profile") << false << false << press;
    QTest::newRow("Adobe, RGB profile: not for CMYK") << true << false << displayP3();
}

// Blocks of flat inks, which JPEG at full quality keeps to a level: each
// as the profile gives it (LittleCMS, floating point), or by the plain
// formula, whichever way the file stores its inks.
void tst_ColourProfile::cmykJpegs()
{
    QFETCH(bool, adobe);
    QFETCH(bool, ycck);
    QFETCH(QByteArray, icc);

    const std::array<std::array<int, 4>, 6> inks{{{0, 0, 0, 0},
                                                   {255, 0, 0, 0},
                                                   {0, 200, 255, 0},
                                                   {30, 60, 90, 120},
                                                   {0, 0, 0, 255},
                                                   {128, 20, 200, 40}}};
    const int width = 8 * int(inks.size()), height = 8;
    std::vector<JSAMPLE> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                const int ink = inks[std::size_t(x / 8)][std::size_t(c)];
                samples.push_back(JSAMPLE(adobe ? 255 - ink : ink));
            }
    const Picture opened = readBytes(libjpegFile(width, height, samples, JCS_CMYK, ycck ? JCS_YCCK : JCS_CMYK, adobe, icc));
    QCOMPARE(opened.width(), width);

    cmsHPROFILE profile = icc.isEmpty() ? nullptr : open(icc);
    const bool byProfile = profile && cmsGetColorSpace(profile) == cmsSigCmykData;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = byProfile ? cmsCreateTransform(profile, TYPE_CMYK_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                                     cmsFLAGS_NOOPTIMIZE)
                                : nullptr;
    for (std::size_t i = 0; i < inks.size(); ++i) {
        const auto &ink = inks[i];
        ColorRef expected;
        if (byProfile) {
            const double in[4] = {ink[0] / 2.55, ink[1] / 2.55, ink[2] / 2.55, ink[3] / 2.55}; // percent
            double out[3];
            cmsDoTransform(t, in, out, 1);
            const auto level = [](double v) { return std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            expected = MakeColorRef(level(out[0]), level(out[1]), level(out[2]));
        } else {
            const auto left = [&](int c) { return std::uint32_t(std::lround((255 - c) * (255 - ink[3]) / 255.0)); };
            expected = MakeColorRef(left(ink[0]), left(ink[1]), left(ink[2]));
        }
        const ColorRef got = opened.pixel(int(i) * 8 + 4, 4);
        if (channelDistance(got, expected) > 2)
            QFAIL(QByteArray("inks " + QByteArray::number(ink[0]) + " " + QByteArray::number(ink[1]) + " "
                             + QByteArray::number(ink[2]) + " " + QByteArray::number(ink[3]) + " open as "
                             + colourText(got) + ", expected " + colourText(expected))
                      .constData());
    }
    if (t)
        cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    if (profile)
        cmsCloseProfile(profile);
}

struct CmykTiffLayout {
    int bits = 8;
    int samples = 4; // a fifth: alpha, left out
    bool planar = false;
    bool big = false;
    bool bigEndian = false;
    int tile = 0; // square tiles of this side, else one strip
};
Q_DECLARE_METATYPE(CmykTiffLayout)

void tst_ColourProfile::cmykTiffs_data()
{
    QTest::addColumn<CmykTiffLayout>("layout");
    QTest::addColumn<QByteArray>("icc");
    const QByteArray press = pressCmyk();
    QTest::newRow("8-bit, CMYK profile") << CmykTiffLayout{} << press;
    QTest::newRow("8-bit, no profile") << CmykTiffLayout{} << QByteArray();
    QTest::newRow("8-bit, RGB profile: not for CMYK") << CmykTiffLayout{} << displayP3();
    QTest::newRow("16-bit, CMYK profile") << CmykTiffLayout{16} << press;
    QTest::newRow("16-bit, no profile") << CmykTiffLayout{16} << QByteArray();
    QTest::newRow("8-bit planar, CMYK profile") << CmykTiffLayout{8, 4, true} << press;
    QTest::newRow("16-bit planar, CMYK profile") << CmykTiffLayout{16, 4, true} << press;
    QTest::newRow("8-bit with alpha, CMYK profile") << CmykTiffLayout{8, 5} << press;
    QTest::newRow("8-bit big-endian BigTIFF, CMYK profile") << CmykTiffLayout{8, 4, false, true, true} << press;
    QTest::newRow("16-bit big-endian, CMYK profile") << CmykTiffLayout{16, 4, false, false, true} << press;
    QTest::newRow("8-bit in 16 x 16 tiles, CMYK profile") << CmykTiffLayout{8, 4, false, false, false, 16} << press;
    QTest::newRow("16-bit planar in 16 x 16 tiles, CMYK profile")
        << CmykTiffLayout{16, 4, true, false, false, 16} << press;
    QTest::newRow("8-bit with alpha in one 256 x 256 tile, CMYK profile")
        << CmykTiffLayout{8, 5, false, false, false, 256} << press;
    QTest::newRow("16-bit in one 256 x 256 tile, no profile") << CmykTiffLayout{16, 4, false, false, false, 256}
                                                             << QByteArray();
}

// Blocks of flat inks in a CMYK TIFF, stored as amounts of ink: each as the
// profile gives it (LittleCMS, floating point), or by the plain formula.
// 16-bit inks lie a little above the 8-bit level they round to.
void tst_ColourProfile::cmykTiffs()
{
    QFETCH(CmykTiffLayout, layout);
    QFETCH(QByteArray, icc);

    const std::array<std::array<int, 4>, 6> inks{{{0, 0, 0, 0},
                                                   {255, 0, 0, 0},
                                                   {0, 200, 255, 0},
                                                   {30, 60, 90, 120},
                                                   {0, 0, 0, 255},
                                                   {128, 20, 200, 40}}};
    TiffSource source;
    source.width = 4 * int(inks.size());
    source.height = 3;
    source.samplesPerPixel = layout.samples;
    source.bitsPerSample = layout.bits;
    source.photometric = PHOTOMETRIC_SEPARATED;
    source.planar = layout.planar;
    source.big = layout.big;
    source.bigEndian = layout.bigEndian;
    source.tile = layout.tile;
    source.icc = icc;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            for (int c = 0; c < layout.samples; ++c) {
                const int ink = c < 4 ? inks[std::size_t(x / 4)][std::size_t(c)] : 100;
                if (layout.bits == 8) {
                    source.samples += char(ink);
                } else {
                    const quint16 wide = quint16(ink * 257 + (ink < 255 ? 100 : 0));
                    source.samples += QByteArray(reinterpret_cast<const char *>(&wide), 2);
                }
            }
    const Picture opened = readBytes(tiffOf(source));
    QCOMPARE(opened.width(), source.width);

    cmsHPROFILE profile = icc.isEmpty() ? nullptr : open(icc);
    const bool byProfile = profile && cmsGetColorSpace(profile) == cmsSigCmykData;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = byProfile ? cmsCreateTransform(profile, TYPE_CMYK_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                                     cmsFLAGS_NOOPTIMIZE)
                                : nullptr;
    for (std::size_t i = 0; i < inks.size(); ++i) {
        const auto &ink = inks[i];
        ColorRef expected;
        if (byProfile) {
            const double in[4] = {ink[0] / 2.55, ink[1] / 2.55, ink[2] / 2.55, ink[3] / 2.55}; // percent
            double out[3];
            cmsDoTransform(t, in, out, 1);
            const auto level = [](double v) { return std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            expected = MakeColorRef(level(out[0]), level(out[1]), level(out[2]));
        } else {
            const auto left = [&](int c) { return std::uint32_t(std::lround((255 - c) * (255 - ink[3]) / 255.0)); };
            expected = MakeColorRef(left(ink[0]), left(ink[1]), left(ink[2]));
        }
        for (int y = 0; y < source.height; ++y) {
            const ColorRef got = opened.pixel(int(i) * 4 + 1, y);
            if (channelDistance(got, expected) > (byProfile ? 2 : 0))
                QFAIL(QByteArray("inks " + QByteArray::number(ink[0]) + " " + QByteArray::number(ink[1]) + " "
                                 + QByteArray::number(ink[2]) + " " + QByteArray::number(ink[3]) + " open as "
                                 + colourText(got) + ", expected " + colourText(expected))
                          .constData());
        }
    }
    if (t)
        cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    if (profile)
        cmsCloseProfile(profile);
}

void tst_ColourProfile::rgbTiffProfiles_data()
{
    QTest::addColumn<bool>("big");
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("classic TIFF") << false << false;
    QTest::newRow("BigTIFF") << true << false;
    QTest::newRow("big-endian BigTIFF") << true << true;
}

// An RGB TIFF's profile, in a classic TIFF or a BigTIFF of either byte
// order, converts its colours as LittleCMS does.
void tst_ColourProfile::rgbTiffProfiles()
{
    QFETCH(bool, big);
    QFETCH(bool, bigEndian);
    const Picture sample = pictureOfImage(sampleImage());
    TiffSource source;
    source.width = sample.width();
    source.height = sample.height();
    source.big = big;
    source.bigEndian = bigEndian;
    for (const ColorRef pixel : pixelVector(sample))
        source.samples.append(char(RedOf(pixel))).append(char(GreenOf(pixel))).append(char(BlueOf(pixel)));
    const Picture stored = readBytes(tiffOf(source));
    QVERIFY(stored == sample);
    source.icc = displayP3();
    const Picture opened = readBytes(tiffOf(source));
    const std::vector<ColorRef> expected = reference(source.icc, pixelVector(stored));
    QVERIFY(distance(pixelVector(opened), expected).largest <= 1);
    QVERIFY(distance(pixelVector(opened), pixelVector(stored)).largest > 4);
}

// ---- colour data that does not fit the picture, or makes no sense ----------

void tst_ColourProfile::profileFitsThePicture_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("tagged");
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<bool>("used");

    const QImage colour = sampleImage();
    const QImage grey = sampleImage(QImage::Format_Grayscale8);
    // A printer's grey: dot gain as a gamma, far from sRGB's curve.
    const QByteArray dotGain = greyGamma(1.6);
    // Its white and its curve move greys too.
    const QByteArray rgb = proPhoto();
    const QByteArray press = pressCmyk();
    const auto row = [](const char *name, const QByteArray &plain, const QByteArray &icc, bool used, bool png) {
        QTest::newRow(name) << plain << (png ? withPngProfile(plain, icc) : withJpegProfile(plain, icc)) << icc
                            << used;
    };
    for (const bool png : {false, true}) {
        const char *format = png ? "png" : "jpeg";
        const QByteArray colourFile = written(colour, format, 100);
        const QByteArray greyFile = written(grey, format, 100);
        const QByteArray name = QByteArray(" ") + format;
        row(QByteArray("grey profile, colour picture" + name).constData(), colourFile, dotGain, false, png);
        row(QByteArray("RGB profile, grey picture" + name).constData(), greyFile, rgb, false, png);
        row(QByteArray("CMYK profile, colour picture" + name).constData(), colourFile, press, false, png);
        row(QByteArray("CMYK profile, grey picture" + name).constData(), greyFile, press, false, png);
        row(QByteArray("grey profile, grey picture" + name).constData(), greyFile, dotGain, true, png);
        row(QByteArray("RGB profile, colour picture" + name).constData(), colourFile, rgb, true, png);
    }
}

// A profile is used only when its colour space is the picture's: RGB for a
// colour picture, grey for a grey one. Else the picture opens as stored.
void tst_ColourProfile::profileFitsThePicture()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, tagged);
    QFETCH(QByteArray, icc);
    QFETCH(bool, used);

    const Picture stored = readBytes(plain);
    const Picture opened = readBytes(tagged);
    if (!used) {
        QVERIFY(opened == stored);
        return;
    }
    const std::vector<ColorRef> expected = reference(icc, pixelVector(stored));
    QVERIFY(distance(pixelVector(opened), expected).largest <= 1);
    QVERIFY(distance(pixelVector(opened), pixelVector(stored)).largest > 4);
}

// The conversion kept for the next picture is kept for a picture of the
// same kind only: a grey profile used for a grey JPEG is not used for the
// colour JPEG opened next with the same profile, nor the other way round.
void tst_ColourProfile::greyKernelKeptForGreyPicturesOnly()
{
    const QByteArray dotGain = greyGamma(1.6);
    const QByteArray grey = written(sampleImage(QImage::Format_Grayscale8), "jpeg", 100);
    const QByteArray colour = written(sampleImage(), "jpeg", 100);
    for (int round = 0; round < 2; ++round) {
        QVERIFY(!(readBytes(withJpegProfile(grey, dotGain)) == readBytes(grey)));
        QVERIFY(readBytes(withJpegProfile(colour, dotGain)) == readBytes(colour));
    }
}

namespace {

// Display P3 with its colorants (XYZ of red, green and blue) or its tone
// curve replaced.
QByteArray p3With(std::optional<std::array<cmsCIEXYZ, 3>> colorants, cmsToneCurve *curve = nullptr)
{
    cmsToneCurve *srgb = srgbCurve();
    cmsToneCurve *curves[3] = {curve ? curve : srgb, curve ? curve : srgb, curve ? curve : srgb};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&kD65, &primaries, curves);
    if (colorants) {
        cmsWriteTag(profile, cmsSigRedColorantTag, &(*colorants)[0]);
        cmsWriteTag(profile, cmsSigGreenColorantTag, &(*colorants)[1]);
        cmsWriteTag(profile, cmsSigBlueColorantTag, &(*colorants)[2]);
    }
    const QByteArray icc = saved(profile);
    cmsFreeToneCurve(srgb);
    if (curve)
        cmsFreeToneCurve(curve);
    return icc;
}

// Display P3's colorants, as LittleCMS adapts them to the profile
// connection space.
std::array<cmsCIEXYZ, 3> p3Colorants()
{
    cmsHPROFILE p3 = open(displayP3());
    std::array<cmsCIEXYZ, 3> xyz{};
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (std::size_t c = 0; c < 3; ++c)
        xyz[c] = *static_cast<const cmsCIEXYZ *>(cmsReadTag(p3, tags[c]));
    cmsCloseProfile(p3);
    return xyz;
}

cmsCIEXYZ scaled(cmsCIEXYZ xyz, double by)
{
    return {xyz.X * by, xyz.Y * by, xyz.Z * by};
}

// A curve of 256 entries that f gives, 0 to 65535 full.
cmsToneCurve *tabulated(const std::function<double(double)> &f)
{
    std::array<cmsUInt16Number, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = cmsUInt16Number(std::lround(std::clamp(f(double(i) / 255), 0.0, 1.0) * 65535));
    return cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
}

} // namespace

void tst_ColourProfile::nonsenseMatrixShapersIgnored_data()
{
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<bool>("used");

    const auto [r, g, b] = p3Colorants();
    const cmsCIEXYZ none{0, 0, 0};
    QTest::newRow("red and green the same colorant") << p3With(std::array{r, r, b}) << false;
    QTest::newRow("no colorants") << p3With(std::array{none, none, none}) << false;
    QTest::newRow("no blue colorant") << p3With(std::array{r, g, none}) << false;
    QTest::newRow("blue the sum of red and green")
        << p3With(std::array{r, g, cmsCIEXYZ{r.X + g.X, r.Y + g.Y, r.Z + g.Z}}) << false;
    // White lands on white, but green mixes red and blue: colours collapse.
    const cmsCIEXYZ white{r.X + g.X + b.X, r.Y + g.Y + b.Y, r.Z + g.Z + b.Z};
    const cmsCIEXYZ rest{white.X / 1.5 - r.X, white.Y / 1.5 - r.Y, white.Z / 1.5 - r.Z};
    QTest::newRow("green between red and blue, white on white")
        << p3With(std::array{r, scaled(white, 1 / 3.0), rest}) << false;
    QTest::newRow("white half as bright") << p3With(std::array{scaled(r, 0.5), scaled(g, 0.5), scaled(b, 0.5)})
                                          << false;
    QTest::newRow("white tinted red") << p3With(std::array{scaled(r, 1.3), g, b}) << false;
    QTest::newRow("white 10% too bright") << p3With(std::array{scaled(r, 1.1), scaled(g, 1.1), scaled(b, 1.1)})
                                          << false;
    QTest::newRow("curves that dip midway")
        << p3With(std::nullopt, tabulated([](double v) { return v < 0.5 ? v : v > 0.6 ? v : 1.1 - v; })) << false;
    QTest::newRow("curves that fall") << p3With(std::nullopt, tabulated([](double v) { return 1 - v; })) << false;
    QTest::newRow("curves that end at half") << p3With(std::nullopt, tabulated([](double v) { return v / 2; }))
                                             << false;
    // Profiles that make sense, odd as they are.
    QTest::newRow("Display P3") << displayP3() << true;
    QTest::newRow("channels turned round: red shows as green") << p3With(std::array{g, b, r}) << true;
    QTest::newRow("white 3% too bright") << p3With(std::array{scaled(r, 1.03), scaled(g, 1.03), scaled(b, 1.03)})
                                         << true;
    QTest::newRow("curves flat at both ends")
        << p3With(std::nullopt, tabulated([](double v) { return std::clamp((v - 0.1) / 0.8, 0.0, 1.0); })) << true;
}

// A matrix shaper whose colorants cannot be inverted, whose white does not
// land near white, or whose curves fall, is damaged: the picture opens as
// stored. Odd profiles that make sense are used, as LittleCMS converts them.
void tst_ColourProfile::nonsenseMatrixShapersIgnored()
{
    QFETCH(QByteArray, icc);
    QFETCH(bool, used);
    const QByteArray png = written(sampleImage(), "png");
    const Picture stored = readBytes(png);
    const Picture opened = readBytes(withPngProfile(png, icc));
    if (!used) {
        QVERIFY(opened == stored);
        return;
    }
    const std::vector<ColorRef> expected = reference(icc, pixelVector(stored));
    const Distance d = distance(pixelVector(opened), expected);
    if (d.largest > 1)
        QFAIL(QByteArray("stored " + colourText(pixelVector(stored)[d.at]) + " opens as "
                         + colourText(pixelVector(opened)[d.at]) + ", LittleCMS gives " + colourText(expected[d.at]))
                  .constData());
    QVERIFY(distance(pixelVector(opened), pixelVector(stored)).largest > 4);
}

namespace {

// A profile made of tables whose colours reach LittleCMS's limits: its
// table gives XYZ 0.5 in the first device channel's first node, and in its
// fourth channel's second node, and a curve after the table raises that to
// some 10^35 (CIE 122 parametric, (16170 x)^9); every other node is black.
// Converted in floating point, such colours come out as the largest values
// LittleCMS gives, of either sign, side by side in the grid.
QByteArray enormousProfile(cmsColorSpaceSignature space, int inputs)
{
    constexpr int kPoints = 17;
    cmsStage *table = cmsStageAllocCLut16bit(nullptr, kPoints, cmsUInt32Number(inputs), 3, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo) -> cmsInt32Number {
            const int channels = *static_cast<const int *>(cargo);
            const int last = (in[channels - 1] * (kPoints - 1) + 32767) / 65535; // node of the last channel
            out[0] = last == 0 ? 0x8000 : 0;
            out[1] = last == 1 ? 0x8000 : 0;
            out[2] = 0;
            return TRUE;
        },
        &inputs, 0);
    const cmsFloat64Number params[3] = {9, 16170, 0};
    cmsToneCurve *huge = cmsBuildParametricToneCurve(nullptr, 2, params);
    cmsToneCurve *hugeCurves[3] = {huge, huge, huge};
    cmsPipeline *pipeline = cmsPipelineAlloc(nullptr, cmsUInt32Number(inputs), 3);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(inputs), nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, hugeCurves));
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, space == cmsSigCmykData ? cmsSigOutputClass : cmsSigDisplayClass);
    cmsSetColorSpace(profile, space);
    cmsSetPCS(profile, cmsSigXYZData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    cmsFreeToneCurve(huge);
    return saved(profile);
}

} // namespace

void tst_ColourProfile::enormousGridValues_data()
{
    QTest::addColumn<bool>("cmyk");
    QTest::newRow("CMYK JPEG") << true;
    QTest::newRow("RGB PNG") << false;
}

// Every colour of a picture whose profile gives enormous values opens
// without a fault (the sanitizer build checks that no value out of range
// reaches an index), and the colours on the grid's nodes are LittleCMS's,
// clipped.
void tst_ColourProfile::enormousGridValues()
{
    QFETCH(bool, cmyk);
    const QByteArray icc = enormousProfile(cmyk ? cmsSigCmykData : cmsSigRgbData, cmyk ? 4 : 3);
    // Levels across the first channels, and the last one's in steps of 1
    // level across its first two cells, where the enormous values lie.
    std::vector<std::array<int, 4>> colours;
    for (int last = 0; last <= 33; ++last)
        for (int v : {0, 7, 16, 128, 255})
            colours.push_back({v, 255 - v, v, last == 33 ? 255 : last});
    const int width = int(colours.size()), height = 8;
    Picture opened;
    if (cmyk) {
        std::vector<JSAMPLE> samples;
        for (int y = 0; y < height; ++y)
            for (const auto &c : colours)
                samples.insert(samples.end(), {JSAMPLE(c[0]), JSAMPLE(c[1]), JSAMPLE(c[2]), JSAMPLE(c[3])});
        opened = readBytes(libjpegFile(width, height, samples, JCS_CMYK, JCS_CMYK, false, icc));
    } else {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(colours[std::size_t(x)][0], colours[std::size_t(x)][1],
                                          colours[std::size_t(x)][3]));
        opened = readBytes(withPngProfile(written(image, "png"), icc));
    }
    QCOMPARE(opened.width(), width);

    cmsHPROFILE profile = open(icc);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(profile, cmyk ? TYPE_CMYK_DBL : TYPE_RGB_DBL, srgb, TYPE_RGB_DBL,
                                         INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    QVERIFY(t);
    int nodes = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto &c = colours[i];
        // Levels 0 and 255 lie on nodes of the grid.
        const bool onNode = (c[0] == 0 || c[0] == 255) && (c[1] == 0 || c[1] == 255) && (c[2] == 0 || c[2] == 255)
            && (c[3] == 0 || c[3] == 255);
        if (!onNode)
            continue;
        ++nodes;
        const double scale = cmyk ? 100.0 / 255 : 1.0 / 255;
        const double in[4] = {c[0] * scale, c[1] * scale, (cmyk ? c[2] : c[3]) * scale, c[3] * scale};
        double out[3];
        cmsDoTransform(t, in, out, 1);
        const auto level = [](double v) { return std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        const ColorRef expected = MakeColorRef(level(out[0]), level(out[1]), level(out[2]));
        const ColorRef got = opened.pixel(int(i), 3);
        QVERIFY2(channelDistance(got, expected) <= 1,
                 QByteArray(colourText(got) + " where LittleCMS gives " + colourText(expected)).constData());
    }
    QCOMPARE(nodes, 4);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(profile);
}

void tst_ColourProfile::damagedProfilesAreIgnored_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("tagged");

    const QByteArray p3 = displayP3();
    const auto put32 = [](QByteArray icc, qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            icc[at + i] = char(v >> (24 - 8 * i) & 0xFF);
        return icc;
    };
    const quint32 tags = quint32(uchar(p3[128])) << 24 | uchar(p3[129]) << 16 | uchar(p3[130]) << 8 | uchar(p3[131]);
    QByteArray everyTagAway = p3;
    for (quint32 i = 0; i < tags; ++i)
        everyTagAway = put32(everyTagAway, 132 + 12 * i + 4, 0x7FFFFFF0); // offset far past the end
    QByteArray everyTagHuge = p3;
    for (quint32 i = 0; i < tags; ++i)
        everyTagHuge = put32(everyTagHuge, 132 + 12 * i + 8, 0xFFFFFFF0);
    const struct {
        const char *name;
        QByteArray icc;
    } profiles[] = {
        {"cut to its header", p3.left(100)},
        {"cut in half", p3.left(p3.size() / 2)},
        {"declared 4 GB", put32(p3, 0, 0xFFFFFFFF)},
        {"a million tags", put32(p3, 128, 1000000)},
        {"tag offsets past the end", everyTagAway},
        {"tag sizes of 4 GB", everyTagHuge},
        {"not a profile", QByteArray(600, 'x')},
        {"a CMYK profile for RGB", pressCmyk()},
    };
    const QImage image = sampleImage();
    const QByteArray jpeg = written(image, "jpeg", 90);
    const QByteArray png = written(image, "png");
    for (const auto &p : profiles) {
        QTest::addRow("%s, jpeg", p.name) << jpeg << withJpegProfile(jpeg, p.icc);
        QTest::addRow("%s, png", p.name) << png << withPngProfile(png, p.icc);
    }
    // The containers' own faults around a sound profile.
    const qsizetype third = p3.size() / 3 + 1;
    QTest::newRow("jpeg, a chunk missing") << jpeg << withJpegProfile(jpeg, p3, third, {1, 3});
    QTest::newRow("jpeg, a chunk twice") << jpeg << withJpegProfile(jpeg, p3, third, {1, 2, 2, 3});
    QTest::newRow("jpeg, chunk 0") << jpeg << withJpegProfile(jpeg, p3, third, {0, 1, 2, 3});
    QByteArray badChecksum = withPngProfile(png, p3);
    badChecksum[badChecksum.indexOf("iCCP") + 20] ^= 1;
    QTest::newRow("png, checksum wrong") << png << badChecksum;
    QTest::newRow("png, not deflated") << png << withPngProfile(png, p3, QByteArray(300, 'z'));
    QTest::newRow("png, deflated cut short") << png << withPngProfile(png, p3, qCompress(p3).mid(4, 200));
    QTest::newRow("png, inflates to 64 MB")
        << png << withPngProfile(png, {}, qCompress(put32(QByteArray(64 << 20, '\0'), 0, 64u << 20), 9).mid(4));
    QTest::newRow("png, inflates to 8 MB of nothing")
        << png << withPngProfile(png, {}, qCompress(put32(QByteArray(kMaxProfileBytes, '\0'), 0, quint32(kMaxProfileBytes)), 9).mid(4));
}

// A damaged profile, or one of a kind that cannot describe the picture,
// leaves the picture as if the file had none.
void tst_ColourProfile::damagedProfilesAreIgnored()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, tagged);
    QVERIFY(readBytes(tagged) == readBytes(plain));
}

// The opened colours are what the effects, Undo and the saves act on: a
// saved BMP reads back as the converted picture.
void tst_ColourProfile::savedBmpKeepsConvertedColours()
{
    const QByteArray jpeg = written(sampleImage(), "jpeg", 90);
    const Picture converted = readBytes(withJpegProfile(jpeg, displayP3()));
    QVERIFY(!(converted == readBytes(jpeg)));
    QVERIFY(readBytes(bmpOf(converted)) == converted);
}

QTEST_GUILESS_MAIN(tst_ColourProfile)
#include "tst_colourprofile.moc"
