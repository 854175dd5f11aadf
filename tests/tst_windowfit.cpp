// The window's size for its picture on a screen, and where its frame goes.
//
// The rules are the main window's: margins of 550 and 1600 twips, minimums
// of 5460 and 3500, a 2-pixel border, the view at (16, 80) under a 30-pixel
// menu bar; the frame adds 2 across and 24 down, a scroll bar takes 15. So a
// view of outer size b asks for a frame max(b + 37, 364) wide and
// max(b + 107, 233) high, and a 1920 x 1080 area holds a view of at most
// 1883 x 973 (a picture of 1879 x 969).

#include "ui/windowfit.h"

#include <QTest>

namespace {

// The margins and minimums are the rules' own.
WindowFitRules mainWindowRules()
{
    WindowFitRules rules;
    rules.border = 2;
    rules.viewPlace = QPoint(16, 80);
    return rules;
}

const QSize kDecoration(2, 24);
const QRect kFullHd(0, 0, 1920, 1080);

} // namespace

class tst_WindowFit : public QObject
{
    Q_OBJECT

private slots:
    void fit_data();
    void fit();
    void place_data();
    void place();
};

void tst_WindowFit::fit_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("actualSize");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("image");

    const QRect laptop(0, 0, 1280, 800); // 2560 x 1600 device pixels at 2
    // The formula alone: 5410 x 5260 twips, the width held at its minimum.
    QTest::newRow("formula: start picture") << QSize(320, 240) << kFullHd << 1.0 << false << QSize(362, 327)
                                            << QSize(324, 244) << 1.0 << QSize(0, 0);
    QTest::newRow("formula: no screen bound") << QSize(6000, 4000) << QRect() << 1.0 << false
                                              << QSize(6039, 4087) << QSize(6004, 4004) << 1.0 << QSize(0, 0);
    QTest::newRow("formula: empty picture") << QSize(0, 0) << kFullHd << 1.0 << false << QSize(362, 209)
                                            << QSize(4, 4) << 1.0 << QSize(0, 0);
    QTest::newRow("just fits") << QSize(1879, 969) << kFullHd << 1.0 << false << QSize(1918, 1056)
                               << QSize(1883, 973) << 1.0 << QSize(0, 0);
    QTest::newRow("one pixel too wide") << QSize(1880, 969) << kFullHd << 1.0 << false << QSize(1918, 1055)
                                        << QSize(1883, 972) << 1879.0 / 1880 << QSize(1879, 968);
    QTest::newRow("one pixel too tall") << QSize(1879, 970) << kFullHd << 1.0 << false << QSize(1916, 1056)
                                        << QSize(1881, 973) << 969.0 / 970 << QSize(1877, 969);
    // 1000 * 1879 / 6000 = 313.2 and 1200 * 969 / 6000 = 193.8.
    QTest::newRow("wide") << QSize(6000, 1000) << kFullHd << 1.0 << false << QSize(1918, 400) << QSize(1883, 317)
                          << 1879.0 / 6000 << QSize(1879, 313);
    QTest::newRow("tall") << QSize(1200, 6000) << kFullHd << 1.0 << false << QSize(362, 1056) << QSize(198, 973)
                          << 969.0 / 6000 << QSize(194, 969);
    QTest::newRow("wider than the screen but short: minimum height")
        << QSize(3000, 100) << kFullHd << 1.0 << false << QSize(1918, 209) << QSize(1883, 67) << 1879.0 / 3000
        << QSize(1879, 63);
    QTest::newRow("extreme 1 x 100000: a view 1 pixel wide")
        << QSize(1, 100000) << kFullHd << 1.0 << false << QSize(362, 1056) << QSize(5, 973) << 969.0 / 100000
        << QSize(1, 969);
    QTest::newRow("extreme 100000 x 1: a view 1 pixel high")
        << QSize(100000, 1) << kFullHd << 1.0 << false << QSize(1918, 209) << QSize(1883, 5) << 1879.0 / 100000
        << QSize(1879, 1);
    QTest::newRow("an area smaller than the minimum window")
        << QSize(640, 480) << QRect(0, 0, 300, 200) << 1.0 << false << QSize(362, 209) << QSize(5, 5) << 1.0 / 640
        << QSize(1, 1);
    QTest::newRow("a panel on top: only the area's size counts")
        << QSize(6000, 1000) << QRect(0, 30, 1920, 1080) << 1.0 << false << QSize(1918, 400) << QSize(1883, 317)
        << 1879.0 / 6000 << QSize(1879, 313);
    // 5640 * 689 / 3172 = 1225.07; at 2 the device image is twice the view.
    QTest::newRow("HiDPI 2: image in device pixels")
        << QSize(5640, 3172) << laptop << 2.0 << false << QSize(1264, 776) << QSize(1229, 693) << 689.0 / 3172
        << QSize(2450, 1378);
    QTest::newRow("HiDPI 1.5: device pixels rounded")
        << QSize(5640, 3172) << laptop << 1.5 << false << QSize(1264, 776) << QSize(1229, 693) << 689.0 / 3172
        << QSize(1838, 1034);
    // 1300 * 689 / 900 = 995.2: 1990 x 1378 device pixels, more than the picture.
    QTest::newRow("HiDPI 2, mild scale: the image no larger than the picture")
        << QSize(1300, 900) << laptop << 2.0 << false << QSize(1034, 776) << QSize(999, 693) << 689.0 / 900
        << QSize(1300, 900);
    QTest::newRow("HiDPI 2, a picture that fits: no image") << QSize(320, 240) << laptop << 2.0 << false
                                                            << QSize(362, 327) << QSize(324, 244) << 1.0 << QSize(0, 0);

    QTest::newRow("actual size: a picture that fits changes nothing")
        << QSize(320, 240) << kFullHd << 1.0 << true << QSize(362, 327) << QSize(324, 244) << 1.0 << QSize(0, 0);
    QTest::newRow("actual size: both bars") << QSize(6000, 4000) << kFullHd << 1.0 << true << QSize(1918, 1056)
                                            << QSize(1883, 973) << 1.0 << QSize(0, 0);
    QTest::newRow("actual size: wide and short, a bar across")
        << QSize(3000, 100) << kFullHd << 1.0 << true << QSize(1918, 209) << QSize(1883, 119) << 1.0 << QSize(0, 0);
    QTest::newRow("actual size: the bar down brings the bar across")
        << QSize(1870, 2000) << kFullHd << 1.0 << true << QSize(1918, 1056) << QSize(1883, 973) << 1.0 << QSize(0, 0);
    QTest::newRow("actual size: the bar down alone") << QSize(1000, 2000) << kFullHd << 1.0 << true
                                                     << QSize(1054, 1056) << QSize(1019, 973) << 1.0 << QSize(0, 0);
    QTest::newRow("actual size: extreme 1 x 100000") << QSize(1, 100000) << kFullHd << 1.0 << true
                                                     << QSize(362, 1056) << QSize(20, 973) << 1.0 << QSize(0, 0);
}

