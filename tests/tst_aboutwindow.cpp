// The About window: its texts, places, fonts and drawing, how it closes, that
// there is one at most; and the built-in artwork at its stated sizes.

#include "ui/about_window.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gathers every top-level widget that casts to AboutWindow, shown or hidden. Cleanup and the
// one-at-most tests use the count to tell whether a window was destroyed or merely hidden.
QList<AboutWindow *> openAboutWindows()
{
    QList<AboutWindow *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *about = qobject_cast<AboutWindow *>(w))
            found.append(about);
    return found;
}

// Returns whatever ShowAboutWindow gives, which may be null. A window that never becomes active
// only logs a warning, so tests that depend on focus wait for it again with QTRY.
AboutWindow *showAndWait()
{
    AboutWindow *w = ShowAboutWindow();
    if (w && !QTest::qWaitForWindowActive(w))
        qWarning("the About window did not become active");
    return w;
}

// The sixteen colours of the classic VGA palette.
const QList<QRgb> &vgaColours()
{
    // A function-local static is built once, on the first call, and the returned reference stays
    // valid for the rest of the run. qRgb sets alpha to 255, so only fully opaque pixels can match
    // an entry.
    static const QList<QRgb> colours = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    return colours;
}

// Opaque silver, the same value as the palette's qRgb(192, 192, 192). It is compared as a whole
// QRgb including alpha, so only a fully opaque silver pixel counts as mask ground.
constexpr QRgb kSilver = 0xFFC0C0C0;

// Selects what artwork() demands of an image. The two OnSilver kinds must have no alpha channel
// and a silver top-right corner. The two icon kinds must have an alpha channel and at least one
// transparent pixel. The two Vga16 kinds may use only the sixteen palette colours.
enum class Art {
    Vga16OnSilver, // 16 colours on the silver mask ground
    RgbOnSilver,   // 24-bit on the silver mask ground
    Vga16Icon,     // 16 colours and fully transparent pixels
    RgbaIcon,      // full colour with transparency
    Rgb24,         // 24-bit, no transparency
};

} // namespace
// Registers Art with the meta-type system so that QTest::addColumn<Art> and QFETCH can carry it
// through the data table.
Q_DECLARE_METATYPE(Art)

class tst_AboutWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and after each of its data rows, so each test starts with no
    // About window left over from the one before.
    void cleanup();

    void windowProperties();
    void texts();
    void textsFitTheirLabels();
    void controlPlaces_data();
    void controlPlaces();
    void labelFonts();
    void drawing();
    void focusOrder();
    void closingKeys_data();
    void closingKeys();
    void okAndCloseBox_data();
    void okAndCloseBox();
    void oneWindowAtMost();
    void freshAfterClose();

    void artwork_data();
    void artwork();
    void highDpiTwins_data();
    void highDpiTwins();
    void startAndAboutPictures();
    void scalableIcon();
};

// Deletes leftovers directly instead of closing them, so they are gone at once rather than waiting
// for deferred deletion. The final check confirms that nothing remains.
void tst_AboutWindow::cleanup()
{
    for (AboutWindow *w : openAboutWindows())
        delete w;
    QVERIFY(openAboutWindows().isEmpty());
}

void tst_AboutWindow::windowProperties()
{
    // A QPointer, so that a window destroyed before this point reads as null instead of dangling.
    QPointer<AboutWindow> w = showAndWait();
    QVERIFY(w);
    QCOMPARE(w->objectName(), u"frmAbout"_s);
    QCOMPARE(w->parentWidget(), nullptr);
    QVERIFY(!w->isModal());
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));

    const Qt::WindowFlags flags = w->windowFlags();
    // A plain window, which X11 window managers do not keep above its program.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    // With CustomizeWindowHint set, only the hints listed explicitly produce buttons: a title and
    // a close box, with no minimize or maximize button.
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    // Fixed client area at its place on the screen.
    QCOMPARE(w->minimumSize(), QSize(382, 196));
    QCOMPARE(w->maximumSize(), QSize(382, 196));
    // geometry() is the client area without the frame, placed at 156,129. Equal minimum and
    // maximum sizes are what keep it fixed.
    QCOMPARE(w->geometry(), QRect(156, 129, 382, 196));

    // The icon must offer exactly these two pixel sizes; a third, larger size would fail the
    // count.
    QCOMPARE(w->windowIcon().availableSizes().size(), 2);
    QVERIFY(w->windowIcon().availableSizes().contains(QSize(16, 16)));
    QVERIFY(w->windowIcon().availableSizes().contains(QSize(32, 32)));
}

