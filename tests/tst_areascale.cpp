// The display scaler against the area mean worked out here in whole numbers,
// footprint by footprint: sizes odd and even, shrunk a little and a lot, the
// partial last row and column, thin pictures, and the sizes where the column
// sums change from 32 bits to double; an unshrunk axis copied exactly; a
// checkerboard shown grey; row ranges; and the destination rows that a change
// of source rows reaches.

#include "fixtures.h"

#include "view/areascale.h"
#include "pixels/qrgb.h"

#include <QList>
#include <QSize>
#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// width x height pixels with a view on them.
struct Raster {
    std::int32_t width = 0;
    std::int32_t height = 0;
    QList<ColorRef> pixels;

    RasterView view() { return {pixels.data(), width, height}; }
    ColorRef at(std::int32_t x, std::int32_t y) const { return pixels[qsizetype(y) * width + x]; }
};

Raster randomRaster(std::int32_t width, std::int32_t height, quint32 seed)
{
    return {width, height, randomPixels(width, height, seed)};
}

Raster filledRaster(std::int32_t width, std::int32_t height, ColorRef colour)
{
    return {width, height, QList<ColorRef>(qsizetype(width) * height, colour)};
}

// The pixels of a picture, as a raster the test can hold.
Raster rasterOf(const Picture &picture)
{
    const ColorRef *bits = picture.bits();
    return {picture.width(), picture.height(),
            QList<ColorRef>(bits, bits + qsizetype(picture.width()) * picture.height())};
}

// The destination image, every pixel first set to a value the scaler never
// writes (it writes opaque pixels only).
constexpr QRgb kUntouched = 0x12345678;

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<QRgb> pixels;

    QRgb at(std::int32_t x, std::int32_t y) const
    {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

Image scaled(const AreaScaler &scaler, Raster &source, std::int32_t top = 0, std::int32_t bottom = INT32_MAX)
{
    Image out{scaler.destination().width(), scaler.destination().height(), {}};
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), kUntouched);
    scaler.scaleRows(source.view(), out.pixels.data(), out.width, top, std::min(bottom, out.height));
    return out;
}

// On one axis, n source cells shown as m: source cell k covers [k * m,
// (k + 1) * m) and shown cell d covers [d * n, (d + 1) * n), so every overlap
// is a whole number and a shown cell's overlaps add up to n. For each shown
// cell, the source cells it meets and by how much.
struct Overlap {
    std::int32_t cell;
    std::int64_t share;
};
std::vector<std::vector<Overlap>> overlaps(std::int64_t n, std::int64_t m)
{
    std::vector<std::vector<Overlap>> out(static_cast<std::size_t>(m));
    for (std::int64_t d = 0; d < m; ++d)
        for (std::int64_t k = 0; k < n; ++k) {
            const std::int64_t share = std::min((k + 1) * m, (d + 1) * n) - std::max(k * m, d * n);
            if (share > 0)
                out[std::size_t(d)].push_back({std::int32_t(k), share});
        }
    return out;
}

// The first shown pixel, with its three channels against the exact area
// mean, that is 1 or more away from that mean; empty when there is none. The
// exact mean of a channel is sum / (w * h) with sum the channel weighted by
// the overlaps, all in whole numbers.
QString firstFarFromMean(Raster &source, const Image &shown)
{
    const std::int64_t w = source.width, h = source.height;
    const auto columns = overlaps(w, shown.width);
    const auto rows = overlaps(h, shown.height);
    for (std::int32_t j = 0; j < shown.height; ++j)
        for (std::int32_t i = 0; i < shown.width; ++i) {
            std::int64_t sum[3] = {0, 0, 0};
            for (const Overlap &row : rows[std::size_t(j)])
                for (const Overlap &column : columns[std::size_t(i)]) {
                    const ColorRef c = source.at(column.cell, row.cell);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += row.share * column.share * (c >> (8 * k) & 0xFF);
                }
            const QRgb p = shown.at(i, j);
            const std::int64_t got[3] = {qRed(p), qGreen(p), qBlue(p)};
            for (int k = 0; k < 3; ++k)
                if (qAlpha(p) != 255 || std::llabs(got[k] * w * h - sum[k]) >= w * h)
                    return QStringLiteral("pixel (%1, %2) is 0x%3; exact means %4 %5 %6")
                        .arg(i)
                        .arg(j)
                        .arg(p, 8, 16, QLatin1Char('0'))
                        .arg(double(sum[0]) / double(w * h))
                        .arg(double(sum[1]) / double(w * h))
                        .arg(double(sum[2]) / double(w * h));
        }
    return QString();
}

} // namespace

