// The conversion between ColorRef and Qt's pixel, against Qt's own channel
// functions.

#include "pixels/qrgb.h"

#include <QList>
#include <QTest>

class tst_QRgb : public QObject
{
    Q_OBJECT

private slots:
    void colours_data();
    void colours();
    void everyColourBothWays();
    void rows_data();
    void rows();
};

void tst_QRgb::colours_data()
{
    QTest::addColumn<ColorRef>("colour");
    QTest::addColumn<QRgb>("pixel");
    QTest::newRow("red") << ColorRef(0x000000FF) << QRgb(0xFFFF0000);
    QTest::newRow("green") << ColorRef(0x0000FF00) << QRgb(0xFF00FF00);
    QTest::newRow("blue") << ColorRef(0x00FF0000) << QRgb(0xFF0000FF);
    QTest::newRow("0x00332211") << ColorRef(0x00332211) << QRgb(0xFF112233);
    QTest::newRow("black") << kBlack << QRgb(0xFF000000);
    QTest::newRow("white") << kWhite << QRgb(0xFFFFFFFF);
}

void tst_QRgb::colours()
{
    QFETCH(ColorRef, colour);
    QFETCH(QRgb, pixel);
    QCOMPARE(ToQRgb(colour), pixel);
    QCOMPARE(FromQRgb(pixel), colour);
    // The ColorRef's top byte and Qt's alpha do not reach the other side.
    QCOMPARE(ToQRgb(ColorRef(std::uint32_t(colour) | 0xA5000000u)), pixel);
    QCOMPARE(ToQRgb(ColorRef(std::uint32_t(colour) | 0xFF000000u)), pixel);
    QCOMPARE(FromQRgb(pixel & 0x00FFFFFFu), colour);
    QCOMPARE(FromQRgb((pixel & 0x00FFFFFFu) | 0x80000000u), colour);
}

// Each of the 2^24 colours: Qt reads the same channels out of the pixel, the
// pixel is opaque, and the way back gives the colour again.
void tst_QRgb::everyColourBothWays()
{
    for (std::uint32_t c = 0; c <= 0xFFFFFF; ++c) {
        const auto colour = ColorRef(c);
        const QRgb pixel = ToQRgb(colour);
        if (qRed(pixel) != int(c & 0xFF) || qGreen(pixel) != int(c >> 8 & 0xFF) || qBlue(pixel) != int(c >> 16)
            || qAlpha(pixel) != 255 || FromQRgb(pixel) != colour)
            QFAIL(qPrintable(QStringLiteral("colour 0x%1 gives pixel 0x%2")
                                 .arg(c, 6, 16, QLatin1Char('0'))
                                 .arg(pixel, 8, 16, QLatin1Char('0'))));
    }
}

void tst_QRgb::rows_data()
{
    QTest::addColumn<int>("n");
    for (int n : {0, 1, 7, 37})
        QTest::addRow("%d pixels", n) << n;
}

// The row functions give the single conversions, out of place and in place,
// and write nothing past the row.
void tst_QRgb::rows()
{
    QFETCH(int, n);
    constexpr std::uint32_t kSentinel = 0x5A5A5A5A;
    QList<ColorRef> colours;
    for (int i = 0; i < n; ++i)
        colours << ColorRef(std::uint32_t(i) * 0x9E3779B9u);
    QList<QRgb> pixels;
    for (ColorRef c : colours)
        pixels << ToQRgb(c);

    QList<QRgb> toQt(n + 1, kSentinel);
    ToQRgbRow(colours.constData(), toQt.data(), std::size_t(n));
    QCOMPARE(toQt.takeLast(), kSentinel);
    QCOMPARE(toQt, pixels);

    QList<ColorRef> back(n + 1, ColorRef(kSentinel));
    FromQRgbRow(pixels.constData(), back.data(), std::size_t(n));
    QCOMPARE(back.takeLast(), ColorRef(kSentinel));
    for (int i = 0; i < n; ++i)
        QCOMPARE(back[i], ColorRef(std::uint32_t(colours[i]) & 0x00FFFFFFu));

    // In place, as the loader converts decoded rows where they lie.
    QList<QRgb> inPlace = pixels;
    QRgb *memory = inPlace.data();
    FromQRgbRow(memory, reinterpret_cast<ColorRef *>(memory), std::size_t(n));
    const auto *row = reinterpret_cast<const ColorRef *>(memory);
    QCOMPARE(QList<ColorRef>(row, row + n), back);
}

QTEST_APPLESS_MAIN(tst_QRgb)
#include "tst_qrgb.moc"
