// The shared colour arithmetic, the three point transforms and the shake
// blend of two colours.

#include "effects/bright.h"
#include "effects/channels.h"
#include "effects/mono.h"
#include "effects/sepia.h"
#include "effects/shake.h"
#include "fixtures.h"

#include <QTest>

#include <limits>

namespace {
// Only ORs top into bits 24 to 31, so c is expected to arrive with a zero top byte.
ColorRef withTopByte(ColorRef c, std::uint8_t top)
{
    return ColorRef(std::uint32_t(c) | std::uint32_t(top) << 24);
}
} // namespace

class tst_Colour : public QObject
{
    Q_OBJECT

private slots:
    void roundToInt32_data();
    void roundToInt32();
    void roundToInt16_data();
    void roundToInt16();
    void roundingOfSingles();
    void channelsByMask_data();
    void channelsByMask();
    void channelsByDivisionAgreesWithMask();
    void channelsByShiftAgreesWithMask();
    void clampChannel_data();
    void clampChannel();
    void packColorRef_data();
    void packColorRef();
    void packColorRefUndoesChannels();
    void greyOfGreysIsItself();
    void monoColor_data();
    void monoColor();
    void sepiaColor_data();
    void sepiaColor();
    void brightColor_data();
    void brightColor();
    void brightColorLosesWhatIsClamped();
    void shakeColor_data();
    void shakeColor();
    void topByteIgnored_data();
    void topByteIgnored();
};

void tst_Colour::roundToInt32_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<std::int32_t>("expected");
    QTest::newRow("28.5 tie to even down") << 28.5 << 28;
    QTest::newRow("29.5 tie to even up") << 29.5 << 30;
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("45.5") << 45.5 << 46;
    QTest::newRow("280.5 top of the effects' range") << 280.5 << 280;
    // The double stays just below the tie, so it rounds down to 59.
    QTest::newRow("59.49999999999999") << 59.49999999999999 << 59;
    QTest::newRow("136.66666666666666") << 136.66666666666666 << 137;
    // The next double above 28.5 is no longer a tie and rounds up.
    QTest::newRow("just above a tie") << 28.500000000000004 << 29;
    QTest::newRow("-0.5") << -0.5 << 0;
    QTest::newRow("-1.5") << -1.5 << -2;
    QTest::newRow("-2.5") << -2.5 << -2;
    QTest::newRow("-10.4") << -10.4 << -10;
    QTest::newRow("largest") << 2147483647.0 << INT32_MAX;
    QTest::newRow("smallest") << -2147483648.0 << INT32_MIN;
    // Ties near the top of the range still go to even.
    QTest::newRow("tie below largest") << 2147483646.5 << 2147483646;
    // Out of the range: saturated, and not a number gives 0.
    QTest::newRow("tie above largest") << 2147483647.5 << INT32_MAX;
    QTest::newRow("2^31") << 2147483648.0 << INT32_MAX;
    // Below INT32_MIN even before rounding, so it saturates.
    QTest::newRow("just below smallest") << -2147483648.25 << INT32_MIN;
    QTest::newRow("tie below smallest") << -2147483648.5 << INT32_MIN;
    QTest::newRow("-2^31 - 1") << -2147483649.0 << INT32_MIN;
    QTest::newRow("1e300") << 1e300 << INT32_MAX;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << INT32_MAX;
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << INT32_MIN;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void tst_Colour::roundToInt32()
{
    QFETCH(double, x);
    QFETCH(std::int32_t, expected);
    QCOMPARE(RoundToInt32(x), expected);
}

void tst_Colour::roundToInt16_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("expected");
    QTest::newRow("28.5") << 28.5 << 28;
    QTest::newRow("29.5") << 29.5 << 30;
    QTest::newRow("0.5") << 0.5 << 0;
    // 410 / 3 is about 136.67, which rounds to 137.
    QTest::newRow("410 / 3") << 410 / 3.0 << 137;
    QTest::newRow("130 / 3") << 130 / 3.0 << 43;
    QTest::newRow("765 / 3") << 765 / 3.0 << 255;
    QTest::newRow("-1.5") << -1.5 << -2;
    QTest::newRow("largest") << 32767.0 << 32767;
    QTest::newRow("smallest") << -32768.0 << -32768;
    QTest::newRow("tie below largest") << 32766.5 << 32766;
}