class tst_AreaScale : public QObject
{
    Q_OBJECT

private slots:
    void areaMean_data();
    void areaMean();
    void largestSums_data();
    void largestSums();
    void unshrunkAxisCopies_data();
    void unshrunkAxisCopies();
    void checkerboardShowsGrey_data();
    void checkerboardShowsGrey();
    void sizes_data();
    void sizes();
    void rowRange_data();
    void rowRange();
    void bandsGiveWhatRowsAloneGive_data();
    void bandsGiveWhatRowsAloneGive();
    void wrongSourceWritesNothing();
    void destinationRows_data();
    void destinationRows();
    void rescalingChangedRows_data();
    void rescalingChangedRows();
};

void tst_AreaScale::areaMean_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("1 x 1 unchanged") << QSize(1, 1) << QSize(1, 1);
    QTest::newRow("3 x 3 to 1 x 1") << QSize(3, 3) << QSize(1, 1);
    QTest::newRow("3 x 3 to 2 x 2") << QSize(3, 3) << QSize(2, 2);
    QTest::newRow("545 x 3 to 7 x 1") << QSize(545, 3) << QSize(7, 1);
    QTest::newRow("545 x 545 to 544 x 97") << QSize(545, 545) << QSize(544, 97);
    QTest::newRow("100 x 100 to 99 x 99") << QSize(100, 100) << QSize(99, 99);
    QTest::newRow("1000 x 10 to 7 x 9") << QSize(1000, 10) << QSize(7, 9);
    QTest::newRow("10 x 1000 to 9 x 7") << QSize(10, 1000) << QSize(9, 7);
    // A partial last column and row: 3.4 and 3.25 source pixels a shown one.
    QTest::newRow("17 x 13 to 5 x 4") << QSize(17, 13) << QSize(5, 4);
    // A shown column meets up to 7, 8 (the most weighed from the table), 9
    // and 11 source columns.
    QTest::newRow("601 x 41 to 100 x 40") << QSize(601, 41) << QSize(100, 40);
    QTest::newRow("75 x 3 to 10 x 2") << QSize(75, 3) << QSize(10, 2);
    QTest::newRow("85 x 3 to 10 x 2") << QSize(85, 3) << QSize(10, 2);
    QTest::newRow("601 x 41 to 60 x 41") << QSize(601, 41) << QSize(60, 41);
    // Wider than the 2048 source columns summed at a time: shown columns
    // that straddle two blocks, with 1, 4 and 8 taps, and spans.
    QTest::newRow("5000 x 3 to 5000 x 1") << QSize(5000, 3) << QSize(5000, 1);
    QTest::newRow("4099 x 5 to 1366 x 2") << QSize(4099, 5) << QSize(1366, 2);
    QTest::newRow("16001 x 2 to 2287 x 1") << QSize(16001, 2) << QSize(2287, 1);
    QTest::newRow("16001 x 2 to 1777 x 1") << QSize(16001, 2) << QSize(1777, 1);
    // Five to a hundred whole rows a shown row, so that the rows added four
    // at a time leave each remainder.
    QTest::newRow("31 x 703 to 7 x 101") << QSize(31, 703) << QSize(7, 101);
    QTest::newRow("31 x 703 to 7 x 73") << QSize(31, 703) << QSize(7, 73);
    QTest::newRow("31 x 700 to 7 x 7") << QSize(31, 700) << QSize(7, 7);
    QTest::newRow("1 x 100000 to 1 x 7") << QSize(1, 100000) << QSize(1, 7);
    QTest::newRow("100000 x 1 to 7 x 1") << QSize(100000, 1) << QSize(7, 1);
    QTest::newRow("1 x 545 to 1 x 544") << QSize(1, 545) << QSize(1, 544);
    QTest::newRow("545 x 1 to 544 x 1") << QSize(545, 1) << QSize(544, 1);
    QTest::newRow("1 x 3 to 1 x 1") << QSize(1, 3) << QSize(1, 1);
    // A column sum of up to 255 * 8421505 > 2^31 - 1: sums in double.
    QTest::newRow("1 x 8421505 to 1 x 2") << QSize(1, 8421505) << QSize(1, 2);
}

// Every channel of every shown pixel within 1 of the exact area mean.
void tst_AreaScale::areaMean()
{
    QFETCH(QSize, source);
    QFETCH(QSize, shown);
    Raster picture = randomRaster(source.width(), source.height(), quint32(source.width() * 7919 + source.height()));
    const AreaScaler scaler(source, shown);
    QCOMPARE(scaler.destination(), shown);
    const Image out = scaled(scaler, picture);
    const QString far = firstFarFromMean(picture, out);
    QVERIFY2(far.isEmpty(), qPrintable(far));
}