void tst_AboutWindow::texts()
{
    AboutWindow *w = showAndWait();
    // Every text is compared character for character, so any change of wording, spelling or
    // spacing in the window fails here.
    QCOMPARE(w->windowTitle(), u"Korvane Lumivexのバージョン情報"_s);
    QCOMPARE(w->Label1()->text(), u"Lumivex"_s);
    QCOMPARE(w->Label2()->text(), u"Virsion.1.00"_s);
    QCOMPARE(w->Label4()->text(), u"For 32-bit Windows 98/95/NT"_s);
    QCOMPARE(w->cmdOK()->text(), u"OK"_s);

    // The copyright notice: two lines, each within the label's width, so that
    // no further break is made.
    const QStringList lines = w->Label3()->text().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(w->Label3()->text().contains(u"Lumivex"_s));
    const QFontMetrics fm(w->Label3()->font());
    for (const QString &line : lines)
        QVERIFY2(fm.horizontalAdvance(line) <= w->Label3()->width(), qPrintable(line));
}

// Each label's text, laid out in its width and font, leaves no ink below the
// label's height: nothing of it is cut off.
void tst_AboutWindow::textsFitTheirLabels()
{
    AboutWindow *w = showAndWait();
    for (QLabel *label : {w->Label1(), w->Label2(), w->Label3(), w->Label4()}) {
        // The page is 100 rows high, far taller than the tallest label at 25, so text that wraps
        // past the label's height still lands on the page and can be found.
        QImage page(label->width(), 100, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        p.setFont(label->font());
        p.setPen(Qt::black);
        // Uses the label's own alignment plus word wrap, the same layout flags a word-wrapping
        // label uses; controlPlaces requires wordWrap on these labels.
        p.drawText(QRect(0, 0, label->width(), page.height()), int(label->alignment()) | Qt::TextWordWrap,
                   label->text());
        p.end();
        // Rows are scanned from top to bottom and each non-white pixel overwrites the value, so it
        // ends at the lowest inked row. It stays -1 if nothing was drawn, which the next check
        // rejects so that an empty text cannot pass.
        int lowestInk = -1;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixel(x, y) != qRgb(255, 255, 255))
                    lowestInk = y;
        QVERIFY2(lowestInk >= 0, qPrintable(label->objectName()));
        // In a label 25 high, ink reaching row 24 passes and ink on row 25 fails.
        QVERIFY2(lowestInk < label->height(),
                 qPrintable(u"%1: ink down to row %2"_s.arg(label->objectName()).arg(lowestInk)));
    }
}

void tst_AboutWindow::controlPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    // Rectangles are x, y, width and height within the window. picIcon is 74x174: the 70x170
    // picture plus a 2-pixel border on every side, which is why drawing() finds the picture at
    // 16+2, 8+2.
    QTest::newRow("picIcon") << u"picIcon"_s << QRect(16, 8, 74, 174);
    QTest::newRow("Label1") << u"Label1"_s << QRect(104, 8, 233, 25);
    QTest::newRow("Label2") << u"Label2"_s << QRect(232, 40, 121, 17);
    QTest::newRow("Label3") << u"Label3"_s << QRect(104, 72, 265, 25);
    QTest::newRow("Label4") << u"Label4"_s << QRect(104, 104, 273, 17);
    QTest::newRow("cmdOK") << u"cmdOK"_s << QRect(280, 160, 92, 23);
}

void tst_AboutWindow::controlPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    AboutWindow *w = showAndWait();
    // Controls are looked up by object name, so renaming one fails at the null check instead of
    // later.
    auto *control = w->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), w);
    QCOMPARE(control->geometry(), place);
    QVERIFY(control->isVisible());
    // picIcon is a QLabel holding a picture, not text, so the text-label rules do not apply to it.
    // The init-statement keeps label scoped to this if.
    if (auto *label = qobject_cast<QLabel *>(control); label && name != u"picIcon"_s) {
        QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
        QVERIFY(label->wordWrap());
        QCOMPARE(label->frameShape(), QFrame::NoFrame);
    }
}