void tst_Colour::roundToInt16()
{
    QFETCH(double, x);
    QFETCH(int, expected);
    // Widened to int so both sides of the comparison have one type.
    QCOMPARE(int(RoundToInt16(x)), expected);
}

// Sizes reach the conversion as single-precision numbers widened to double.
void tst_Colour::roundingOfSingles()
{
    QCOMPARE(RoundToInt32(320.0f), 320);
    // 28.5 is exact as a single and still ties to even.
    QCOMPARE(RoundToInt32(28.5f), 28);
    // 4800 / 15 in singles is exactly 320.
    QCOMPARE(RoundToInt32(4800.0f / 15.0f), 320);
    // 16777215 is 2^24 - 1, the largest odd integer a single holds exactly.
    QCOMPARE(RoundToInt32(16777215.0f), 16777215);
}

// Red is the low byte, green the next, blue the third; the rows check that the top byte never
// reaches a channel.
void tst_Colour::channelsByMask_data()
{
    QTest::addColumn<ColorRef>("colour");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::newRow("blue 250") << rgb(0, 0, 250) << 0 << 0 << 250;
    QTest::newRow("blue 250, top byte 0x01") << withTopByte(rgb(0, 0, 250), 0x01) << 0 << 0 << 250;
    QTest::newRow("blue 250, top byte 0x80 (negative)") << withTopByte(rgb(0, 0, 250), 0x80) << 0 << 0 << 250;
    QTest::newRow("blue 250, top byte 0xFF") << withTopByte(rgb(0, 0, 250), 0xFF) << 0 << 0 << 250;
    QTest::newRow("50 100 200") << 50 + 256 * 100 + 65536 * 200 << 50 << 100 << 200;
    QTest::newRow("white") << kWhite << 255 << 255 << 255;
    QTest::newRow("black") << kBlack << 0 << 0 << 0;
    QTest::newRow("-1: all bits") << ColorRef(-1) << 255 << 255 << 255;
    // Only bit 31 is set, so all three channels are 0.
    QTest::newRow("INT32_MIN") << ColorRef(INT32_MIN) << 0 << 0 << 0;
    QTest::newRow("pure red") << 0x000000FF << 255 << 0 << 0;
    QTest::newRow("pure green") << 0x0000FF00 << 0 << 255 << 0;
    QTest::newRow("pure blue") << 0x00FF0000 << 0 << 0 << 255;
}

void tst_Colour::channelsByMask()
{
    QFETCH(ColorRef, colour);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    const Channels c = ChannelsByMask(colour);
    QCOMPARE(c.red, red);
    QCOMPARE(c.green, green);
    QCOMPARE(c.blue, blue);
}

void tst_Colour::channelsByDivisionAgreesWithMask()
{
    const Channels worked = ChannelsByDivision(50 + 256 * 100 + 65536 * 200);
    QCOMPARE(worked, (Channels{50, 100, 200}));
    // Covers all 16777216 colours with a zero top byte.
    for (ColorRef c = 0; c <= 0xFFFFFF; ++c) {
        if (ChannelsByDivision(c) != ChannelsByMask(c))
            QFAIL(qPrintable(QStringLiteral("channels of 0x%1 differ").arg(c, 6, 16, QLatin1Char('0'))));
    }
}