void tst_AreaScale::largestSums_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("shown");
    // 255 * 8421504 is the largest column sum kept in 32 bits.
    QTest::newRow("1 x 8421504 to 1 x 1, 32 bits") << QSize(1, 8421504) << QSize(1, 1);
    QTest::newRow("1 x 8421505 to 1 x 1, double") << QSize(1, 8421505) << QSize(1, 1);
    QTest::newRow("8421505 x 1 to 1 x 1") << QSize(8421505, 1) << QSize(1, 1);
    QTest::newRow("2 x 8421505 to 1 x 3, double") << QSize(2, 8421505) << QSize(1, 3);
}

// White pictures, where every sum is the largest it can be, stay white.
void tst_AreaScale::largestSums()
{
    QFETCH(QSize, source);
    QFETCH(QSize, shown);
    Raster white = filledRaster(source.width(), source.height(), kWhite);
    const Image out = scaled(AreaScaler(source, shown), white);
    for (QRgb p : out.pixels)
        QCOMPARE(p, QRgb(0xFFFFFFFF));
}

void tst_AreaScale::unshrunkAxisCopies_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("both axes") << QSize(37, 23) << QSize(37, 23);
    QTest::newRow("width, height 23 to 5") << QSize(37, 23) << QSize(37, 5);
    QTest::newRow("height, width 37 to 6") << QSize(37, 23) << QSize(6, 23);
    QTest::newRow("1 x 1000 to 1 x 3") << QSize(1, 1000) << QSize(1, 3);
    QTest::newRow("1000 x 1 to 3 x 1") << QSize(1000, 1) << QSize(3, 1);
}

// Along an axis that is not shrunk, a shown pixel takes only the source
// pixels in its own column (row): in a picture that changes only along that
// axis, every shown pixel is exactly its source pixel.
void tst_AreaScale::unshrunkAxisCopies()
{
    QFETCH(QSize, source);
    QFETCH(QSize, shown);
    const bool keepsWidth = shown.width() == source.width();
    const bool keepsHeight = shown.height() == source.height();
    const QList<ColorRef> colours = randomPixels(source.width(), source.height(), 5);
    Raster picture{source.width(), source.height(), colours};
    if (!keepsWidth || !keepsHeight)
        for (std::int32_t y = 0; y < source.height(); ++y)
            for (std::int32_t x = 0; x < source.width(); ++x)
                picture.pixels[qsizetype(y) * source.width() + x] = colours[keepsWidth ? x : y];
    const Image out = scaled(AreaScaler(source, shown), picture);
    for (std::int32_t j = 0; j < shown.height(); ++j)
        for (std::int32_t i = 0; i < shown.width(); ++i) {
            const ColorRef expected = picture.at(keepsWidth ? i : 0, keepsHeight ? j : 0);
            if (out.at(i, j) != ToQRgb(expected))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is 0x%3, the source 0x%4")
                                     .arg(i)
                                     .arg(j)
                                     .arg(out.at(i, j), 8, 16, QLatin1Char('0'))
                                     .arg(ToQRgb(expected), 8, 16, QLatin1Char('0'))));
        }
}

void tst_AreaScale::checkerboardShowsGrey_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("by 3") << QSize(300, 210) << QSize(100, 70);
    QTest::newRow("by 3.4 x 3.25") << QSize(340, 130) << QSize(100, 40);
    QTest::newRow("by 4") << QSize(400, 200) << QSize(100, 50);
    QTest::newRow("by 6.1 x 7.3") << QSize(610, 730) << QSize(100, 100);
    QTest::newRow("by 12.5") << QSize(1000, 500) << QSize(80, 40);
}

// A pattern finer than a shown pixel shows as its mean, never as stripes or
// the pattern again: the mean over a footprint of area A (in source pixels)
// differs from a half by at most 1 / (2A), exactly 0 for even factors.
void tst_AreaScale::checkerboardShowsGrey()
{
    QFETCH(QSize, source);
    QFETCH(QSize, shown);
    Raster board = rasterOf(checkerboard(source.width(), source.height()));
    const Image out = scaled(AreaScaler(source, shown), board);
    const double area = double(source.width()) / shown.width() * source.height() / shown.height();
    const double allowed = 255 / (2 * area) + 1;
    for (std::int32_t j = 0; j < shown.height(); ++j)
        for (std::int32_t i = 0; i < shown.width(); ++i) {
            const QRgb p = out.at(i, j);
            if (std::abs(qRed(p) - 127.5) > allowed || qGreen(p) != qRed(p) || qBlue(p) != qRed(p))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is 0x%3, more than %4 from grey 127.5")
                                     .arg(i)
                                     .arg(j)
                                     .arg(p, 8, 16, QLatin1Char('0'))
                                     .arg(allowed)));
        }
}

