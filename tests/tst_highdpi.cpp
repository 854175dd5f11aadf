// The main window at the scale factor that ctest sets (QT_SCALE_FACTOR): the
// same layout in logical pixels, nothing overlapping, images drawn from the
// artwork made for the scale, the picture one picture pixel per logical
// pixel without smoothing, and a picture larger than the screen shrunk in
// device pixels.

#include "fixtures.h"
#include "view/pictureboxwidget.h"
#include "pixels/qrgb.h"
#include "ui/about_window.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QtMath>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QRgb kSilver = qRgb(192, 192, 192);

// The factor this run was started with; 1 without QT_SCALE_FACTOR.
int expectedScale()
{
    bool ok = false;
    const int scale = qEnvironmentVariableIntValue("QT_SCALE_FACTOR", &ok);
    return ok ? scale : 1;
}

// A toolbar image as the artwork holds it, silver ground transparent.
QImage toolbarArt(const QString &key, int scale)
{
    QImage art(u":/toolbar/%1%2.png"_s.arg(key, scale == 2 ? u"@2x"_s : QString()));
    art = art.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x)
            if (art.pixel(x, y) == kSilver)
                art.setPixel(x, y, 0);
    return art;
}

// Where every opaque pixel of art appears unchanged in shot, if anywhere.
std::optional<QPoint> findExactly(const QImage &shot, const QImage &art)
{
    for (int top = 0; top + art.height() <= shot.height(); ++top) {
        for (int left = 0; left + art.width() <= shot.width(); ++left) {
            bool same = true;
            for (int y = 0; same && y < art.height(); ++y)
                for (int x = 0; same && x < art.width(); ++x)
                    if (qAlpha(art.pixel(x, y)) == 255)
                        same = (shot.pixel(left + x, top + y) | 0xFF000000u) == art.pixel(x, y);
            if (same)
                return QPoint(left, top);
        }
    }
    return std::nullopt;
}

QImage imageOf(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class tst_HighDpi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scaleIsInEffect();
    void layout();
    void nothingOverlaps();
    void toolbarImagesAreSharp_data();
    void toolbarImagesAreSharp();
    void windowIconsAreSharp_data();
    void windowIconsAreSharp();
    void pictureIsOnePixelPerLogicalPixel_data();
    void pictureIsOnePixelPerLogicalPixel();
    void ruleIsTwoLogicalLines();
    void ruleKeepsItsFixedLength_data();
    void ruleKeepsItsFixedLength();
    void largePictureShrunkInDevicePixels_data();
    void largePictureShrunkInDevicePixels();

private:
    std::unique_ptr<MainWindow> window;
    int scale = 1;
};

void tst_HighDpi::init()
{
    scale = expectedScale();
    window = std::make_unique<MainWindow>();
    window->endProgram = [] {};
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The fitting timer has sized the window to the picture.
    QTRY_COMPARE(window->frameGeometry().size(), window->fittedOuterSize());
}

void tst_HighDpi::cleanup()
{
    window.reset();
}

void tst_HighDpi::scaleIsInEffect()
{
    QCOMPARE(window->devicePixelRatio(), qreal(scale));
    QCOMPARE(window->pictureWidget()->devicePixelRatio(), qreal(scale));
    // The outer size is the same in logical pixels at every scale, so the
    // window covers scale times as many device pixels.
    QCOMPARE(window->frameGeometry().size(), QSize(364, 351));
    QCOMPARE(window->grab().size(), window->size() * scale);
}