// The row kernels take colours apart by shifts; the colour functions by mask.
void tst_Colour::channelsByShiftAgreesWithMask()
{
    // Both 0x80 and 0xFF set bit 31, so colours whose highest bit is on are checked too.
    for (std::uint32_t top : {0x00u, 0x01u, 0x7Fu, 0x80u, 0xFFu}) {
        for (std::uint32_t c = 0; c <= 0xFFFFFF; ++c) {
            const ColorRef colour = ColorRef(c | top << 24);
            if (ChannelsByShift(colour) != ChannelsByMask(colour))
                QFAIL(qPrintable(QStringLiteral("channels of 0x%1 differ").arg(std::uint32_t(colour), 8, 16, QLatin1Char('0'))));
        }
    }
}

void tst_Colour::clampChannel_data()
{
    QTest::addColumn<std::int32_t>("v");
    QTest::addColumn<std::int32_t>("expected");
    QTest::newRow("280") << 280 << 255;
    QTest::newRow("260") << 260 << 255;
    QTest::newRow("256") << 256 << 255;
    QTest::newRow("255") << 255 << 255;
    QTest::newRow("254") << 254 << 254;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("-5") << -5 << 0;
    QTest::newRow("-10") << -10 << 0;
}

void tst_Colour::clampChannel()
{
    QFETCH(std::int32_t, v);
    QFETCH(std::int32_t, expected);
    // Values are clamped into 0 to 255.
    QCOMPARE(ClampChannel(v), expected);
}

void tst_Colour::packColorRef_data()
{
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<ColorRef>("expected");
    QTest::newRow("43 73 137") << 43 << 73 << 137 << ColorRef(43 | 73 << 8 | 137 << 16);
    QTest::newRow("white") << 255 << 255 << 255 << ColorRef(0x00FFFFFF);
    QTest::newRow("black") << 0 << 0 << 0 << ColorRef(0);
    QTest::newRow("red") << 255 << 0 << 0 << ColorRef(0x000000FF);
    QTest::newRow("green") << 0 << 255 << 0 << ColorRef(0x0000FF00);
    QTest::newRow("blue") << 0 << 0 << 255 << ColorRef(0x00FF0000);
}

void tst_Colour::packColorRef()
{
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(ColorRef, expected);
    const ColorRef c = PackColorRef(std::int16_t(red), std::int16_t(green), std::int16_t(blue));
    QCOMPARE(c, expected);
    QCOMPARE(c & 0xFF, red);
    QCOMPARE((c >> 8) & 0xFF, green);
    QCOMPARE((c >> 16) & 0xFF, blue);
    // The packed colour has a zero top byte.
    QCOMPARE(c >> 24, 0);
}

// Every colour whose top byte is 0, taken apart and put together again.
void tst_Colour::packColorRefUndoesChannels()
{
    for (ColorRef c = 0; c <= 0xFFFFFF; ++c) {
        const Channels ch = ChannelsByShift(c);
        // Channels from ChannelsByShift must pack back to the same value.
        if (PackColorRef(std::int16_t(ch.red), std::int16_t(ch.green), std::int16_t(ch.blue)) != c)
            QFAIL(qPrintable(QStringLiteral("0x%1 does not come back").arg(c, 6, 16, QLatin1Char('0'))));
    }
}

void tst_Colour::greyOfGreysIsItself()
{
    for (int g = 0; g <= 255; ++g)
        QCOMPARE(GreyLevel(g, g, g), g);
}

void tst_Colour::monoColor_data()
{
    QTest::addColumn<ColorRef>("colour");
    QTest::addColumn<int>("grey");
    // 0 * 0.299 + 0 * 0.587 + 250 * 0.114 is exactly 28.5.
    QTest::newRow("0 0 250: tie 28.5") << rgb(0, 0, 250) << 28;
    // 59.49999999999999 in doubles; decimal arithmetic would reach 60.
    QTest::newRow("0 80 110: 59.49999999999999") << rgb(0, 80, 110) << 59;
    // 45.5 with red and green added first; red + (green + blue) gives 45.
    QTest::newRow("1 57 103: grouping") << rgb(1, 57, 103) << 46;
    // 255 * 0.299 = 76.245, rounded to 76; green gives 149.685 and so 150, blue 29.07 and so 29.
    QTest::newRow("pure red") << rgb(255, 0, 0) << 76;
    QTest::newRow("pure green") << rgb(0, 255, 0) << 150;
    QTest::newRow("pure blue") << rgb(0, 0, 255) << 29;
    QTest::newRow("white") << kWhite << 255;
    QTest::newRow("black") << kBlack << 0;
    // 14.95 + 58.7 + 22.8 = 96.45, rounded to 96.
    QTest::newRow("50 100 200") << rgb(50, 100, 200) << 96;
}