void tst_AreaScale::sizes_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("destination");
    QTest::newRow("inside") << QSize(10, 20) << QSize(3, 4) << QSize(3, 4);
    QTest::newRow("larger than the source") << QSize(10, 20) << QSize(11, 40) << QSize(10, 20);
    QTest::newRow("zero and negative") << QSize(10, 20) << QSize(0, -3) << QSize(1, 1);
    QTest::newRow("empty source") << QSize(0, 20) << QSize(3, 4) << QSize();
    QTest::newRow("negative source") << QSize(-1, -1) << QSize(3, 4) << QSize();
}

// The destination is clamped into 1..source on each axis; an empty source
// gives an empty scaler, which writes nothing and reaches no rows.
void tst_AreaScale::sizes()
{
    QFETCH(QSize, source);
    QFETCH(QSize, asked);
    QFETCH(QSize, destination);
    const AreaScaler scaler(source, asked);
    QCOMPARE(scaler.destination(), destination);
    if (source.isEmpty()) {
        QVERIFY(scaler.source().isEmpty());
        QVERIFY(scaler.destination().isEmpty());
        QCOMPARE(scaler.destinationRows(0, 100), std::make_pair(0, 0));
        ColorRef pixel = kWhite;
        QRgb out = kUntouched;
        scaler.scaleRows(RasterView{&pixel, 1, 1}, &out, 1, 0, 1);
        QCOMPARE(out, kUntouched);
    } else {
        QCOMPARE(scaler.source(), source);
    }
}

void tst_AreaScale::rowRange_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // 53 x 41 shown as 17 x 12.
    QTest::newRow("inside") << 3 << 7 << 3 << 7;
    QTest::newRow("one row") << 11 << 12 << 11 << 12;
    QTest::newRow("from above") << -5 << 2 << 0 << 2;
    QTest::newRow("past the bottom") << 10 << 40 << 10 << 12;
    QTest::newRow("empty") << 5 << 5 << 0 << 0;
    QTest::newRow("reversed") << 7 << 3 << 0 << 0;
}

// scaleRows writes the rows asked for, clamped to the destination, as the
// whole scale gives them, and nothing else: not the other rows, not the
// pixels of a row beyond the destination width (stride 20 for 17).
void tst_AreaScale::rowRange()
{
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(int, first);
    QFETCH(int, last);
    Raster picture = randomRaster(53, 41, 3);
    const AreaScaler scaler(QSize(53, 41), QSize(17, 12));
    const Image whole = scaled(scaler, picture);
    constexpr std::int32_t stride = 20;
    std::vector<QRgb> out(stride * 12, kUntouched);
    scaler.scaleRows(picture.view(), out.data(), stride, top, bottom);
    for (std::int32_t y = 0; y < 12; ++y)
        for (std::int32_t x = 0; x < stride; ++x) {
            const QRgb expected = y >= first && y < last && x < 17 ? whole.at(x, y) : kUntouched;
            QCOMPARE(out[std::size_t(y * stride + x)], expected);
        }
}

void tst_AreaScale::bandsGiveWhatRowsAloneGive_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    // Each large enough that one call works in bands on every core.
    QTest::newRow("1500 x 1000 to 500 x 331, all rows") << QSize(1500, 1000) << QSize(500, 331) << 0 << 331;
    QTest::newRow("1500 x 1000 to 500 x 331, rows 17 to 300") << QSize(1500, 1000) << QSize(500, 331) << 17 << 300;
    QTest::newRow("1001 x 2003 to 1000 x 2002, all rows") << QSize(1001, 2003) << QSize(1000, 2002) << 0 << 2002;
}

// One call over many shown rows, worked in bands, writes every row as a
// call for that row alone writes it (one thread), and no row outside the
// range.
void tst_AreaScale::bandsGiveWhatRowsAloneGive()
{
    QFETCH(QSize, source);
    QFETCH(QSize, shown);
    QFETCH(int, top);
    QFETCH(int, bottom);
    Raster picture = randomRaster(source.width(), source.height(), 77);
    const AreaScaler scaler(source, shown);
    const Image banded = scaled(scaler, picture, top, bottom);
    Image alone{shown.width(), shown.height(), {}};
    alone.pixels.assign(std::size_t(shown.width()) * std::size_t(shown.height()), kUntouched);
    for (std::int32_t y = top; y < bottom; ++y)
        scaler.scaleRows(picture.view(), alone.pixels.data(), shown.width(), y, y + 1);
    QVERIFY(banded.pixels == alone.pixels);
    QCOMPARE(banded.at(0, top), alone.at(0, top));
    QVERIFY(banded.at(0, top) != kUntouched);
    if (top > 0)
        QCOMPARE(banded.at(0, top - 1), kUntouched);
}

