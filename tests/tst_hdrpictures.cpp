// HDR pictures, PQ and HLG, through the loader, against a reference written
// here in double precision from the standards' own numbers: the ST 2084
// EOTF, BT.2100's HLG inverse OETF and reference OOTF (1000 cd/m2, system
// gamma 1.2), BT.2408's reference white of 203 cd/m2, the maxRGB curve
// (1 + m / p^2) / (1 + m) on BT.2020 linear light, and every matrix from the
// chromaticities of BT.2020, Display P3, BT.709 and D65. The fixtures are
// 10- and 12-bit HEIFs made with libheif's encoder, with patches at known
// luminances, PQ AVIFs from libavif's test suite (data/public, SOURCES),
// and 16-bit PNGs with a cICP chunk.

#include "fixtures.h"
#include "heiffixtures.h"
#include "colour/hdravx512.h"
#include "files/hdrraster.h"
#include "files/picturefileerror.h"
#include "files/pictureloader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <zlib.h>

Q_DECLARE_METATYPE(HeifSource)

namespace reference {

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

// ST 2084: signal to cd/m2, and back.
constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 32, c1 = 3424.0 / 4096, c2 = 2413.0 / 128, c3 = 2392.0 / 128;

double pqLight(double e)
{
    const double p = std::pow(e, 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

double pqSignal(double light)
{
    const double y = std::pow(light / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// BT.2100 HLG: the OETF (scene light E to signal) and its inverse.
constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;

double hlgSignal(double e)
{
    return e <= 1.0 / 12 ? std::sqrt(3 * e) : a * std::log(12 * e - b) + c;
}

double hlgScene(double s)
{
    return s <= 0.5 ? s * s / 3 : (std::exp((s - c) / a) + b) / 12;
}

Matrix inverse(const Matrix &m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
        - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
        }
    return r;
}

Matrix times(const Matrix &x, const Matrix &y)
{
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += x[i][k] * y[k][j];
    return r;
}

Vector times(const Matrix &m, const Vector &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// RGB to XYZ of red, green and blue chromaticities on D65.
Matrix toXyz(double rx, double ry, double gx, double gy, double bx, double by)
{
    const auto xyz = [](double x, double y) { return Vector{x / y, 1, (1 - x - y) / y}; };
    const Vector r = xyz(rx, ry), g = xyz(gx, gy), bl = xyz(bx, by), white = xyz(0.3127, 0.3290);
    const Matrix columns{{{r[0], g[0], bl[0]}, {r[1], g[1], bl[1]}, {r[2], g[2], bl[2]}}};
    const Vector s = times(inverse(columns), white);
    Matrix m = columns;
    for (auto &row : m)
        for (int k = 0; k < 3; ++k)
            row[k] *= s[k];
    return m;
}

const Matrix bt2020 = toXyz(0.708, 0.292, 0.170, 0.797, 0.131, 0.046);
const Matrix displayP3 = toXyz(0.680, 0.320, 0.265, 0.690, 0.150, 0.060);
const Matrix bt709 = toXyz(0.64, 0.33, 0.30, 0.60, 0.15, 0.06);

// The sRGB level of linear light v, clipped, rounded half to even (the
// default rounding).
int srgb(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return int(std::nearbyint(255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055)));
}

// How a file's values are taken: its nclx primaries (9, 12 or 1) and
// transfer (16 or 18), its depth, and its content's peak in cd/m2.
struct Hdr {
    int primaries = 9;
    int transfer = 16;
    int bits = 10;
    double peak = 1000;
};

// The sRGB level of one pixel's values.
std::array<int, 3> level(const Hdr &hdr, const std::array<int, 3> &values)
{
    const double max = (1 << hdr.bits) - 1;
    Vector rgb{};
    for (int i = 0; i < 3; ++i) {
        const double e = std::min(values[i], int(max)) / max;
        rgb[i] = hdr.transfer == 16 ? pqLight(e) / 203 : hlgScene(e);
    }
    double peak = hdr.peak;
    if (hdr.transfer == 18) {
        const double ys = 0.2627 * rgb[0] + 0.6780 * rgb[1] + 0.0593 * rgb[2];
        for (double &v : rgb)
            v = 1000 * std::pow(ys, 0.2) * v / 203;
        peak = 1000;
    }
    const Matrix &own = hdr.primaries == 12 ? displayP3 : hdr.primaries == 1 ? bt709 : bt2020;
    rgb = times(times(inverse(bt2020), own), rgb);
    const double p = peak / 203;
    if (p > 1) {
        const double m = std::max({rgb[0], rgb[1], rgb[2], 0.0});
        for (double &v : rgb)
            v *= (1 + m / (p * p)) / (1 + m);
    }
    rgb = times(times(inverse(bt709), bt2020), rgb);
    return {srgb(rgb[0]), srgb(rgb[1]), srgb(rgb[2])};
}

} // namespace reference

namespace {

using reference::Hdr;

// A picture's values, red, green and blue of each pixel, row after row.
struct Values {
    int width = 0;
    int height = 0;
    QList<int> rgb;
};

// A file's values: a PNG's as stored, a HEIF's as libheif's own decode
// gives them in 16-bit channels.
Values valuesOf(const QByteArray &file)
{
    if (file.startsWith("\x89PNG")) {
        const QImage image = QImage::fromData(file).convertToFormat(QImage::Format_RGBX64);
        Values v{image.width(), image.height(), {}};
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const quint16 *>(image.constScanLine(y));
            for (int i = 0; i < image.width() * 4; ++i)
                if (i % 4 != 3)
                    v.rgb.append(row[i]);
        }
        return v;
    }
    const LibheifDecode decoded = libheifDecode(file, heif_chroma_interleaved_RRGGBB_LE);
    Values v{decoded.width, decoded.height, {}};
    for (qsizetype i = 0; i + 1 < decoded.bytes.size(); i += 2)
        v.rgb.append(uchar(decoded.bytes[i]) | uchar(decoded.bytes[i + 1]) << 8);
    return v;
}

// How far a picture lies from the reference of its values: the largest
// difference of a channel, and the mean over every channel.
struct Gap {
    int largest = 0;
    double mean = 0;
    QString first; // the first pixel more than a level off
};

Gap gapOf(const Picture &picture, const Values &values, const Hdr &hdr)
{
    Gap gap;
    double sum = 0;
    for (int y = 0; y < values.height; ++y)
        for (int x = 0; x < values.width; ++x) {
            const int *v = values.rgb.constData() + (qsizetype(y) * values.width + x) * 3;
            const std::array<int, 3> want = reference::level(hdr, {v[0], v[1], v[2]});
            const ColorRef got = picture.pixel(x, y);
            const int got3[3] = {int(RedOf(got)), int(GreenOf(got)), int(BlueOf(got))};
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(got3[c] - want[c]);
                sum += d;
                if (d > 1 && gap.first.isEmpty())
                    gap.first = QString("(%1, %2) is %3 %4 %5, the reference %6 %7 %8")
                                    .arg(x).arg(y).arg(got3[0]).arg(got3[1]).arg(got3[2])
                                    .arg(want[0]).arg(want[1]).arg(want[2]);
                gap.largest = std::max(gap.largest, d);
            }
        }
    gap.mean = sum / (3.0 * values.width * values.height);
    return gap;
}

// Grey patches at these luminances in cd/m2 along the top rows, then the
// same tinted (red full, green a quarter, blue a twentieth), then values
// spread over the whole range.
constexpr std::array<double, 8> kPatches{0.1, 1, 100, 203, 1000, 4000, 0, 10000};
constexpr int kPatchWidth = 8;
constexpr int kPatchRows = 8;

// The signal of display light in cd/m2 (for HLG, of a grey of that light
// on the reference 1000 cd/m2 display).
double signalOf(int transfer, double light)
{
    if (transfer == 16)
        return reference::pqSignal(light);
    return reference::hlgSignal(std::pow(std::min(light, 1000.0) / 1000, 1 / 1.2));
}

HeifSource hdrHeic(const Hdr &hdr)
{
    HeifSource s;
    s.bits = hdr.bits;
    s.width = kPatchWidth * int(kPatches.size());
    s.height = 40;
    s.nclx = {hdr.primaries, hdr.transfer};
    const int max = (1 << hdr.bits) - 1;
    const int transfer = hdr.transfer;
    s.value = [max, transfer](int x, int y, int c) {
        if (y < 2 * kPatchRows) {
            const double tint[3] = {1, y < kPatchRows ? 1 : 0.25, y < kPatchRows ? 1 : 0.05};
            return int(std::lround(signalOf(transfer, kPatches[std::size_t(x / kPatchWidth)] * tint[c]) * max));
        }
        return int((std::int64_t(x) * 1237 + std::int64_t(y) * 3571 + c * 911 + x * y * 17) % (max + 1));
    };
    return s;
}

QByteArray bigEndian32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    return QByteArray(b, 4);
}

// A PNG chunk: its length, type, data and checksum.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type) + data;
    return bigEndian32(quint32(data.size())) + body
        + bigEndian32(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
}

// cLLI's data: MaxCLL and MaxFALL in cd/m2.
QByteArray cllData(double maxCll, double maxFall)
{
    return bigEndian32(quint32(maxCll * 10000)) + bigEndian32(quint32(maxFall * 10000));
}

// mDCV's data: BT.2020's primaries and D65 in units of 0.00002, the
// maximum and minimum light in cd/m2.
QByteArray mdcvData(double maximum, double minimum)
{
    QByteArray data;
    for (int v : {35400, 14600, 8500, 39850, 6550, 2300, 15635, 16450})
        data += char(v >> 8) + QByteArray(1, char(v & 0xFF));
    return data + bigEndian32(quint32(maximum * 10000)) + bigEndian32(quint32(minimum * 10000));
}

// A PNG of 16-bit channels holding what hdrHeic holds for hdr, with a cICP
// chunk of primaries and transfer right after its header, before its image
// data, or else just before its end, after the data; by default hdr's own.
// The chunks of light follow the cICP chunk.
QByteArray hdrPng(const Hdr &hdr, std::optional<std::pair<int, int>> cicp = std::pair(0, 0), bool beforeData = true,
                  const QByteArray &light = {})
{
    const HeifSource s = hdrHeic({hdr.primaries, hdr.transfer, 16, hdr.peak});
    QImage image(s.width, s.height, QImage::Format_RGBX64);
    for (int y = 0; y < s.height; ++y) {
        auto *row = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < s.width; ++x) {
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] = quint16(s.value(x, y, c));
            row[x * 4 + 3] = 65535;
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        qFatal("fixture: no PNG");
    if (!cicp)
        return png;
    if (*cicp == std::pair(0, 0))
        cicp = {hdr.primaries, hdr.transfer};
    const QByteArray chunk = pngChunk("cICP", QByteArray() + char(cicp->first) + char(cicp->second) + char(0) + char(1));
    return png.insert(beforeData ? 8 + 25 : png.size() - 12, chunk + light); // after IHDR, or before IEND
}

QByteArray publicFile(const char *name)
{
    QFile file(QStringLiteral(LUMIVEX_PUBLIC_PICTURES_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no public picture %s", name);
    return file.readAll();
}

} // namespace

class tst_HdrPictures : public QObject
{
    Q_OBJECT

private slots:
    void asTheReference_data();
    void asTheReference();
    void diffuseWhiteAndPeak();
    void hostileDescriptions_data();
    void hostileDescriptions();
    void pngCicpBeforeTheData_data();
    void pngCicpBeforeTheData();
    void rowsAtAnyAddress_data();
    void rowsAtAnyAddress();
    void fastestRowsAsPlain_data();
    void fastestRowsAsPlain();
};

void tst_HdrPictures::asTheReference_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("primaries");
    QTest::addColumn<int>("transfer");
    QTest::addColumn<int>("bits");
    QTest::addColumn<double>("peak"); // cd/m2

    const auto heic = [](const char *name, Hdr hdr, int maxCll, uint32_t masteringMax = 0, QByteArray icc = {}) {
        HeifSource s = hdrHeic(hdr);
        s.maxCll = maxCll;
        s.masteringMax = masteringMax;
        s.icc = icc;
        QTest::newRow(name) << encodeHeif(s) << hdr.primaries << hdr.transfer << hdr.bits << hdr.peak;
    };
    if (canEncode(heif_compression_HEVC)) {
        heic("HEIC PQ BT.2020, MaxCLL 1000", {9, 16, 10, 1000}, 1000);
        heic("HEIC PQ BT.2020, MaxCLL 4000", {9, 16, 10, 4000}, 4000);
        heic("HEIC PQ BT.2020, mastering 2000 and no clli", {9, 16, 10, 2000}, 0, 2000 * 10000);
        heic("HEIC PQ BT.2020, MaxCLL 600 before mastering 4000", {9, 16, 10, 600}, 600, 4000 * 10000);
        heic("HEIC PQ Display P3, no light told", {12, 16, 10, 1000}, 0);
        heic("HEIC PQ BT.709, MaxCLL 203: nothing compressed", {1, 16, 10, 203}, 203);
        heic("HEIC PQ 12-bit BT.2020, MaxCLL 10000", {9, 16, 12, 10000}, 10000);
        heic("HEIC PQ beside an ICC profile", {9, 16, 10, 1000}, 0, 0, QByteArray("a stand-in profile").repeated(10));
        heic("HEIC HLG BT.2020", {9, 18, 10, 1000}, 0);
        heic("HEIC HLG Display P3", {12, 18, 10, 1000}, 0);
        heic("HEIC HLG 12-bit BT.2020, its MaxCLL not used", {9, 18, 12, 1000}, 4000);
    }
    QTest::newRow("PNG 16-bit cICP PQ BT.2020") << hdrPng({9, 16, 16, 1000}) << 9 << 16 << 16 << 1000.0;
    QTest::newRow("PNG 16-bit cICP HLG Display P3") << hdrPng({12, 18, 16, 1000}) << 12 << 18 << 16 << 1000.0;
    const auto png = [](const char *name, double peak, const QByteArray &light) {
        QTest::newRow(name) << hdrPng({9, 16, 16, peak}, std::pair(0, 0), true, light) << 9 << 16 << 16 << peak;
    };
    png("PNG PQ, cLLI 4000", 4000, pngChunk("cLLI", cllData(4000, 400)));
    png("PNG PQ, mDCV 2000 and no cLLI", 2000, pngChunk("mDCV", mdcvData(2000, 0.005)));
    png("PNG PQ, cLLi 600 before mDCv 4000 (the drafts' names)", 600,
        pngChunk("cLLi", cllData(600, 100)) + pngChunk("mDCv", mdcvData(4000, 0.005)));
    png("PNG PQ, cLLI of 0 (unknown) and mDCV 2000", 2000,
        pngChunk("cLLI", cllData(0, 0)) + pngChunk("mDCV", mdcvData(2000, 0.005)));
    png("PNG PQ, cLLI over 10000: the default", 1000, pngChunk("cLLI", cllData(20000, 100)));
    png("PNG PQ, cLLI cut to 4 bytes: not read", 1000, pngChunk("cLLI", bigEndian32(4000 * 10000)));
    QByteArray badSum = pngChunk("cLLI", cllData(4000, 400));
    badSum[badSum.size() - 1] = char(badSum[badSum.size() - 1] ^ 1);
    png("PNG PQ, cLLI whose checksum fails: not read", 1000, badSum);
    QTest::newRow("AVIF PQ BT.2020, MaxCLL 470 (libavif)")
        << publicFile("libavif/colors_hdr_rec2020.avif") << 9 << 16 << 10 << 470.0;
    QTest::newRow("AVIF PQ Display P3 base of a gain map to SDR, MaxCLL 470 (libavif)")
        << publicFile("libavif/colors_hdr_p3.avif") << 12 << 16 << 10 << 470.0;
    QTest::newRow("AVIF PQ Display P3, no clli (libavif)")
        << publicFile("libavif/cosmos1650_yuv444_10bpc_p3pq.avif") << 12 << 16 << 10 << 1000.0;
}

// Every pixel within a level of the reference, and on average within half
// of one; a file's picture opens tone-mapped, neither its 8-bit rounding
// nor its values read as sRGB.
void tst_HdrPictures::asTheReference()
{
    QFETCH(QByteArray, file);
    QFETCH(int, primaries);
    QFETCH(int, transfer);
    QFETCH(int, bits);
    QFETCH(double, peak);

    const Values values = valuesOf(file);
    QVERIFY(values.width > 0);
    const Picture picture = readBytes(file);
    QCOMPARE(picture.width(), values.width);
    QCOMPARE(picture.height(), values.height);
    const Gap gap = gapOf(picture, values, {primaries, transfer, bits, peak});
    QVERIFY2(gap.largest <= 1, qPrintable(gap.first));
    QVERIFY2(gap.mean <= 0.5, qPrintable(QString("mean difference %1").arg(gap.mean)));
}

// Diffuse white (203 cd/m2) comes out as the curve's value at m = 1, and
// the content's peak of 1000 cd/m2 as white; 0 stays black.
void tst_HdrPictures::diffuseWhiteAndPeak()
{
    if (!canEncode(heif_compression_HEVC))
        QSKIP("libheif here has no HEVC encoder");
    HeifSource s = hdrHeic({9, 16, 10, 1000});
    s.maxCll = 1000;
    const Picture picture = readBytes(encodeHeif(s));
    const auto grey = [&](double light) {
        const auto at = std::find(kPatches.begin(), kPatches.end(), light) - kPatches.begin();
        return picture.pixel(int(at) * kPatchWidth + kPatchWidth / 2, kPatchRows / 2);
    };
    const double p = 1000.0 / 203;
    const int white = reference::srgb((1 + 1 / (p * p)) / 2);
    QCOMPARE(white, 191);
    QCOMPARE(grey(203), rgb(white, white, white));
    QCOMPARE(grey(1000), rgb(255, 255, 255));
    QCOMPARE(grey(0), rgb(0, 0, 0));
}

// file with the body of its property of type (clli, mdcv) edited.
QByteArray withProperty(const QByteArray &file, const QByteArray &type, const std::function<void(QByteArray &)> &edit)
{
    HeifFile heif(file);
    for (IsoBox &box : heif.box("meta/iprp/ipco").children)
        if (box.type == type)
            edit(box.body);
    return heif.bytes();
}

void tst_HdrPictures::hostileDescriptions_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("primaries"); // as the reference takes them; -1: not tone-mapped
    QTest::addColumn<double>("peak");   // cd/m2; 0: told, not opened
    if (!canEncode(heif_compression_HEVC)) {
        QSKIP("libheif here has no HEVC encoder");
        return;
    }
    const auto heic = [](int primaries, int maxCll, uint32_t masteringMax) {
        HeifSource s = hdrHeic({9, 16, 10, 1000});
        s.nclx = {primaries, 16};
        s.maxCll = maxCll;
        s.masteringMax = masteringMax;
        return encodeHeif(s);
    };
    QTest::newRow("MaxCLL 0") << heic(9, 0, 0) << 9 << 1000.0;
    QTest::newRow("MaxCLL 65535, over PQ's 10000") << heic(9, 65535, 0) << 9 << 1000.0;
    QTest::newRow("MaxCLL 20000 before mastering 2000") << heic(9, 20000, 2000 * 10000) << 9 << 2000.0;
    QTest::newRow("mastering maximum 0")
        << withProperty(heic(9, 0, 4000 * 10000), "mdcv", [](QByteArray &b) { b.replace(16, 4, QByteArray(4, 0)); })
        << 9 << 1000.0;
    QTest::newRow("mastering maximum 400000") << heic(9, 0, 4000000000u) << 9 << 1000.0;
    QTest::newRow("clli cut to 2 bytes") << withProperty(heic(9, 4000, 0), "clli", [](QByteArray &b) { b.truncate(2); }) << 9 << 0.0;
    QTest::newRow("mdcv cut to 20 bytes") << withProperty(heic(9, 0, 4000 * 10000), "mdcv", [](QByteArray &b) { b.truncate(20); }) << 9 << 0.0;
    QTest::newRow("primaries 2, unspecified") << heic(2, 4000, 0) << 9 << 4000.0;
    // libheif reports no nclx of code points outside its tables: the
    // picture opens as one without a colour description.
    QTest::newRow("primaries 200, outside the table") << heic(200, 4000, 0) << -1 << 4000.0;
    QTest::newRow("primaries 0, reserved") << heic(0, 4000, 0) << -1 << 4000.0;
}