void tst_AboutWindow::labelFonts()
{
    AboutWindow *w = showAndWait();
    // Order matters: the first family is preferred and the second is the fallback, and
    // f.families() must return the same list in the same order.
    const QStringList families = {u"ＭＳ Ｐゴシック"_s, u"IPAPGothic"_s};
    for (const auto &[label, size] : {std::pair{w->Label1(), 18}, std::pair{w->Label2(), 12}}) {
        const QFont f = label->font();
        QCOMPARE(f.families(), families);
        QCOMPARE(f.pointSize(), size);
        QCOMPARE(f.weight(), QFont::Normal);
        QVERIFY(!f.italic() && !f.underline() && !f.strikeOut());
        // The face actually used is the first of the two that is installed.
        const QString used = QFontInfo(f).family();
        // Checked only when at least one of the two faces is installed. Otherwise the system
        // substitutes some other face and there is nothing to check.
        if (QFontDatabase::hasFamily(families[0]) || QFontDatabase::hasFamily(families[1]))
            QVERIFY2(families.contains(used), qPrintable(used));
    }
    // The other two labels keep the window's default font.
    const QFont standard = QApplication::font(w->Label3());
    for (QLabel *label : {w->Label3(), w->Label4()}) {
        QCOMPARE(label->font().family(), standard.family());
        QCOMPARE(label->font().pointSizeF(), standard.pointSizeF());
    }
}

void tst_AboutWindow::drawing()
{
    AboutWindow *w = showAndWait();
    // grab() renders only the client area, whose size must equal the fixed 382x196. Converting to
    // RGB32 makes every pixel compare as opaque.
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), QSize(382, 196));
    // The palette's window colour, which shows wherever nothing is drawn.
    const QRgb face = w->palette().color(QPalette::Window).rgb();
    const QRgb white = qRgb(255, 255, 255), grey = qRgb(128, 128, 128);

    // Separator: grey on row 144 from x 96 to 378, white below it to 377.
    QCOMPARE(shot.pixel(96, 144), grey);
    QCOMPARE(shot.pixel(237, 144), grey);
    QCOMPARE(shot.pixel(378, 144), grey);
    QCOMPARE(shot.pixel(379, 144), face);
    QCOMPARE(shot.pixel(95, 144), face);
    QCOMPARE(shot.pixel(96, 145), white);
    QCOMPARE(shot.pixel(377, 145), white);
    QCOMPARE(shot.pixel(378, 145), face);
    QCOMPARE(shot.pixel(237, 143), face);
    QCOMPARE(shot.pixel(237, 146), face);

    // The picture sits inside the 2-pixel border, corner to corner.
    const QImage picture(u":/pictures/about.png"_s);
    QCOMPARE(picture.size(), QSize(70, 170));
    // Samples the four corners and one inner point. The offset 18,10 is the control's origin 16,8
    // plus the 2-pixel border.
    for (const QPoint p : {QPoint(0, 0), QPoint(69, 0), QPoint(35, 30), QPoint(0, 169),
                           QPoint(69, 169)})
        QCOMPARE(shot.pixel(p + QPoint(18, 10)), picture.pixel(p));
    // The border is drawn around it, not the picture.
    QVERIFY(shot.pixel(16, 8) != picture.pixel(0, 0));
    // 89,181 is the control's last pixel (16+74-1, 8+174-1), where the border must show instead of
    // the picture's corner.
    QVERIFY(shot.pixel(89, 181) != picture.pixel(69, 169));
}