// A raster of another size than the scaler's, or none, writes nothing.
void tst_AreaScale::wrongSourceWritesNothing()
{
    Raster picture = randomRaster(20, 10, 1);
    const AreaScaler scaler(QSize(20, 11), QSize(5, 5));
    std::vector<QRgb> out(25, kUntouched);
    scaler.scaleRows(picture.view(), out.data(), 5, 0, 5);
    scaler.scaleRows(RasterView{nullptr, 20, 11}, out.data(), 5, 0, 5);
    const AreaScaler narrower(QSize(19, 10), QSize(5, 5));
    narrower.scaleRows(picture.view(), out.data(), 5, 0, 5);
    for (QRgb p : out)
        QCOMPARE(p, kUntouched);
}

void tst_AreaScale::destinationRows_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("shown");
    QTest::newRow("1 to 1") << 1 << 1;
    QTest::newRow("7 to 7") << 7 << 7;
    QTest::newRow("7 to 3") << 7 << 3;
    QTest::newRow("12 to 4") << 12 << 4;
    QTest::newRow("100 to 99") << 100 << 99;
    QTest::newRow("41 to 12") << 41 << 12;
    QTest::newRow("97 to 1") << 97 << 1;
}

// For every range of source rows, including ranges that reach outside the
// picture: exactly the destination rows whose footprints [j * h / H,
// (j + 1) * h / H) overlap the range, worked out row by row.
void tst_AreaScale::destinationRows()
{
    QFETCH(int, height);
    QFETCH(int, shown);
    const AreaScaler scaler(QSize(5, height), QSize(5, shown));
    for (int top = -2; top <= height + 2; ++top)
        for (int bottom = top - 1; bottom <= height + 2; ++bottom) {
            const std::int64_t from = std::max(top, 0), to = std::min(bottom, height);
            int first = shown, last = 0;
            for (int j = 0; j < shown; ++j)
                if (from < to && std::int64_t(j) * height < to * shown && std::int64_t(j + 1) * height > from * shown) {
                    first = std::min(first, j);
                    last = j + 1;
                }
            const std::pair<std::int32_t, std::int32_t> expected = first < last ? std::make_pair(first, last)
                                                                                : std::make_pair(0, 0);
            const auto got = scaler.destinationRows(top, bottom);
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("source rows [%1, %2) give [%3, %4), not [%5, %6)")
                                     .arg(top)
                                     .arg(bottom)
                                     .arg(got.first)
                                     .arg(got.second)
                                     .arg(expected.first)
                                     .arg(expected.second)));
        }
}

void tst_AreaScale::rescalingChangedRows_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::newRow("one row, 41 to 12") << QSize(30, 41) << QSize(9, 12) << 17 << 18;
    QTest::newRow("a block, 41 to 12") << QSize(30, 41) << QSize(9, 12) << 5 << 14;
    QTest::newRow("the last row, 41 to 12") << QSize(30, 41) << QSize(9, 12) << 40 << 41;
    QTest::newRow("one row, 100 to 99") << QSize(30, 100) << QSize(30, 99) << 50 << 51;
    QTest::newRow("one row, unshrunk") << QSize(30, 20) << QSize(7, 20) << 4 << 5;
}

// After source rows change, scaling again only the rows destinationRows
// names gives what scaling everything again gives.
void tst_AreaScale::rescalingChangedRows()
{
    QFETCH(QSize, source);
    QFETCH(QSize, shown);
    QFETCH(int, top);
    QFETCH(int, bottom);
    Raster picture = randomRaster(source.width(), source.height(), 11);
    const AreaScaler scaler(source, shown);
    Image view = scaled(scaler, picture);
    const Image before = view;
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = 0; x < source.width(); ++x)
            picture.pixels[qsizetype(y) * source.width() + x] ^= 0x00FFFFFF;
    const auto [first, last] = scaler.destinationRows(top, bottom);
    scaler.scaleRows(picture.view(), view.pixels.data(), view.width, first, last);
    const Image fresh = scaled(scaler, picture);
    QVERIFY(fresh.pixels != before.pixels);
    QCOMPARE(view.pixels, fresh.pixels);
}

QTEST_APPLESS_MAIN(tst_AreaScale)
#include "tst_areascale.moc"