// Light figures of zero, past PQ's range or cut short, and primaries
// outside the table: each file opens, as the reference of what counts, or
// is told; none divides by zero.
void tst_HdrPictures::hostileDescriptions()
{
    QFETCH(QByteArray, file);
    QFETCH(int, primaries);
    QFETCH(double, peak);
    if (peak == 0) {
        try {
            readBytes(file);
            QFAIL("opened");
        } catch (const PictureFileError &e) {
            QCOMPARE(e.problem(), FileProblem::Damaged);
        }
        return;
    }
    const Values values = valuesOf(file);
    const Picture picture = readBytes(file);
    if (primaries < 0) {
        for (int i = 0; i < values.width * values.height; ++i) {
            const auto level = [&](int c) { return int(std::lround(values.rgb[i * 3 + c] * 255.0 / 1023)); };
            QCOMPARE(picture.pixel(i % values.width, i / values.width), rgb(level(0), level(1), level(2)));
        }
        return;
    }
    const Gap gap = gapOf(picture, values, {primaries, 16, 10, peak});
    QVERIFY2(gap.largest <= 1, qPrintable(gap.first));
    QVERIFY2(gap.mean <= 0.5, qPrintable(QString("mean difference %1").arg(gap.mean)));
}

void tst_HdrPictures::pngCicpBeforeTheData_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("toneMapped");
    QTest::newRow("PQ before the data") << hdrPng({9, 16, 16, 1000}) << true;
    QTest::newRow("PQ after the data") << hdrPng({9, 16, 16, 1000}, std::pair(9, 16), false) << false;
    QTest::newRow("the sRGB curve") << hdrPng({9, 16, 16, 1000}, std::pair(1, 13)) << false;
}