void tst_HighDpi::layout()
{
    const QWidget *client = window->centralWidget();
    const QToolBar *toolbar = window->Toolbar1();
    // At the top, across the width, above the rule at 44 and 45.
    QCOMPARE(toolbar->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(toolbar->width(), client->width());
    QVERIFY2(toolbar->height() <= 44, qPrintable(QString::number(toolbar->height())));
    QVERIFY(toolbar->height() >= 22);

    const QWidget *rule = client->childAt(100, 44);
    QVERIFY(rule);
    QCOMPARE(rule->geometry().top(), 44);
    QCOMPARE(rule->height(), 2);
    QCOMPARE(rule->geometry().left(), 0);

    // The start picture with its 2-pixel border at (16, 50).
    QCOMPARE(window->pictureWidget()->geometry(), QRect(16, 50, 324, 244));
    QCOMPARE(window->pictureWidget()->contentsRect(), QRect(2, 2, 320, 240));
}

void tst_HighDpi::nothingOverlaps()
{
    const QWidget *client = window->centralWidget();
    const QToolBar *toolbar = window->Toolbar1();
    const QWidget *rule = client->childAt(100, 44);
    QVERIFY(rule);
    const QRect picture = window->pictureWidget()->geometry();

    QVERIFY(toolbar->geometry().bottom() < rule->geometry().top());
    QVERIFY(rule->geometry().bottom() < picture.top());
    QVERIFY(client->rect().contains(picture));

    int buttons = 0;
    for (QAction *action : toolbar->actions()) {
        if (action->isSeparator())
            continue;
        auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(action));
        QVERIFY2(button, qPrintable(action->text()));
        ++buttons;
        const QString name = action->text();
        // Whole inside the toolbar and as large as the caption and image ask.
        QVERIFY2(toolbar->rect().contains(button->geometry()), qPrintable(name));
        QVERIFY2(button->sizeHint().height() <= toolbar->height(), qPrintable(name));
        QVERIFY2(button->height() >= button->sizeHint().height(), qPrintable(name));
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(name));
        const QRect caption = button->fontMetrics().boundingRect(name);
        QVERIFY2(caption.width() <= button->width(), qPrintable(name));
    }
    QCOMPARE(buttons, 6);

    // Neighbouring buttons do not overlap each other.
    const QList<QAction *> actions = toolbar->actions();
    for (int i = 1; i + 1 < actions.size(); ++i) {
        QWidget *a = toolbar->widgetForAction(actions[i]);
        QWidget *b = toolbar->widgetForAction(actions[i + 1]);
        if (a && b && !actions[i]->isSeparator() && !actions[i + 1]->isSeparator())
            QVERIFY2(!a->geometry().intersects(b->geometry()), qPrintable(actions[i]->text()));
    }
}