void tst_AboutWindow::focusOrder()
{
    AboutWindow *w = showAndWait();
    // QTRY, because focus arrives only after the window system activates the window. Tab then
    // cycles between just two stops, OK and the picture, since every label refuses focus.
    QTRY_COMPARE(QApplication::focusWidget(), w->cmdOK());
    QTest::keyClick(w->cmdOK(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->picIcon());
    QTest::keyClick(w->picIcon(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->cmdOK());
    for (QLabel *label : {w->Label1(), w->Label2(), w->Label3(), w->Label4()})
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
}

void tst_AboutWindow::closingKeys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    // Each of the three closing keys is tried from each of the two controls that can take focus.
    QTest::newRow("Return on OK") << u"cmdOK"_s << int(Qt::Key_Return);
    QTest::newRow("keypad Enter on OK") << u"cmdOK"_s << int(Qt::Key_Enter);
    QTest::newRow("Esc on OK") << u"cmdOK"_s << int(Qt::Key_Escape);
    QTest::newRow("Return on picture") << u"picIcon"_s << int(Qt::Key_Return);
    QTest::newRow("keypad Enter on picture") << u"picIcon"_s << int(Qt::Key_Enter);
    QTest::newRow("Esc on picture") << u"picIcon"_s << int(Qt::Key_Escape);
}

void tst_AboutWindow::closingKeys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QPointer<AboutWindow> w = showAndWait();
    auto *target = w->findChild<QWidget *>(focus);
    // Focus is set and then awaited, so that the key goes to the intended control and not to
    // whichever had focus before.
    target->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key));
    QTRY_VERIFY(w.isNull()); // destroyed, not only hidden
    QVERIFY(openAboutWindows().isEmpty());
}

void tst_AboutWindow::okAndCloseBox_data()
{
    QTest::addColumn<bool>("viaOk");
    QTest::newRow("click OK") << true;
    QTest::newRow("close box") << false;
}

void tst_AboutWindow::okAndCloseBox()
{
    QFETCH(bool, viaOk);
    QPointer<AboutWindow> w = showAndWait();
    if (viaOk)
        QTest::mouseClick(w->cmdOK(), Qt::LeftButton);
    else
        QVERIFY(w->close());
    QTRY_VERIFY(w.isNull());
}

void tst_AboutWindow::oneWindowAtMost()
{
    QPointer<AboutWindow> first = showAndWait();
    QVERIFY(first);

    // Another window comes in front; showing again brings the same About
    // window back and activates it.
    QWidget other;
    // A parentless QWidget is a top-level window of its own. It lives on the stack, so it is
    // destroyed when the test returns.
    other.setWindowTitle(u"other"_s);
    other.show();
    other.activateWindow();
    // The other window must really take activation; otherwise the About window becoming active
    // again would prove nothing.
    QVERIFY(QTest::qWaitForWindowActive(&other));

    AboutWindow *second = ShowAboutWindow();
    // Showing again must return the existing object, not a new one, and the count confirms no
    // second window was created.
    QCOMPARE(second, first.data());
    QCOMPARE(openAboutWindows().size(), 1);
    QTRY_COMPARE(QApplication::activeWindow(), second);
    QVERIFY(second->isVisible());
}