// A PNG is tone-mapped by a cICP chunk before its image data that names an
// HDR transfer, and by nothing else: otherwise it opens as it does without
// the chunk.
void tst_HdrPictures::pngCicpBeforeTheData()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, toneMapped);
    const Picture plain = readBytes(hdrPng({9, 16, 16, 1000}, std::nullopt));
    const Picture picture = readBytes(file);
    QCOMPARE(picture.width(), plain.width());
    QCOMPARE(picture == plain, !toneMapped);
}

void tst_HdrPictures::rowsAtAnyAddress_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("PQ") << 16 << false;
    QTest::newRow("HLG") << 18 << false;
    QTest::newRow("PQ with alpha") << 16 << true;
}

// A decoder's rows of 16-bit values give the same picture whether they
// start at an even address or an odd one, and each pixel's colour is the
// conversion's of its values.
void tst_HdrPictures::rowsAtAnyAddress()
{
    QFETCH(int, transfer);
    QFETCH(bool, alpha);
    constexpr int width = 545, height = 3;
    const int channels = alpha ? 4 : 3;
    const std::size_t stride = std::size_t(width) * std::size_t(channels) * 2 + 6;
    std::vector<std::uint16_t> values(std::size_t(width) * std::size_t(channels) * height);
    std::uint32_t grain = 7;
    for (std::size_t i = 0; i < values.size(); ++i) {
        grain = grain * 1103515245u + 12345u;
        values[i] = (alpha && i % 4 == 3) ? 1023 : std::uint16_t(grain >> 22); // opaque, 0..1023
    }
    const HdrToSrgb tone(NclxColour{9, transfer}, ContentLight{4000, 0}, 10);
    std::vector<std::uint8_t> bytes(stride * height + 2);
    std::vector<Picture> pictures;
    for (std::size_t offset : {0, 1}) {
        for (int y = 0; y < height; ++y)
            std::memcpy(bytes.data() + offset + std::size_t(y) * stride,
                        values.data() + std::size_t(y) * std::size_t(width) * std::size_t(channels),
                        std::size_t(width) * std::size_t(channels) * 2);
        pictures.push_back(ToneMappedPicture(HdrRaster{bytes.data() + offset, stride, width, height, 10, alpha, false}, tone));
    }
    QVERIFY(pictures[0] == pictures[1]);
    std::vector<ColorRef> row(width);
    for (int y = 0; y < height; ++y) {
        tone.convert(values.data() + std::size_t(y) * std::size_t(width) * std::size_t(channels), channels, row.data(),
                     row.size());
        for (int x = 0; x < width; ++x)
            QCOMPARE(pictures[0].row(y)[x] & 0xFFFFFF, row[std::size_t(x)] & 0xFFFFFF);
    }
}