void tst_Colour::monoColor()
{
    QFETCH(ColorRef, colour);
    QFETCH(int, grey);
    // The result has all three channels equal to the grey level.
    QCOMPARE(MonoColor(colour), rgb(grey, grey, grey));
}

void tst_Colour::sepiaColor_data()
{
    QTest::addColumn<ColorRef>("colour");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    const struct {
        int grey, red, green, blue;
    } table[] = {
        {0, 0, 0, 0},        {2, 2, 2, 1},        {5, 6, 4, 4},         {15, 16, 14, 10},
        {25, 28, 22, 18},    {45, 50, 40, 31},    {55, 61, 50, 38},     {128, 141, 115, 90},
        {231, 254, 208, 162}, {232, 255, 209, 162}, {233, 255, 210, 163}, {255, 255, 230, 178},
    };
    // Each row feeds a grey with equal channels, so its level is the row's first value; red
    // reaches 255 from grey 232 on, which checks the clamp.
    for (const auto &row : table)
        QTest::addRow("grey %d", row.grey) << rgb(row.grey, row.grey, row.grey) << row.red << row.green << row.blue;
    // The factors multiply the rounded grey (28, 46), not the unrounded sum.
    QTest::newRow("0 0 250: grey 28") << rgb(0, 0, 250) << 31 << 25 << 20;
    QTest::newRow("1 57 103: grey 46") << rgb(1, 57, 103) << 51 << 41 << 32;
}

void tst_Colour::sepiaColor()
{
    QFETCH(ColorRef, colour);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QCOMPARE(SepiaColor(colour), rgb(red, green, blue));
}

void tst_Colour::brightColor_data()
{
    QTest::addColumn<ColorRef>("colour");
    QTest::addColumn<int>("flag");
    QTest::addColumn<ColorRef>("expected");
    // Brightening (flag -1) adds 10 to each channel and darkening (flag 0) subtracts 10, clamped:
    // 250 + 10 = 260 becomes 255, 5 - 10 = -5 becomes 0.
    const ColorRef c = rgb(250, 5, 128);
    QTest::newRow("brighten 250 5 128") << c << -1 << rgb(255, 15, 138);
    QTest::newRow("darken 250 5 128") << c << 0 << rgb(240, 0, 118);
    QTest::newRow("flag 1 unchanged") << c << 1 << c;
    QTest::newRow("flag -2 unchanged") << c << -2 << c;
    // Any flag but -1 and 0 leaves the colour alone.
    QTest::newRow("flag 32767 unchanged") << c << 32767 << c;
    QTest::newRow("flag -32768 unchanged") << c << -32768 << c;
    QTest::newRow("brighten white") << kWhite << -1 << kWhite;
    QTest::newRow("darken white") << kWhite << 0 << rgb(245, 245, 245);
    QTest::newRow("darken black") << kBlack << 0 << kBlack;
    QTest::newRow("brighten black") << kBlack << -1 << rgb(10, 10, 10);
    QTest::newRow("brighten 245 to the edge") << rgb(245, 244, 246) << -1 << rgb(255, 254, 255);
    QTest::newRow("darken 10 to the edge") << rgb(10, 11, 9) << 0 << rgb(0, 1, 0);
    // The unchanged result equals c, so even the no-op path drops the top byte.
    QTest::newRow("top byte, flag 1: channels only") << withTopByte(c, 0xAB) << 1 << c;
}

void tst_Colour::brightColor()
{
    QFETCH(ColorRef, colour);
    QFETCH(int, flag);
    QFETCH(ColorRef, expected);
    QCOMPARE(BrightColor(colour, std::int16_t(flag)), expected);
}