// What a window shows: its place, and each control's place and text.
static QStringList looks(const AboutWindow *w)
{
    const auto rect = [](const QRect &r) {
        // Formats a rectangle as "x,y wxh"; Label1, for example, gives "104,8 233x25".
        return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // Lists the window's place, then each label's place and text, the picture's pixel size and the
    // OK button. Comparing these lists prints the differing entry when they do not match.
    QStringList seen{rect(w->geometry())};
    for (const QLabel *label : {w->picIcon(), w->Label1(), w->Label2(), w->Label3(), w->Label4()})
        seen << label->objectName() + u" "_s + rect(label->geometry()) + u" "_s + label->text();
    seen << u"picture %1x%2"_s.arg(w->picIcon()->pixmap().width()).arg(w->picIcon()->pixmap().height());
    seen << u"cmdOK "_s + rect(w->cmdOK()->geometry()) + u" "_s + w->cmdOK()->text();
    return seen;
}

void tst_AboutWindow::freshAfterClose()
{
    QPointer<AboutWindow> first = showAndWait();
    // Snapshot taken before the window is disturbed, so it holds the original text and place.
    const QStringList firstLooks = looks(first);
    // Disturb the first window, so that a window merely hidden and shown
    // again would be told from a new one.
    first->Label1()->setText(u"changed"_s);
    first->move(300, 300);
    first->picIcon()->setFocus();
    // Escape on the picture destroys the window, as closingKeys requires; the QTRY waits for the
    // deferred deletion.
    QTest::keyClick(first->picIcon(), Qt::Key_Escape);
    QTRY_VERIFY(first.isNull());

    AboutWindow *again = showAndWait();
    QVERIFY(again);
    QCOMPARE(openAboutWindows().size(), 1);
    // Matching looks show the new window has "Lumivex" and its original place, not "changed" at
    // 300,300. Focus returns to OK.
    QCOMPARE(looks(again), firstLooks);
    QTRY_COMPARE(QApplication::focusWidget(), again->cmdOK());
}

void tst_AboutWindow::artwork_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Art>("kind");
    // addRow formats its name printf-style. mono and sin are 22x22 in 16 colours on silver; sepi
    // and han are 24-bit on the same ground.
    for (const char *key : {"mono", "sin"})
        QTest::addRow("toolbar %s", key)
            << u":/toolbar/%1.png"_s.arg(QLatin1String(key)) << QSize(22, 22) << Art::Vga16OnSilver;
    for (const char *key : {"sepi", "han"})
        QTest::addRow("toolbar %s", key)
            << u":/toolbar/%1.png"_s.arg(QLatin1String(key)) << QSize(22, 22) << Art::RgbOnSilver;
    for (const char *key : {"up", "down"})
        QTest::addRow("toolbar %s", key)
            << u":/toolbar/%1.png"_s.arg(QLatin1String(key)) << QSize(16, 16) << Art::Vga16OnSilver;
    QTest::newRow("start picture") << u":/pictures/start.png"_s << QSize(320, 240) << Art::Rgb24;
    QTest::newRow("About picture") << u":/pictures/about.png"_s << QSize(70, 170) << Art::Rgb24;
    // lumivex and about each come at 16 and 32 as 16-colour icons; lumivex alone adds four larger
    // sizes with full alpha, giving sixteen rows in all.
    for (const char *icon : {"lumivex", "about"}) {
        for (int size : {16, 32})
            QTest::addRow("%s icon %d", icon, size)
                << u":/icons/%1-%2.png"_s.arg(QLatin1String(icon)).arg(size) << QSize(size, size)
                << Art::Vga16Icon;
    }
    for (int size : {48, 64, 128, 256})
        QTest::addRow("lumivex icon %d", size)
            << u":/icons/lumivex-%1.png"_s.arg(size) << QSize(size, size) << Art::RgbaIcon;
}

void tst_AboutWindow::artwork()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(Art, kind);
    // Loaded from the resource system. A missing or unreadable file gives a null image, reported
    // with its path.
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);

    const bool onSilver = kind == Art::Vga16OnSilver || kind == Art::RgbOnSilver;
    const bool clear = kind == Art::Vga16Icon || kind == Art::RgbaIcon;
    QCOMPARE(image.hasAlphaChannel(), clear);

    // ARGB32 makes pixel() return a real alpha value for every source format, including palette
    // images.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int ground = 0, transparent = 0, drawn = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = argb.pixel(x, y);
            if (qAlpha(c) == 0) {
                ++transparent;
                continue;
            }
            // For RgbaIcon the expected value is the pixel's own alpha, so any partial
            // transparency passes. Every other kind must be fully opaque wherever it is not fully
            // clear; a 16-colour icon pixel at alpha 128 fails.
            QCOMPARE(qAlpha(c), clear && kind == Art::RgbaIcon ? qAlpha(c) : 255);
            if (c == kSilver)
                ++ground;
            else
                ++drawn;
            if (kind == Art::Vga16OnSilver || kind == Art::Vga16Icon)
                QVERIFY2(vgaColours().contains(c), qPrintable(u"(%1,%2) %3"_s.arg(x).arg(y).arg(c, 8, 16)));
            if (onSilver) {
                // A colour close to the mask colour would show as a pale
                // fringe once the ground is made transparent.
                const bool nearSilver = qAbs(qRed(c) - 192) < 16 && qAbs(qGreen(c) - 192) < 16
                    && qAbs(qBlue(c) - 192) < 16;
                QVERIFY2(c == kSilver || !nearSilver, qPrintable(u"(%1,%2)"_s.arg(x).arg(y)));
            }
        }
    }
    // At least one pixel must be neither transparent nor mask ground, so a blank image fails.
    QVERIFY(drawn > 0);
    if (onSilver) {
        QCOMPARE(argb.pixel(argb.width() - 1, 0), kSilver); // the ground shows in a corner
        QVERIFY(ground > 0);
    }
    // Icon kinds must actually use their transparency, not merely carry an alpha channel.
    if (clear)
        QVERIFY(transparent > 0);
}