void tst_HdrPictures::fastestRowsAsPlain_data()
{
    QTest::addColumn<int>("primaries");
    QTest::addColumn<int>("transfer");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::newRow("PQ, 10 bits") << 9 << 16 << 10 << 3;
    QTest::newRow("PQ, 12 bits, alpha") << 9 << 16 << 12 << 4;
    QTest::newRow("HLG, 10 bits") << 9 << 18 << 10 << 3;
    QTest::newRow("HLG, 10 bits, alpha") << 12 << 18 << 10 << 4;
    QTest::newRow("HLG, 8 bits") << 1 << 18 << 8 << 3;
    QTest::newRow("HLG, 12 bits") << 9 << 18 << 12 << 3;
    QTest::newRow("HLG, 16 bits, alpha") << 9 << 18 << 16 << 4;
}

// The rows this processor runs fastest give the plain rows' bytes for every
// value of every channel, over the largest level too, and for a run's last
// pixels that make no whole step.
void tst_HdrPictures::fastestRowsAsPlain()
{
    if (!Avx512RowsAvailable())
        QSKIP("the plain rows are the only ones on this processor");
    QFETCH(int, primaries);
    QFETCH(int, transfer);
    QFETCH(int, bits);
    QFETCH(int, channels);
    constexpr std::size_t count = 65536 + 7;
    std::vector<std::uint16_t> values(count * std::size_t(channels));
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t *pixel = values.data() + i * std::size_t(channels);
        pixel[0] = std::uint16_t(i);
        pixel[1] = std::uint16_t(i * 7919);
        pixel[2] = std::uint16_t(65535 - i);
        if (channels == 4)
            pixel[3] = std::uint16_t(i * 31);
    }
    const HdrToSrgb tone(NclxColour{primaries, transfer}, ContentLight{4000, 0}, bits);
    // Runs of every length from 1 to 40, then the rest at once.
    std::vector<ColorRef> fastest(count), plain(count);
    std::size_t done = 0;
    for (std::size_t n = 1; n <= 40; done += n, ++n) {
        tone.convert(values.data() + done * std::size_t(channels), channels, fastest.data() + done, n);
        tone.convert(values.data() + done * std::size_t(channels), channels, plain.data() + done, n,
                     HdrToSrgb::Rows::Plain);
    }
    tone.convert(values.data() + done * std::size_t(channels), channels, fastest.data() + done, count - done);
    tone.convert(values.data() + done * std::size_t(channels), channels, plain.data() + done, count - done,
                 HdrToSrgb::Rows::Plain);
    for (std::size_t i = 0; i < count; ++i)
        if (fastest[i] != plain[i])
            QFAIL(qPrintable(QStringLiteral("pixel %1 (%2, %3, %4): %5, the plain rows' %6")
                                 .arg(i)
                                 .arg(values[i * std::size_t(channels)])
                                 .arg(values[i * std::size_t(channels) + 1])
                                 .arg(values[i * std::size_t(channels) + 2])
                                 .arg(fastest[i], 6, 16, QLatin1Char('0'))
                                 .arg(plain[i], 6, 16, QLatin1Char('0'))));
}

QTEST_GUILESS_MAIN(tst_HdrPictures)
#include "tst_hdrpictures.moc"