void tst_WindowFit::fit()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, available);
    QFETCH(double, ratio);
    QFETCH(bool, actualSize);
    QFETCH(QSize, client);
    QFETCH(QSize, view);
    QFETCH(double, scale);
    QFETCH(QSize, image);
    WindowFitRequest request;
    request.picture = picture;
    request.decoration = kDecoration;
    request.available = available;
    request.devicePixelRatio = ratio;
    request.actualSize = actualSize;
    request.scrollBarExtent = 15;
    const WindowFit fit = FitWindow(mainWindowRules(), request);
    QCOMPARE(fit.client, client);
    QCOMPARE(fit.view, view);
    QCOMPARE(fit.scale, scale);
    QCOMPARE(fit.image, image);
}

void tst_WindowFit::place_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");
    const QRect belowPanel(0, 30, 1366, 738);
    QTest::newRow("inside: stays") << QRect(100, 100, 500, 400) << kFullHd << QPoint(100, 100);
    QTest::newRow("touching the far edges: stays") << QRect(1420, 680, 500, 400) << kFullHd << QPoint(1420, 680);
    QTest::newRow("over the right and bottom: just back")
        << QRect(1600, 900, 500, 400) << kFullHd << QPoint(1420, 680);
    QTest::newRow("over the left and top: just in") << QRect(-50, -20, 500, 400) << kFullHd << QPoint(0, 0);
    QTest::newRow("larger than the area: its top-left corner")
        << QRect(100, 100, 2000, 1200) << kFullHd << QPoint(0, 0);
    QTest::newRow("under a panel: below it") << QRect(10, 0, 500, 400) << belowPanel << QPoint(10, 30);
    QTest::newRow("under a panel, over the far edges")
        << QRect(1000, 500, 500, 400) << belowPanel << QPoint(866, 368);
    QTest::newRow("a second screen to the right") << QRect(1900, 50, 500, 400) << QRect(1920, 0, 1366, 768)
                                                  << QPoint(1920, 50);
    QTest::newRow("no area: stays") << QRect(-50, -20, 500, 400) << QRect() << QPoint(-50, -20);
}

void tst_WindowFit::place()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);
    QCOMPARE(PlaceFrame(frame, available), topLeft);
}

QTEST_APPLESS_MAIN(tst_WindowFit)
#include "tst_windowfit.moc"