void tst_AboutWindow::highDpiTwins_data()
{
    QTest::addColumn<QString>("base");
    // Bases are given without an extension; the test adds ".png" and "@2x.png" to each.
    for (const char *key : {"mono", "sepi", "han", "sin", "up", "down"})
        QTest::addRow("toolbar %s", key) << u":/toolbar/%1"_s.arg(QLatin1String(key));
    for (const char *icon : {"lumivex-16", "lumivex-32", "about-16", "about-32"})
        QTest::addRow("icon %s", icon) << u":/icons/%1"_s.arg(QLatin1String(icon));
}

// Each @2x image is twice the size of its base and loads with a device pixel
// ratio of 2, so that it stands in for the base at that ratio.
void tst_AboutWindow::highDpiTwins()
{
    QFETCH(QString, base);
    const QImage one(base + u".png"_s);
    const QImage two(base + u"@2x.png"_s);
    QVERIFY(!one.isNull() && !two.isNull());
    QCOMPARE(two.size(), one.size() * 2);
    QCOMPARE(two.devicePixelRatio(), 2.0);
    // The device-independent size is the size divided by the ratio: a 44x44 twin at ratio 2 gives
    // 22x22, which must equal its base.
    QCOMPARE(two.deviceIndependentSize(), QSizeF(one.size()));
    QCOMPARE(two.hasAlphaChannel(), one.hasAlphaChannel());
    // Toolbar twins keep the silver mask ground in the same top-right corner as their bases.
    if (base.startsWith(u":/toolbar/"_s))
        QCOMPARE(two.pixel(two.width() - 1, 0), kSilver);
}

// The start picture runs from red on the left to blue on the right; the About
// picture from black at the top to blue at the bottom, with yellow in its
// upper part.
void tst_AboutWindow::startAndAboutPictures()
{
    const QImage start(u":/pictures/start.png"_s);
    // Samples the top, middle and bottom rows. The left pixel's red must exceed twice its blue:
    // (200,0,90) passes, (200,0,100) fails.
    for (int y : {0, 120, 239}) {
        const QRgb left = start.pixel(0, y), right = start.pixel(319, y);
        QVERIFY(qRed(left) > 2 * qBlue(left));
        QVERIFY(qBlue(right) > 2 * qRed(right));
    }

    const QImage about(u":/pictures/about.png"_s);
    const QRgb top = about.pixel(2, 0), bottom = about.pixel(2, 169);
    // A channel sum under 24 means nearly black; column 2 is sampled at both the top and the
    // bottom row.
    QVERIFY(qRed(top) + qGreen(top) + qBlue(top) < 24);
    QVERIFY(qBlue(bottom) > 200 && qRed(bottom) < 40);
    int yellowAbove = 0, yellowBelow = 0;
    for (int y = 0; y < about.height(); ++y)
        for (int x = 0; x < about.width(); ++x) {
            const QRgb c = about.pixel(x, y);
            if (qRed(c) > 220 && qGreen(c) > 170 && qBlue(c) < 90)
                ++(y < about.height() / 2 ? yellowAbove : yellowBelow);
        }
    QVERIFY(yellowAbove > 200);
    QCOMPARE(yellowBelow, 0);
}

void tst_AboutWindow::scalableIcon()
{
    QFile svg(u":/icons/lumivex.svg"_s);
    // Reads the SVG as raw text and checks only its opening tag, its 256 by 256 viewBox and its
    // closing tag; it does not render the image.
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    QVERIFY(text.startsWith("<svg "));
    QVERIFY(text.contains("viewBox=\"0 0 256 256\""));
    QVERIFY(text.trimmed().endsWith("</svg>"));
}

// QTEST_MAIN creates the QApplication that the widget tests need before running the slots, and the
// moc include supplies the meta-object for the class defined in this file.
QTEST_MAIN(tst_AboutWindow)
#include "tst_aboutwindow.moc"
