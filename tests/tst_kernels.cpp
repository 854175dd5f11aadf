// The row kernels give, pixel for pixel, what the colour functions give:
// each effect's one formula, taken two ways.

#include "effects/avx2rows.h"
#include "effects/bright.h"
#include "effects/channels.h"
#include "effects/mono.h"
#include "effects/sepia.h"
#include "effects/shake.h"

#include "fixtures.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using RowKernel = std::function<void(const ColorRef *, ColorRef *, std::size_t)>;
using ColourFunction = std::function<ColorRef(ColorRef)>;

constexpr ColorRef kSentinel = 0x5A5A5A5A;

// Runs the kernel over all 2^24 colours with the given top byte, 64Ki at a
// time, and returns a description of the first mismatch, or an empty string.
QString firstMismatch(const RowKernel &kernel, const ColourFunction &f, std::uint8_t top, int step = 1)
{
    constexpr std::size_t chunk = 1 << 16;
    std::vector<ColorRef> in(chunk), out(chunk);
    for (std::uint32_t base = 0; base < (1u << 24); base += chunk * std::uint32_t(step)) {
        for (std::size_t i = 0; i < chunk; ++i)
            in[i] = ColorRef((base + std::uint32_t(i) * std::uint32_t(step)) % (1u << 24) | std::uint32_t(top) << 24);
        kernel(in.data(), out.data(), chunk);
        for (std::size_t i = 0; i < chunk; ++i) {
            const ColorRef expected = f(in[i]);
            if (out[i] != expected)
                return QStringLiteral("colour 0x%1: kernel 0x%2, function 0x%3")
                    .arg(std::uint32_t(in[i]), 8, 16, QLatin1Char('0'))
                    .arg(std::uint32_t(out[i]), 8, 16, QLatin1Char('0'))
                    .arg(std::uint32_t(expected), 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}


} // namespace

Q_DECLARE_METATYPE(RowKernel)
Q_DECLARE_METATYPE(ColourFunction)

class tst_Kernels : public QObject
{
    Q_OBJECT

private slots:
    void pointKernelsExhaustive_data();
    void pointKernelsExhaustive();
    void pointKernelsOddWidths_data();
    void pointKernelsOddWidths();
    void greysAtTies_data();
    void greysAtTies();
    void shakeBlendAllChannelPairs();
    void shakeRow_data();
    void shakeRow();

private:
    void addPointKernels();
};

// Each kernel three ways: as the effects call it, the plain C++ kernel, and
// the AVX2 kernel (skipped where the processor has no AVX2), so that both
// builds are proven whichever one the effects pick here.
void tst_Kernels::addPointKernels()
{
    QTest::addColumn<RowKernel>("kernel");
    QTest::addColumn<ColourFunction>("f");
    QTest::addColumn<bool>("avx2");
    const ColourFunction grey = [](ColorRef colour) {
        const Channels c = ChannelsByMask(colour);
        return GreyLevel(c.red, c.green, c.blue);
    };
    QTest::newRow("mono") << RowKernel(MonoRow) << ColourFunction(MonoColor) << false;
    QTest::newRow("mono, plain") << RowKernel(PlainMonoRow) << ColourFunction(MonoColor) << false;
    QTest::newRow("grey") << RowKernel(GreyRow) << grey << false;
    QTest::newRow("grey, plain") << RowKernel(PlainGreyRow) << grey << false;
    QTest::newRow("sepia") << RowKernel(SepiaRow) << ColourFunction(SepiaColor) << false;
    QTest::newRow("sepia, plain") << RowKernel(PlainSepiaRow) << ColourFunction(SepiaColor) << false;
#if LUMIVEX_AVX2_ROWS
    QTest::newRow("mono, avx2") << RowKernel(MonoRowAvx2) << ColourFunction(MonoColor) << true;
    QTest::newRow("grey, avx2") << RowKernel(GreyRowAvx2) << grey << true;
    QTest::newRow("sepia, avx2") << RowKernel(SepiaRowAvx2) << ColourFunction(SepiaColor) << true;
#endif
    using BrightKernel = void (*)(const ColorRef *, ColorRef *, std::size_t, std::int16_t);
    const std::pair<const char *, BrightKernel> brightKernels[] = {
        {"", BrightRow},
        {", plain", PlainBrightRow},
#if LUMIVEX_AVX2_ROWS
        {", avx2", BrightRowAvx2},
#endif
    };
    for (const auto &[suffix, bright] : brightKernels) {
        for (int flag : {-1, 0, 1, -2}) {
            QTest::addRow("bright, flag %d%s", flag, suffix)
                << RowKernel([flag, bright](const ColorRef *in, ColorRef *out, std::size_t n) {
                       bright(in, out, n, std::int16_t(flag));
                   })
                << ColourFunction([flag](ColorRef c) { return BrightColor(c, std::int16_t(flag)); })
                << (bright != BrightRow && bright != PlainBrightRow);
        }
    }
}

void tst_Kernels::pointKernelsExhaustive_data()
{
    addPointKernels();
}

// Every colour with a top byte of 0; a sparse sweep with other top bytes.
void tst_Kernels::pointKernelsExhaustive()
{
    QFETCH(RowKernel, kernel);
    QFETCH(ColourFunction, f);
    QFETCH(bool, avx2);
    if (avx2 && !Avx2RowsAvailable())
        QSKIP("this processor has no AVX2");
    QString mismatch = firstMismatch(kernel, f, 0);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    for (std::uint8_t top : {0x01, 0x80, 0xFF}) {
        mismatch = firstMismatch(kernel, f, top, 97);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
}

void tst_Kernels::pointKernelsOddWidths_data()
{
    addPointKernels();
}

// In place and out of place, at widths that end mid-vector; nothing past n
// is written.
void tst_Kernels::pointKernelsOddWidths()
{
    QFETCH(RowKernel, kernel);
    QFETCH(ColourFunction, f);
    QFETCH(bool, avx2);
    if (avx2 && !Avx2RowsAvailable())
        QSKIP("this processor has no AVX2");
    for (int n : {0, 1, 3, 7, 8, 9, 16, 545}) {
        const QList<ColorRef> in = randomPixels(n, 1, quint32(1234 + n));
        QList<ColorRef> expected(n);
        for (qsizetype i = 0; i < n; ++i)
            expected[i] = f(in[i]);

        QList<ColorRef> out(n + 1, kSentinel);
        kernel(in.data(), out.data(), std::size_t(n));
        QCOMPARE(out.back(), kSentinel);
        out.pop_back();
        QCOMPARE(out, expected);

        QList<ColorRef> inPlace(in);
        inPlace.append(kSentinel);
        kernel(inPlace.data(), inPlace.data(), std::size_t(n));
        QCOMPARE(inPlace.back(), kSentinel);
        inPlace.pop_back();
        QCOMPARE(inPlace, expected);
    }
}

void tst_Kernels::greysAtTies_data()
{
    QTest::addColumn<ColorRef>("colour");
    QTest::addColumn<int>("grey");
    // Colours whose grey is exactly some whole number and a half: the double
    // formula's own rounding decides, not half to even nor half up.
    QTest::newRow("1, 57, 103: 45.5 in doubles, up to 46") << rgb(1, 57, 103) << 46;
    QTest::newRow("0, 80, 110: just under 59.5, down") << rgb(0, 80, 110) << 59;
    QTest::newRow("5, 113, 41: just over 72.5, up") << rgb(5, 113, 41) << 73;
    QTest::newRow("0, 0, 250: 28.5 exactly, to even") << rgb(0, 0, 250) << 28;
    QTest::newRow("0, 4, 168: 21.5 exactly, to even") << rgb(0, 4, 168) << 22;
    // Not ties: the ends of the range.
    QTest::newRow("white") << kWhite << 255;
    QTest::newRow("black") << kBlack << 0;
}

// Each colour alone, and at the end of a row of 70 in place, past the first
// run of pixels the kernels work aside, among colours that are no ties.
void tst_Kernels::greysAtTies()
{
    QFETCH(ColorRef, colour);
    QFETCH(int, grey);
    QCOMPARE(MonoColor(colour), ColorRef(grey * 0x010101));
    std::vector<ColorRef> row(70, rgb(10, 20, 30));
    row.back() = colour;
    std::vector<ColorRef> greys = row;
    GreyRow(greys.data(), greys.data(), greys.size());
    QCOMPARE(greys.back(), ColorRef(grey));
    QCOMPARE(greys.front(), ColorRef(18)); // 2.99 + 11.74 + 3.42 = 18.15
    MonoRow(row.data(), row.data(), row.size());
    QCOMPARE(row.back(), ColorRef(grey * 0x010101));

    // The colour at every place of a row of 20, so that it falls in each lane
    // of a vector step and in the plain tail, and then the whole row of it,
    // a tie in every lane; by every grey kernel.
    using Kernel = void (*)(const ColorRef *, ColorRef *, std::size_t);
    std::vector<std::pair<const char *, Kernel>> kernels = {{"dispatched", GreyRow}, {"plain", PlainGreyRow}};
#if LUMIVEX_AVX2_ROWS
    if (Avx2RowsAvailable())
        kernels.emplace_back("avx2", GreyRowAvx2);
#endif
    for (const auto &[name, kernel] : kernels) {
        for (std::size_t at = 0; at <= 20; ++at) {
            std::vector<ColorRef> in(20, rgb(10, 20, 30));
            if (at < in.size())
                in[at] = colour;
            else
                std::fill(in.begin(), in.end(), colour);
            std::vector<ColorRef> out(in.size(), kSentinel);
            kernel(in.data(), out.data(), in.size());
            for (std::size_t i = 0; i < in.size(); ++i) {
                const ColorRef expected = in[i] == colour ? ColorRef(grey) : ColorRef(18);
                QVERIFY2(out[i] == expected,
                         qPrintable(QStringLiteral("%1 kernel, colour at %2: pixel %3 is %4, not %5")
                                        .arg(QLatin1String(name))
                                        .arg(at)
                                        .arg(i)
                                        .arg(out[i])
                                        .arg(expected)));
            }
        }
    }
}

// The kernel's blend in whole numbers against ShakeColor's
// RoundToInt16((2 * own + sample) / 3.0) for every pair of channel values,
// in each channel.
void tst_Kernels::shakeBlendAllChannelPairs()
{
    constexpr std::int32_t n = 256 * 256;
    std::vector<ColorRef> own(n), sample(n), out(n);
    for (std::int32_t a = 0; a < 256; ++a) {
        for (std::int32_t b = 0; b < 256; ++b) {
            const std::int32_t i = a * 256 + b;
            own[i] = PackColorRef(std::int16_t(a), std::int16_t(b), std::int16_t(255 - a));
            sample[i] = PackColorRef(std::int16_t(b), std::int16_t(a), std::int16_t(255 - b));
        }
    }
    ShakeRow(own.data(), sample.data(), out.data(), n, 0);
    for (std::int32_t i = 0; i < n; ++i) {
        if (out[i] != ShakeColor(own[i], sample[i]))
            QFAIL(qPrintable(QStringLiteral("own 0x%1 sample 0x%2: got 0x%3, expected 0x%4")
                                 .arg(own[i], 6, 16, QLatin1Char('0'))
                                 .arg(sample[i], 6, 16, QLatin1Char('0'))
                                 .arg(out[i], 6, 16, QLatin1Char('0'))
                                 .arg(ShakeColor(own[i], sample[i]), 6, 16, QLatin1Char('0'))));
    }
}

void tst_Kernels::shakeRow_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<qint64>("dx");
    for (int n : {1, 3, 545}) {
        const qint64 w = n;
        for (qint64 dx : {qint64(0), qint64(1), qint64(-1), qint64(4), qint64(-4), w - 1, -(w - 1), w, -w,
                          w + 7, -(w + 7), qint64(INT32_MAX), qint64(-INT32_MAX)})
            QTest::addRow("width %d, dx %lld", n, dx) << n << dx;
    }
}

// Against a per-pixel reference with the sample column held inside the row.
void tst_Kernels::shakeRow()
{
    QFETCH(int, n);
    QFETCH(qint64, dx);
    const QList<ColorRef> own = randomPixels(n, 1, quint32(n * 31 + dx));
    const QList<ColorRef> sample = randomPixels(n, 1, quint32(n * 31 + dx + 1));
    QList<ColorRef> expected(n);
    for (qint64 x = 0; x < n; ++x) {
        qint64 sx = x + dx;
        if (sx < 0)
            sx = 0;
        if (sx >= n)
            sx = n - 1;
        expected[x] = ShakeColor(own[x], sample[sx]);
    }
    QList<ColorRef> out(n + 1, kSentinel);
    ShakeRow(own.data(), sample.data(), out.data(), n, dx);
    QCOMPARE(out.back(), kSentinel);
    out.pop_back();
    QCOMPARE(out, expected);
}

QTEST_APPLESS_MAIN(tst_Kernels)
#include "tst_kernels.moc"