void tst_Colour::brightColorLosesWhatIsClamped()
{
    // Brightening white is clamped at 255, so darkening it afterwards gives 245 and not white;
    // black loses its darkening the same way.
    QCOMPARE(BrightColor(BrightColor(kWhite, kBrighten), kDarken), rgb(245, 245, 245));
    QCOMPARE(BrightColor(BrightColor(kBlack, kDarken), kBrighten), rgb(10, 10, 10));
}

void tst_Colour::shakeColor_data()
{
    QTest::addColumn<ColorRef>("own");
    QTest::addColumn<ColorRef>("sample");
    QTest::addColumn<ColorRef>("expected");
    // (2 * 0 + 255) / 3 = 85 exactly; (2 * 255 + 0) / 3 = 170 exactly.
    QTest::newRow("black own, white sample") << kBlack << kWhite << rgb(85, 85, 85);
    QTest::newRow("white own, black sample") << kWhite << kBlack << rgb(170, 170, 170);
    // 2/3 rounds up to 1, 1/3 down to 0, 410/3 = 136.67 up to 137,
    // 130/3 = 43.33 down to 43.
    QTest::newRow("1 0 205 over 0 1 0") << rgb(1, 0, 205) << rgb(0, 1, 0) << rgb(1, 0, 137);
    QTest::newRow("65 0 0 over 0 0 0") << rgb(65, 0, 0) << kBlack << rgb(43, 0, 0);
    // Channels blend on their own: red with red, blue with blue.
    QTest::newRow("red own, blue sample") << rgb(255, 0, 0) << rgb(0, 0, 255) << rgb(170, 0, 85);
    QTest::newRow("same colour") << rgb(12, 200, 99) << rgb(12, 200, 99) << rgb(12, 200, 99);
    // Each channel is (2 * own + sample) / 3: (20 + 40) / 3 = 20, (40 + 50) / 3 = 30, (60 + 60) /
    // 3 = 40.
    QTest::newRow("10 20 30 over 40 50 60") << rgb(10, 20, 30) << rgb(40, 50, 60) << rgb(20, 30, 40);
}

void tst_Colour::shakeColor()
{
    QFETCH(ColorRef, own);
    QFETCH(ColorRef, sample);
    QFETCH(ColorRef, expected);
    QCOMPARE(ShakeColor(own, sample), expected);
}

void tst_Colour::topByteIgnored_data()
{
    QTest::addColumn<ColorRef>("colour");
    // Six colours with four top bytes give 24 rows, each named by its hexadecimal value.
    for (ColorRef c : {rgb(0, 0, 250), rgb(1, 57, 103), rgb(250, 5, 128), kWhite, kBlack, rgb(255, 0, 0)})
        for (std::uint8_t top : {0x01, 0x7F, 0x80, 0xFF})
            QTest::addRow("0x%08x", unsigned(withTopByte(c, top))) << withTopByte(c, top);
}

void tst_Colour::topByteIgnored()
{
    QFETCH(ColorRef, colour);
    // The same colour with its top byte cleared.
    const ColorRef plain = colour & 0x00FFFFFF;
    QCOMPARE(MonoColor(colour), MonoColor(plain));
    QCOMPARE(SepiaColor(colour), SepiaColor(plain));
    // Covers brightening, darkening and the unchanged flag 1.
    for (int flag : {-1, 0, 1})
        QCOMPARE(BrightColor(colour, std::int16_t(flag)), BrightColor(plain, std::int16_t(flag)));
    // Results must come back with a zero top byte, not only match the plain colour's result.
    QCOMPARE(MonoColor(colour) >> 24, 0);
    QCOMPARE(SepiaColor(colour) >> 24, 0);
    QCOMPARE(BrightColor(colour, kBrighten) >> 24, 0);
}

QTEST_APPLESS_MAIN(tst_Colour)
#include "tst_colour.moc"