void tst_HighDpi::toolbarImagesAreSharp_data()
{
    QTest::addColumn<QString>("key");
    for (const char *key : {"mono", "sepi", "han", "sin", "up", "down"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

void tst_HighDpi::toolbarImagesAreSharp()
{
    QFETCH(QString, key);
    QAction *action = window->Toolbar1()->findChild<QAction *>(key);
    QVERIFY(action);

    // The image list holds the artwork drawn for this scale, centred on the
    // 22 x 22 logical size.
    const QImage art = toolbarArt(key, scale);
    QVERIFY(!art.isNull());
    const QPixmap listed = action->icon().pixmap(QSize(22, 22), scale);
    QCOMPARE(listed.size(), QSize(22, 22) * scale);
    const QImage listedImage = listed.toImage().convertToFormat(QImage::Format_ARGB32);
    const QPoint offset((listedImage.width() - art.width()) / 2, (listedImage.height() - art.height()) / 2);
    QCOMPARE(listedImage.copy(QRect(offset, art.size())), art);

    // The button shows it pixel for pixel, unscaled and unsmoothed.
    QWidget *button = window->Toolbar1()->widgetForAction(action);
    QVERIFY(button);
    const QImage shot = imageOf(button->grab());
    QCOMPARE(shot.size(), button->size() * scale);
    QVERIFY2(findExactly(shot, art), qPrintable(u"the %1 artwork is not on its button"_s.arg(art.width())));
}

void tst_HighDpi::windowIconsAreSharp_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("art");
    QTest::newRow("main 16") << u"main"_s << 16 << u"lumivex-16"_s;
    QTest::newRow("main 32") << u"main"_s << 32 << u"lumivex-32"_s;
    QTest::newRow("about 16") << u"about"_s << 16 << u"about-16"_s;
    QTest::newRow("about 32") << u"about"_s << 32 << u"about-32"_s;
}

void tst_HighDpi::windowIconsAreSharp()
{
    QFETCH(QString, window);
    QFETCH(int, size);
    QFETCH(QString, art);
    AboutWindow about;
    const QIcon icon = window == u"main"_s ? this->window->windowIcon() : about.windowIcon();
    const QPixmap shown = icon.pixmap(QSize(size, size), scale);
    QCOMPARE(shown.size(), QSize(size, size) * scale);
    const QImage expected(u":/icons/%1%2.png"_s.arg(art, scale == 2 ? u"@2x"_s : QString()));
    QVERIFY(!expected.isNull());
    QCOMPARE(shown.toImage().convertToFormat(QImage::Format_ARGB32),
             expected.convertToFormat(QImage::Format_ARGB32));
}

void tst_HighDpi::pictureIsOnePixelPerLogicalPixel_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("checkerboard");
    QTest::newRow("start picture") << QSize(320, 240) << false;
    QTest::newRow("checkerboard 3 x 5") << QSize(3, 5) << true;
    QTest::newRow("checkerboard 545 x 7") << QSize(545, 7) << true;
}

void tst_HighDpi::pictureIsOnePixelPerLogicalPixel()
{
    QFETCH(QSize, size);
    QFETCH(bool, checkerboard);
    PictureBox &box = window->PictMain();
    if (checkerboard) {
        // Neighbours differ in every channel, so any smoothing shows.
        box.setPicture(Picture::make(size.width(), size.height(), [&](ColorRef *out) {
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    *out++ = (x + y) % 2 ? 0x00FF8000 + x % 7 : 0x0000FF40 + y % 5;
        }));
    }
    const Picture picture = box.image();
    QCOMPARE(QSize(picture.width(), picture.height()), size);

    PictureBoxWidget *view = window->pictureWidget();
    QCOMPARE(view->contentsRect(), QRect(QPoint(2, 2), size));
    const QImage shot = imageOf(view->grab());
    QCOMPARE(shot.size(), view->size() * scale);
    const int origin = 2 * scale;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb want = ToQRgb(picture.pixel(x, y));
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) {
                    const QRgb got = shot.pixel(origin + x * scale + dx, origin + y * scale + dy);
                    if (got != want)
                        QFAIL(qPrintable(u"picture pixel (%1, %2), device pixel (+%3, +%4): %5 instead of %6"_s
                                             .arg(x).arg(y).arg(dx).arg(dy)
                                             .arg(got, 8, 16, QChar(u'0'))
                                             .arg(want, 8, 16, QChar(u'0'))));
                }
        }
    }
}

void tst_HighDpi::ruleIsTwoLogicalLines()
{
    QWidget *rule = window->centralWidget()->childAt(100, 44);
    QVERIFY(rule);
    const QImage shot = imageOf(rule->grab());
    QCOMPARE(shot.size(), QSize(rule->width(), 2) * scale);
    // A dark line over a light one, each one logical pixel high, across the
    // whole length.
    const QRgb dark = rule->palette().color(QPalette::WindowText).rgb();
    const QRgb light = rule->palette().color(QPalette::Base).rgb();
    for (int y = 0; y < shot.height(); ++y) {
        const QRgb want = y < scale ? dark : light;
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != want)
                QFAIL(qPrintable(u"device pixel (%1, %2): %3 instead of %4"_s.arg(x).arg(y)
                                     .arg(shot.pixel(x, y), 8, 16, QChar(u'0'))
                                     .arg(want, 8, 16, QChar(u'0'))));
    }
}

void tst_HighDpi::ruleKeepsItsFixedLength_data()
{
    QTest::addColumn<QSize>("size"); // of the picture; invalid: the start picture
    QTest::addColumn<bool>("wider"); // the window than the rule, at every scale
    QTest::newRow("the start picture's window, narrower than the rule") << QSize() << false;
    QTest::newRow("a window wider than the rule") << QSize(1000, 300) << true;
    QTest::newRow("a wide photo shrunk to the screen") << QSize(8000, 2000) << true;
}

// The rule is 11880 twips long, 792 logical pixels from its first pixel to
// its last, both included, at every scale, whatever the window's width: a
// narrower window shows it across its whole width, a wider one shows it
// ending before its right edge. Checked on the device pixels of the dark
// row; this test also runs at 150 %, where a logical pixel is no whole
// number of device pixels.
void tst_HighDpi::ruleKeepsItsFixedLength()
{
    QFETCH(QSize, size);
    QFETCH(bool, wider);
    if (size.isValid())
        window->PictMain().setPicture(checkerboard(size.width(), size.height()));
    QTRY_COMPARE(window->frameGeometry().size(), window->fittedOuterSize());
    QWidget *client = window->centralWidget();
    QWidget *rule = client->childAt(100, 44);
    QVERIFY(rule);
    const int length = 11880 / 15 + 1;
    QCOMPARE(rule->geometry(), QRect(0, 44, length, 2));
    QCOMPARE(client->width() > length, wider);

    const qreal ratio = window->devicePixelRatioF();
    const QImage shot = imageOf(client->grab());
    QCOMPARE(shot.width(), qCeil(client->width() * ratio));
    const QRgb dark = rule->palette().color(QPalette::WindowText).rgb();
    const int row = qFloor(44 * ratio);
    // Device pixels wholly inside the rule are dark; those wholly past it
    // are not.
    const int darkEnd = std::min(qFloor(length * ratio), shot.width());
    const int pastStart = qCeil(length * ratio);
    for (int x = 0; x < shot.width(); ++x) {
        const bool inside = x < darkEnd, past = x >= pastStart;
        if ((inside && shot.pixel(x, row) != dark) || (past && shot.pixel(x, row) == dark))
            QFAIL(qPrintable(u"device pixel (%1, %2) of %3 at %4: %5, the rule ends at %6"_s.arg(x).arg(row)
                                 .arg(shot.width()).arg(ratio).arg(shot.pixel(x, row), 8, 16, QChar(u'0'))
                                 .arg(length * ratio)));
    }
    if (wider)
        QVERIFY(pastStart < shot.width());
    else
        QCOMPARE(darkEnd, shot.width());
}

void tst_HighDpi::largePictureShrunkInDevicePixels_data()
{
    QTest::addColumn<QSize>("size");
    // Shrunk at both scales (960 x 540 logical pixels at 2x).
    QTest::newRow("checkerboard 4001 x 2399") << QSize(4001, 2399);
    // 1:1 at 1x; at 2x the view holds more device pixels than the picture has.
    QTest::newRow("checkerboard 1000 x 600") << QSize(1000, 600);
}

// The whole picture shows, its aspect kept. Where the view has no more
// device pixels than the picture, each device pixel is the area mean of the
// picture pixels under it: a 1-pixel checkerboard shows as an even grey,
// within 127.5 / (pixels under one shown pixel) of mid-grey. Where it has
// more, the picture's own pixels show, unsmoothed: black and white only.
void tst_HighDpi::largePictureShrunkInDevicePixels()
{
    QFETCH(QSize, size);
    PictureBox &box = window->PictMain();
    box.setPicture(checkerboard(size.width(), size.height()));
    PictureBoxWidget *view = window->pictureWidget();
    const QSize area = view->viewport()->size();
    QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
    QVERIFY2(qAbs(qint64(area.width()) * size.height() - qint64(area.height()) * size.width())
                 < qMax(size.width(), size.height()),
             "aspect not kept");

    QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.setDevicePixelRatio(1);
    QCOMPARE(shot.size(), area * scale);
    const QSize image = window->fit().image;
    QCOMPARE(view->scaledImageSize(), image);
    if (image == shot.size()) {
        QCOMPARE(shot, shrunk(SurfacePixels(box.hDC()), image));
        const double under = double(size.width()) / image.width() * size.height() / image.height();
        const double spread = 127.5 / under + 1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qAbs(qGreen(shot.pixel(x, y)) - 127.5) > spread)
                    QFAIL(qPrintable(u"device pixel (%1, %2): %3, not within %4 of grey"_s.arg(x).arg(y)
                                         .arg(qGreen(shot.pixel(x, y))).arg(spread)));
    } else {
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) != qRgb(0, 0, 0) && shot.pixel(x, y) != qRgb(255, 255, 255))
                    QFAIL(qPrintable(u"device pixel (%1, %2) is smoothed: %3"_s.arg(x).arg(y)
                                         .arg(shot.pixel(x, y), 8, 16, QChar(u'0'))));
    }
}

QTEST_MAIN(tst_HighDpi)
#include "tst_highdpi.moc"
