// The main window: its properties, menus, toolbar, fitting to the picture
// and its screen, the shrunk and the actual-size view, the menu commands
// through their shortcuts and the end of the program. The screens are a
// 1920 x 1080 one with a 1366 x 768 one to its right (screens/*.json).

#include "effects/effects.h"
#include "fixtures.h"
#include "picture/commondialog.h"
#include "picture/passes.h"
#include "view/pictureboxwidget.h"
#include "files/filefailurewording.h"
#include "files/pictureloader.h"
#include "files/picturesaver.h"
#include "pixels/pixelbuffer.h"
#include "pixels/qrgb.h"
#include "ui/screencursor.h"
#include "ui/commands.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QMimeData>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drags urls over w and drops them there; whether the drop was taken.
bool drop(QWidget *w, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(w, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    dropped.ignore();
    QApplication::sendEvent(w, &dropped);
    return dropped.isAccepted();
}

QWidget *topLevelTitled(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// What the view shows inside its border, in device pixels.
QImage shown(PictureBoxWidget *view)
{
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the 1:1 view shows other than picture's pixels from (left, top) on;
// empty when it shows them all exactly.
QString firstDifference(const QImage &shot, const Picture &picture, int left, int top)
{
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != ToQRgb(picture.pixel(left + x, top + y)))
                return u"shown pixel (%1, %2)"_s.arg(x).arg(y);
    return {};
}

const QRect kFullHd(0, 0, 1920, 1080);

// What the vibration pass runs after each row, besides the event loop.
std::function<void()> onPendingEvents;

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void properties();
    void menus();
    void toolbar();
    void fitting_data();
    void fitting();
    void framePlacement_data();
    void framePlacement();
    void anotherScreenFitsAgain();
    void actualSize_data();
    void actualSize();
    void whatEndsActualSize_data();
    void whatEndsActualSize();
    void shrunkViewFollowsCommands_data();
    void shrunkViewFollowsCommands();
    void toolbarButtons_data();
    void toolbarButtons();
    void droppedFileOpens_data();
    void droppedFileOpens();
    void shortcuts_data();
    void shortcuts();
    void openEffectSaveRoundTrip_data();
    void openEffectSaveRoundTrip();
    void failuresAreTold_data();
    void failuresAreTold();
    void uncaughtFailureLeavesNothingBehind();
    void busyWhileReading_data();
    void busyWhileReading();
    void versionShowsOneAboutWindow();
    void closingEndsProgram();
    void commandsInsideShake_data();
    void commandsInsideShake();
    void closingInsideShakeEndsAtOnce();

private:
    void answerDialogs();

    std::unique_ptr<MainWindow> window;
    std::deque<std::optional<QString>> answers; // next dialog answers, in order
    QList<CommonDialog::Kind> asked;
    QList<QString> startedOn;
    QList<MousePointer> pointerInDialogs;
    int ended = 0;
    QStringList told;
    QTemporaryDir dir;
};

void tst_MainWindow::init()
{
    answers.clear();
    asked.clear();
    startedOn.clear();
    pointerInDialogs.clear();
    ended = 0;
    told.clear();
    window = std::make_unique<MainWindow>();
    window->endProgram = [this] { ++ended; };
    window->showFileFailure = [this](const QString &text) { told << text; };
    answerDialogs();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void tst_MainWindow::cleanup()
{
    SetPixelAllocationFilter(nullptr);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != window.get())
            w->close();
    window.reset();
}

void tst_MainWindow::answerDialogs()
{
    window->CommonDialog1().setPresenter([this](const CommonDialog &d, CommonDialog::Kind kind) {
        asked << kind;
        startedOn << d.FileName;
        pointerInDialogs << CurrentMousePointer();
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer.swap(answers.front());
            answers.pop_front();
        }
        return answer;
    });
}

void tst_MainWindow::properties()
{
    QCOMPARE(window->windowTitle(), u"Lumivex"_s);
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!window->windowIcon().isNull());
    // The start picture, 320 x 240 with a 2-pixel border: 4860 x 3660 twips.
    QCOMPARE(window->PictMain().Width(), 4860.0f);
    QCOMPARE(window->PictMain().Height(), 3660.0f);
    QCOMPARE(window->PictMain().scaleMode(), ScaleMode::Twips);
    QVERIFY(window->PictSub().isEmpty());
    QVERIFY(window->OpenedPath().isEmpty());
}

void tst_MainWindow::menus()
{
    QStringList seen;
    for (QAction *menu : window->menuBar()->actions()) {
        seen << menu->text();
        for (QAction *item : menu->menu()->actions()) {
            // Paste is greyed while the clipboard holds nothing to paste.
            QCOMPARE(item->isEnabled(), item != window->pasteAction());
            QVERIFY(item->isVisible() && !item->isChecked());
            seen << (item->isSeparator() ? u"-"_s : item->text() + u" | "_s + item->shortcut().toString());
        }
    }
    const QStringList expected = {
        u"ファイル (&F)"_s,
        u"開く   　　　　          | Ctrl+O"_s,
        u"上書き保存　　　　 | Ctrl+S"_s,
        u"名前を付けて保存 | Ctrl+E"_s,
        u"-"_s,
        u"終了 | Ctrl+Q"_s,
        u"編集(&V)"_s,
        u"元に戻す | Ctrl+Z"_s,
        u"-"_s,
        u"コピー | Ctrl+C"_s,
        u"貼り付け | Ctrl+V"_s,
        u"表示(&D)"_s,
        u"実際のサイズ | Ctrl+0"_s,
        u"ヘルプ(&H)"_s,
        u"バージョン情報  | Ctrl+A"_s,
    };
    QCOMPARE(seen, expected);
    // The captions keep their spaces: 18 and 9 characters.
    QCOMPARE(window->menuBar()->actions()[0]->menu()->actions()[0]->text().size(), 18);
    QCOMPARE(window->menuBar()->actions()[0]->menu()->actions()[1]->text().size(), 9);
    // Each menu its own access key.
    QSet<QChar> keys;
    for (QAction *menu : window->menuBar()->actions()) {
        const qsizetype amp = menu->text().indexOf(u'&');
        QVERIFY2(amp >= 0 && !keys.contains(menu->text()[amp + 1].toUpper()), qPrintable(menu->text()));
        keys.insert(menu->text()[amp + 1].toUpper());
    }
    QVERIFY(window->actualSizeAction()->isCheckable());
}

void tst_MainWindow::toolbar()
{
    QStringList seen;
    for (QAction *a : window->Toolbar1()->actions()) {
        seen << (a->isSeparator() ? u"-"_s : a->objectName() + u" "_s + a->text());
        if (!a->isSeparator())
            QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
    }
    // Keys and captions, in toolbar order: vibration before the brightness pair.
    QCOMPARE(seen, QStringList({u"-"_s, u"mono モノクロ"_s, u"sepi セピア"_s, u"han 反転"_s, u"sin 振動効果"_s,
                                u"up 揮度UP"_s, u"down DOWN"_s, u"-"_s}));
    // Across the whole client width, at the top, above the etched rule at 44.
    QCOMPARE(window->Toolbar1()->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(window->Toolbar1()->width(), window->centralWidget()->width());
    QVERIFY(window->Toolbar1()->height() <= 44);
}

void tst_MainWindow::fitting_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QSize>("view"); // with its border
    // Outer size = max(box + 550, 5460) x max(box + 1600, 3500) twips, box =
    // the view, 15 twips to the pixel, rounded to whole pixels: box + 37 and
    // box + 107 pixels. 1920 x 1080 holds a box of 1883 x 973 at most.
    QTest::newRow("start picture") << QSize(320, 240) << QSize(364, 351) << QSize(324, 244);
    QTest::newRow("tiny: both minimums") << QSize(1, 1) << QSize(364, 233) << QSize(5, 5);
    QTest::newRow("wide") << QSize(545, 3) << QSize(586, 233) << QSize(549, 7);
    QTest::newRow("tall") << QSize(3, 545) << QSize(364, 656) << QSize(7, 549);
    QTest::newRow("just fits the screen") << QSize(1879, 969) << QSize(1920, 1080) << QSize(1883, 973);
    // 969 * 1879 / 1880 = 968.5
    QTest::newRow("one pixel too wide: shrunk") << QSize(1880, 969) << QSize(1920, 1079) << QSize(1883, 972);
    // 3000 * 969 / 2000 = 1453.5
    QTest::newRow("larger than the screen: shrunk") << QSize(3000, 2000) << QSize(1495, 1080) << QSize(1458, 973);
    QTest::newRow("taller than the screen") << QSize(400, 3000) << QSize(364, 1080) << QSize(133, 973);
    QTest::newRow("wider than the screen but short") << QSize(5000, 60) << QSize(1920, 233) << QSize(1883, 27);
    QTest::newRow("1 x 100000: a view 1 pixel wide") << QSize(1, 100000) << QSize(364, 1080) << QSize(5, 973);
    QTest::newRow("100000 x 1: a view 1 pixel high") << QSize(100000, 1) << QSize(1920, 233) << QSize(1883, 5);
}

// The window follows the picture at once, without waiting for a tick, and
// its whole frame lies on the screen; a shrunk view keeps the image the
// fitting asks for, and none when it shows the picture 1:1.
void tst_MainWindow::fitting()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, outer);
    QFETCH(QSize, view);
    window->PictMain().setPicture(variedPicture(picture.width(), picture.height()));
    QCOMPARE(window->fittedOuterSize(), outer);
    QCOMPARE(window->frameGeometry().size(), outer);
    QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
    QCOMPARE(window->minimumSize(), window->maximumSize()); // fixed border
    QCOMPARE(window->pictureWidget()->size(), view);
    QCOMPARE(window->pictureWidget()->pos(), QPoint(16, 50));
    window->pictureWidget()->viewport()->repaint();
    QCOMPARE(window->pictureWidget()->scaledImageSize(), window->fit().image);
    QCOMPARE(window->fit().image.isEmpty(), view == picture + QSize(4, 4));
}

void tst_MainWindow::framePlacement_data()
{
    QTest::addColumn<QPoint>("from"); // the frame's top-left corner before
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QPoint>("to");
    // 800 x 600 asks for an 841 x 711 frame; 3000 x 2000 for 1495 x 1080.
    QTest::newRow("room where it is: stays") << QPoint(100, 100) << QSize(800, 600) << QPoint(100, 100);
    QTest::newRow("past the far edges: back just enough") << QPoint(1500, 700) << QSize(800, 600)
                                                           << QPoint(1079, 369);
    QTest::newRow("shrunk to the screen's height: to the top") << QPoint(1500, 700) << QSize(3000, 2000)
                                                               << QPoint(425, 0);
    QTest::newRow("same size: stays where it is, even half off")
        << QPoint(1800, 900) << QSize(320, 240) << QPoint(1800, 900);
}

// A frame that changes its size keeps its top-left corner where it can;
// otherwise it moves just far enough to lie on the screen. One that keeps
// its size stays where it was put.
void tst_MainWindow::framePlacement()
{
    QFETCH(QPoint, from);
    QFETCH(QSize, picture);
    QFETCH(QPoint, to);
    window->move(from);
    QTRY_COMPARE(window->frameGeometry().topLeft(), from);
    window->PictMain().setPicture(variedPicture(picture.width(), picture.height()));
    QTRY_COMPARE(window->frameGeometry().topLeft(), to);
    QCOMPARE(window->frameGeometry().size(), window->fittedOuterSize());
}

// On another screen the window fits again, to that screen's area.
void tst_MainWindow::anotherScreenFitsAgain()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    window->PictMain().setPicture(variedPicture(1500, 900)); // 1:1 on the larger screen only
    QCOMPARE(window->pictureWidget()->size(), QSize(1504, 904));

    window->move(1950, 10);
    QTRY_COMPARE(window->screen(), screens[1]);
    // 1500 * 657 / 900 = 1095: the 1366 x 768 screen holds a 1329 x 661 box.
    QTRY_COMPARE(window->pictureWidget()->size(), QSize(1099, 661));
    QCOMPARE(window->frameGeometry(), QRect(1950, 0, 1136, 768));

    window->move(100, 100);
    QTRY_COMPARE(window->screen(), screens[0]);
    QTRY_COMPARE(window->pictureWidget()->size(), QSize(1504, 904));
    QCOMPARE(window->frameGeometry(), QRect(100, 69, 1541, 1011));
}

void tst_MainWindow::actualSize_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("view"); // at actual size, with its border and scroll bars
    QTest::newRow("a picture that fits: nothing changes") << QSize(320, 240) << QSize(324, 244);
    QTest::newRow("larger than the screen: the most the screen holds")
        << QSize(3000, 2000) << QSize(1883, 973);
}

// Ctrl+0 shows the picture 1:1 from its top-left corner, exactly, the
// window still on its screen; where it does not fit, it scrolls by the
// scroll bars, the arrow and page keys and the wheel. Ctrl+0 again shows it
// whole.
void tst_MainWindow::actualSize()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, view);
    const Picture p = variedPicture(picture.width(), picture.height());
    window->PictMain().setPicture(p);
    PictureBoxWidget *widget = window->pictureWidget();
    const QSize wholeView = widget->size();
    const QSize wholeWindow = window->frameGeometry().size();
    const bool fits = wholeView == picture + QSize(4, 4);
    QWidget *focused = QApplication::focusWidget();

    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    QVERIFY(window->actualSizeAction()->isChecked());
    QVERIFY(widget->actualSize());
    QCOMPARE(widget->size(), view);
    QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
    QCOMPARE(window->frameGeometry().size(), fits ? wholeWindow : kFullHd.size());
    QScrollBar *across = widget->horizontalScrollBar();
    QScrollBar *down = widget->verticalScrollBar();
    QCOMPARE(across->isVisible(), !fits);
    QCOMPARE(down->isVisible(), !fits);
    QCOMPARE(QPoint(across->value(), down->value()), QPoint(0, 0));
    QImage shot = shown(widget);
    QCOMPARE(shot.size(), fits ? picture : widget->viewport()->size());
    QCOMPARE(firstDifference(shot, p, 0, 0), QString());
    QCOMPARE(QApplication::focusWidget(), fits ? focused : widget);

    if (!fits) {
        QTest::keyClick(widget, Qt::Key_Right);
        QTest::keyClick(widget, Qt::Key_PageDown);
        const QPoint scrolled(across->value(), down->value());
        QVERIFY(scrolled.x() > 0);
        QCOMPARE(scrolled.y(), widget->viewport()->height());
        QCOMPARE(firstDifference(shown(widget), p, scrolled.x(), scrolled.y()), QString());
        QTest::keyClick(widget, Qt::Key_PageUp);
        QCOMPARE(down->value(), 0);
        QWheelEvent wheel(QPointF(10, 10), widget->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget->viewport(), &wheel);
        QVERIFY(down->value() > 0);
        QCOMPARE(firstDifference(shown(widget), p, across->value(), down->value()), QString());
    }

    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    QVERIFY(!window->actualSizeAction()->isChecked());
    QCOMPARE(widget->size(), wholeView);
    QCOMPARE(window->frameGeometry().size(), wholeWindow);
    QVERIFY(!across->isVisible() && !down->isVisible());
    QCOMPARE(QApplication::focusWidget(), focused);
}

using WindowCommand = std::function<void(MainWindow &, const QString &folder)>;

void tst_MainWindow::whatEndsActualSize_data()
{
    QTest::addColumn<WindowCommand>("command");
    QTest::addColumn<bool>("whole");
    const auto openOf = [this](const char16_t *name) {
        return WindowCommand([this, name](MainWindow &w, const QString &folder) {
            answers = {folder + u'/' + QString::fromUtf16(name)};
            w.openFile();
        });
    };
    QTest::newRow("open of another size") << openOf(u"other.bmp") << true;
    QTest::newRow("open of the same size") << openOf(u"same.bmp") << true;
    QTest::newRow("an open that fails") << openOf(u"missing.bmp") << false;
    QTest::newRow("a drop") << WindowCommand([](MainWindow &w, const QString &folder) {
        QVERIFY(drop(&w, {QUrl::fromLocalFile(folder + u"/other.bmp"_s)}));
    }) << true;
    QTest::newRow("an effect") << WindowCommand([](MainWindow &w, const QString &) {
        MonoCommand(w.PictMain(), w.PictSub());
    }) << false;
    QTest::newRow("undo") << WindowCommand([](MainWindow &w, const QString &) { w.undo(); }) << false;
}

// Each Open starts with the whole picture, from the top-left corner; other
// commands leave the view as it is.
void tst_MainWindow::whatEndsActualSize()
{
    QFETCH(WindowCommand, command);
    QFETCH(bool, whole);
    const Picture large = variedPicture(2500, 1500);
    SavePicture(variedPicture(2000, 1200, 1), dir.filePath(u"other.bmp"_s));
    SavePicture(variedPicture(2500, 1500, 2), dir.filePath(u"same.bmp"_s));
    window->PictMain().setPicture(large);
    window->actualSizeAction()->trigger();
    PictureBoxWidget *widget = window->pictureWidget();
    widget->verticalScrollBar()->setValue(100);

    command(*window, dir.path());
    QCOMPARE(window->actualSizeAction()->isChecked(), !whole);
    QCOMPARE(widget->actualSize(), !whole);
    QCOMPARE(widget->size(), window->fit().view);
    if (whole) {
        QCOMPARE(widget->verticalScrollBar()->value(), 0);
        QVERIFY(widget->size().width() < window->PictMain().pixelWidth());
    }
}

void tst_MainWindow::shrunkViewFollowsCommands_data()
{
    QTest::addColumn<QString>("caption"); // a toolbar button's; none: undo
    for (const EffectButton &button : EffectButtons())
        QTest::newRow(button.key) << QString::fromUtf16(button.caption);
    QTest::newRow("undo") << QString();
}

// A command on a picture larger than the screen makes the shrunk image again
// once, every row of it; the view then shows the area means of the new
// picture. A repaint while the vibration pass lets events run, before it has
// written anything, scales nothing.
void tst_MainWindow::shrunkViewFollowsCommands()
{
    QFETCH(QString, caption);
    window->PictMain().setPicture(variedPicture(2400, 1600));
    MonoCommand(window->PictMain(), window->PictSub()); // something to undo
    PictureBoxWidget *widget = window->pictureWidget();
    const QSize image = window->fit().image;
    QCOMPARE(image, QSize(1454, 969)); // 2400 * 969 / 1600 = 1453.5
    const std::int64_t before = widget->rowsScaled();

    int passRows = 0;
    std::int64_t scaledInPass = -1;
    onPendingEvents = [&] {
        if (++passRows != 3)
            return;
        const std::int64_t then = widget->rowsScaled();
        widget->viewport()->repaint();
        scaledInPass = widget->rowsScaled() - then;
    };
    if (caption.isEmpty())
        window->undo();
    else
        ToolbarButtonClick(caption, window->PictMain(), window->PictSub());
    onPendingEvents = nullptr;

    if (passRows > 0)
        QCOMPARE(scaledInPass, 0);
    QCOMPARE(widget->rowsScaled() - before, image.height());
    QCOMPARE(shown(widget), shrunk(SurfacePixels(window->PictMain().hDC()), image));
}

using PointFunction = std::function<ColorRef(ColorRef)>;

void tst_MainWindow::toolbarButtons_data()
{
    QTest::addColumn<int>("tabs"); // -1: a mouse click; else Tabs from the first button, focused at start
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<PointFunction>("effect");
    const PointFunction mono = MonoColor, sepia = SepiaColor, invert = [](ColorRef c) { return c ^ 0xFFFFFF; },
                        up = [](ColorRef c) { return BrightColor(c, -1); },
                        down = [](ColorRef c) { return BrightColor(c, 0); };
    QTest::newRow("mono by the mouse") << -1 << 0 << u"モノクロ"_s << mono;
    QTest::newRow("sepia by the mouse") << -1 << 0 << u"セピア"_s << sepia;
    QTest::newRow("invert by the mouse") << -1 << 0 << u"反転"_s << invert;
    QTest::newRow("bright up by the mouse") << -1 << 0 << u"揮度UP"_s << up;
    QTest::newRow("bright down by the mouse") << -1 << 0 << u"DOWN"_s << down;
    QTest::newRow("mono by Space, focused at start") << 0 << int(Qt::Key_Space) << u"モノクロ"_s << mono;
    QTest::newRow("sepia by Return after one Tab") << 1 << int(Qt::Key_Return) << u"セピア"_s << sepia;
    QTest::newRow("invert by Enter after two Tabs") << 2 << int(Qt::Key_Enter) << u"反転"_s << invert;
    QTest::newRow("bright down by Space after five Tabs") << 5 << int(Qt::Key_Space) << u"DOWN"_s << down;
}

// Each button runs its command on a click. Tab reaches the buttons in
// toolbar order, each named by its caption for assistive technology, and
// Space, Return and Enter press it.
void tst_MainWindow::toolbarButtons()
{
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(QString, caption);
    QFETCH(PointFunction, effect);
    const Picture before = variedPicture(31, 17);
    window->PictMain().setPicture(before);

    if (tabs < 0) {
        QAction *button = nullptr;
        for (QAction *a : window->Toolbar1()->actions())
            if (a->text() == caption)
                button = a;
        QVERIFY(button);
        auto *tool = qobject_cast<QToolButton *>(window->Toolbar1()->widgetForAction(button));
        QVERIFY(tool);
        QTest::mouseClick(tool, Qt::LeftButton);
    } else {
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto *focused = qobject_cast<QToolButton *>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->accessibleName(), caption);
        QCOMPARE(focused->defaultAction()->text(), caption);
        QTest::keyClick(focused, Qt::Key(key));
    }
    QCOMPARE(window->PictMain().image(), mapped(before, effect));
    QCOMPARE(window->PictSub().picture(), before);
    QCOMPARE(CurrentMousePointer(), MousePointer::Default);
}

void tst_MainWindow::droppedFileOpens_data()
{
    QTest::addColumn<QList<QUrl>>("urls"); // names in the test folder
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("opened");
    const auto local = [](const char16_t *name) { return QUrl(u"file:"_s + QString::fromUtf16(name)); };
    QTest::newRow("a picture file") << QList<QUrl>{local(u"dropped.bmp")} << true << u"dropped.bmp"_s;
    QTest::newRow("several files: the first opens")
        << QList<QUrl>{local(u"dropped.bmp"), local(u"photo_v1.bmp")} << true << u"dropped.bmp"_s;
    QTest::newRow("no local file") << QList<QUrl>{QUrl(u"https://example.org/dropped.bmp"_s)} << false
                                   << u"photo_v1.bmp"_s;
}

// A picture file dropped on the window opens as Open opens it: undo copy,
// picture, remembered path.
void tst_MainWindow::droppedFileOpens()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, taken);
    QFETCH(QString, opened);
    const Picture first = variedPicture(7, 5);
    const Picture dropped = variedPicture(13, 11);
    SavePicture(first, dir.filePath(u"photo_v1.bmp"_s));
    SavePicture(dropped, dir.filePath(u"dropped.bmp"_s));
    answers = {dir.filePath(u"photo_v1.bmp"_s)};
    window->openFile();

    for (QUrl &url : urls)
        if (url.scheme() == u"file"_s)
            url = QUrl::fromLocalFile(dir.filePath(url.path()));
    QCOMPARE(drop(window.get(), urls), taken);
    QCOMPARE(window->OpenedPath(), dir.filePath(opened));
    QCOMPARE(window->PictMain().image(), taken ? dropped : first);
    QCOMPARE(window->frameGeometry().size(), window->fittedOuterSize());
    if (taken)
        QCOMPARE(window->PictSub().picture(), first);
    QVERIFY(told.isEmpty());
}

void tst_MainWindow::shortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<CommonDialog::Kind>>("dialogs");
    QTest::newRow("Ctrl+O: open") << int(Qt::Key_O) << QList<CommonDialog::Kind>{CommonDialog::Kind::Open};
    QTest::newRow("Ctrl+S before any open: save as") << int(Qt::Key_S) << QList<CommonDialog::Kind>{CommonDialog::Kind::Save};
    QTest::newRow("Ctrl+E: save as") << int(Qt::Key_E) << QList<CommonDialog::Kind>{CommonDialog::Kind::Save};
    QTest::newRow("Ctrl+Z: undo, no dialog") << int(Qt::Key_Z) << QList<CommonDialog::Kind>{};
}

void tst_MainWindow::shortcuts()
{
    QFETCH(int, key);
    QFETCH(QList<CommonDialog::Kind>, dialogs);
    QTest::keyClick(window.get(), Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(asked, dialogs);
    if (key == Qt::Key_Z) // undo with an empty holder whitens the picture
        QCOMPARE(window->PictMain().image().pixel(0, 0), kWhite);
}

void tst_MainWindow::openEffectSaveRoundTrip_data()
{
    QTest::addColumn<QSize>("picture"); // odd widths: BMP rows are padded
    QTest::addColumn<bool>("actualSize");
    QTest::newRow("1:1") << QSize(545, 3) << false;
    QTest::newRow("larger than the screen, shrunk") << QSize(2501, 1503) << false;
    QTest::newRow("larger than the screen, at actual size") << QSize(2501, 1503) << true;
}

// Open, an effect, Save and Save As work on the picture's own pixels
// whatever the view shows.
void tst_MainWindow::openEffectSaveRoundTrip()
{
    QFETCH(QSize, picture);
    QFETCH(bool, actualSize);
    const Picture original = variedPicture(picture.width(), picture.height());
    const QString opened = dir.filePath(u"写真 one.jpg"_s);
    SavePicture(original, opened); // BMP data under a .jpg name

    answers = {opened};
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(window->OpenedPath(), opened);
    QCOMPARE(window->PictMain().image(), original);
    QTRY_COMPARE(window->frameGeometry().size(), window->fittedOuterSize());
    if (actualSize)
        QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(window->pictureWidget()->actualSize(), actualSize);

    MonoCommand(window->PictMain(), window->PictSub());
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier); // over the opened file, no dialog
    QCOMPARE(asked.size(), 1);
    QCOMPARE(LoadPicture(opened), mapped(original, MonoColor));

    // Save As starts on the opened file's path; the name is used as typed.
    const QString other = dir.filePath(u"no extension"_s);
    answers = {other};
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(startedOn.last(), opened);
    QCOMPARE(LoadPicture(other), mapped(original, MonoColor));
    QCOMPARE(window->OpenedPath(), opened);
    QVERIFY(told.isEmpty());
}

void tst_MainWindow::failuresAreTold_data()
{
    QTest::addColumn<QString>("how"); // "open", "save as" or "drop"
    QTest::addColumn<QString>("name");
    QTest::addColumn<FileProblem>("problem");
    QTest::newRow("save as into a missing folder")
        << u"save as"_s << u"missing folder/out.bmp"_s << FileProblem::Missing;
    QTest::newRow("open of a file that is no picture") << u"open"_s << u"notes.txt"_s << FileProblem::NotAPicture;
    QTest::newRow("open of a missing file") << u"open"_s << u"photo_v2.jpg"_s << FileProblem::Missing;
    QTest::newRow("drop of a file that is no picture") << u"drop"_s << u"notes.txt"_s << FileProblem::NotAPicture;
}

// A file that cannot be opened or saved is told once, in the words written
// for its problem, with its name; the picture, the undo copy and the
// remembered path stay as they were.
void tst_MainWindow::failuresAreTold()
{
    QFETCH(QString, how);
    QFETCH(QString, name);
    QFETCH(FileProblem, problem);
    const Picture first = variedPicture(7, 5);
    const QString opened = dir.filePath(u"photo_v1.bmp"_s);
    SavePicture(first, opened);
    writeBytes(dir.filePath(u"notes.txt"_s), "not a picture\n");
    answers = {opened};
    window->openFile();
    MonoCommand(window->PictMain(), window->PictSub());
    const Picture shown = window->PictMain().image();

    const QString target = dir.filePath(name);
    if (how == u"drop"_s) {
        QVERIFY(drop(window.get(), {QUrl::fromLocalFile(target)}));
    } else {
        answers = {target};
        QTest::keyClick(window.get(), how == u"open"_s ? Qt::Key_O : Qt::Key_E, Qt::ControlModifier);
    }
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0],
             FileFailureMessage(how == u"save as"_s ? FileAction::Save : FileAction::Open, target,
                                PictureFileError(problem)));
    QCOMPARE(window->PictMain().image(), shown);
    QCOMPARE(window->PictSub().picture(), first);
    QCOMPARE(window->OpenedPath(), opened);
    if (how == u"save as"_s)
        QVERIFY(!QFile::exists(target));
}

void tst_MainWindow::uncaughtFailureLeavesNothingBehind()
{
    const Picture before = window->PictMain().image();
    static int refusals;
    for (const char16_t *caption : {u"モノクロ", u"振動効果"}) {
        refusals = 1; // the undo copy, outside any guard
        SetPixelAllocationFilter([](std::size_t) { return refusals-- <= 0; });
        QAction *button = nullptr;
        for (QAction *a : window->Toolbar1()->actions())
            if (a->text() == QString::fromUtf16(caption))
                button = a;
        QVERIFY(button);
        button->trigger();
        SetPixelAllocationFilter(nullptr);
        QCOMPARE(window->PictMain().image(), before);
        QCOMPARE(CurrentMousePointer(), MousePointer::Default);
        QCOMPARE(window->PictMain().scaleMode(), ScaleMode::Twips);
    }
    QVERIFY(window->isVisible());
}

void tst_MainWindow::busyWhileReading_data()
{
    QTest::addColumn<QString>("how"); // "open", "drop" or "command line"
    QTest::addColumn<bool>("fails");  // the read runs out of memory
    for (const char *how : {"open", "drop", "command line"}) {
        QTest::addRow("%s", how) << QString::fromLatin1(how) << false;
        QTest::addRow("%s, failing", how) << QString::fromLatin1(how) << true;
    }
}

// Whichever way a picture opens, the pointer shows busy while its file is
// read (seen at the read's first pixel allocation), not while the Open
// dialog is up, and is the default one again afterwards, also when the
// read fails.
void tst_MainWindow::busyWhileReading()
{
    QFETCH(QString, how);
    QFETCH(bool, fails);
    const QString file = dir.filePath(u"read.bmp"_s);
    SavePicture(variedPicture(9, 7), file);
    static std::optional<MousePointer> whileReading;
    static bool refuse;
    whileReading.reset();
    refuse = fails;
    SetPixelAllocationFilter([](std::size_t) {
        if (whileReading)
            return true;
        whileReading = CurrentMousePointer();
        return !refuse;
    });

    if (how == u"open"_s) {
        answers = {file};
        window->openFile();
        QCOMPARE(pointerInDialogs, QList<MousePointer>{MousePointer::Default});
    } else if (how == u"drop"_s) {
        QVERIFY(drop(window.get(), {QUrl::fromLocalFile(file)}));
    } else {
        window->openPath(file);
    }
    SetPixelAllocationFilter(nullptr);

    QCOMPARE(whileReading, std::optional(MousePointer::Hourglass));
    QCOMPARE(CurrentMousePointer(), MousePointer::Default);
    QCOMPARE(told.size(), fails ? 1 : 0);
    QCOMPARE(window->OpenedPath(), fails ? QString() : file);
}

void tst_MainWindow::versionShowsOneAboutWindow()
{
    const QString title = u"Korvane Lumivexのバージョン情報"_s;
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    QWidget *about = topLevelTitled(title);
    QVERIFY(about);
    // The main window stays usable and a second request brings up the same one.
    QApplication::setActiveWindow(window.get());
    window->showVersion();
    QCOMPARE(topLevelTitled(title), about);
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        count += w->isVisible() && w->windowTitle() == title;
    QCOMPARE(count, 1);
}

void tst_MainWindow::closingEndsProgram()
{
    window->showVersion();
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(ended, 1);
    // The close box too.
    window->show();
    QVERIFY(window->close());
    QCOMPARE(ended, 2);
}

// The pictures a command inside a vibration pass works with.
struct InsideShake {
    Picture before; // the picture when the pass began, also in before.bmp
    Picture blend;  // what the pass makes of it
    Picture other;  // another size, in other.bmp
    QString opened, otherFile, savedAs;
};
using InnerCommand = std::function<void(const InsideShake &)>;
using AfterPass = std::function<void(const InsideShake &)>; // checks, once the pass has ended

void tst_MainWindow::commandsInsideShake_data()
{
    QTest::addColumn<InnerCommand>("inner");
    // The pointer as the inner command leaves it, while the pass still runs.
    QTest::addColumn<MousePointer>("pointerAfterInner");
    QTest::addColumn<AfterPass>("after");

    const auto button = [this](const char16_t *caption) {
        return InnerCommand([this, caption](const InsideShake &) {
            ToolbarButtonClick(QString::fromUtf16(caption), window->PictMain(), window->PictSub());
        });
    };
    // The blend of the picture as it was when the pass began, whatever the
    // inner command did to it; the undo copy is of that picture too.
    const AfterPass blended = [this](const InsideShake &p) {
        QCOMPARE(window->PictMain().image(), p.blend);
        QCOMPARE(window->PictSub().picture(), p.before);
    };
    const auto blendedAnd = [blended](AfterPass more) {
        return AfterPass([blended, more](const InsideShake &p) {
            blended(p);
            more(p);
        });
    };
    constexpr MousePointer wait = MousePointer::Hourglass;
    constexpr MousePointer plain = MousePointer::Default;

    QTest::newRow("mono") << button(u"モノクロ") << plain << blended;
    QTest::newRow("sepia") << button(u"セピア") << plain << blended;
    QTest::newRow("invert leaves the pointer alone") << button(u"反転") << wait << blended;
    QTest::newRow("shake") << button(u"振動効果") << plain << blended;
    QTest::newRow("bright up") << button(u"揮度UP") << plain << blended;
    QTest::newRow("bright down") << button(u"DOWN") << plain << blended;
    QTest::newRow("undo") << InnerCommand([this](const InsideShake &) { window->undo(); }) << wait << blended;
    QTest::newRow("save writes the picture as it was then")
        << InnerCommand([this](const InsideShake &) { window->save(); }) << wait
        << blendedAnd([](const InsideShake &p) { QCOMPARE(LoadPicture(p.opened), p.before); });
    QTest::newRow("save as writes the picture as it was then")
        << InnerCommand([this](const InsideShake &p) {
               answers = {p.savedAs};
               window->saveAs();
           })
        << wait << blendedAnd([](const InsideShake &p) { QCOMPARE(LoadPicture(p.savedAs), p.before); });
    QTest::newRow("version") << InnerCommand([this](const InsideShake &) { window->showVersion(); }) << wait
                             << blendedAnd([](const InsideShake &) {
                                    QVERIFY(topLevelTitled(u"Korvane Lumivexのバージョン情報"_s));
                                });
    QTest::newRow("close") << InnerCommand([this](const InsideShake &) { window->quit(); }) << wait
                           << blendedAnd([this](const InsideShake &) { QCOMPARE(ended, 1); });
    // The pass ends without its final copy: the new file shows exactly, and
    // its undo copy is the picture from before the pass.
    QTest::newRow("open of another size")
        << InnerCommand([this](const InsideShake &p) {
               answers = {p.otherFile};
               window->openFile();
           })
        << wait << AfterPass([this](const InsideShake &p) {
               QCOMPARE(window->OpenedPath(), p.otherFile);
               QCOMPARE(window->PictMain().image(), p.other);
               QCOMPARE(window->PictSub().picture(), p.before);
           });
}

// The vibration pass lets events run after each row: any command can run to
// its end inside it, on the picture as it was (the pass writes only at its
// end); then the pass writes its blend of that picture, clipped to whatever
// picture is there by then. After an Open it writes nothing.
void tst_MainWindow::commandsInsideShake()
{
    QFETCH(InnerCommand, inner);
    QFETCH(MousePointer, pointerAfterInner);
    QFETCH(AfterPass, after);

    InsideShake p{variedPicture(23, 19), {}, variedPicture(11, 29), dir.filePath(u"before.bmp"_s),
                  dir.filePath(u"other.bmp"_s), dir.filePath(u"inside.bmp"_s)};
    SavePicture(p.before, p.opened);
    SavePicture(p.other, p.otherFile);
    answers = {p.opened};
    window->openFile();
    QCOMPARE(window->PictMain().image(), p.before);
    PictureBox reference;
    reference.setPicture(p.before);
    ShakeBlit(reference.hDC(), 23, 19, reference.hDC(), 7, 4);
    p.blend = reference.image();

    int rows = 0;
    Picture seenByInner;
    MousePointer pointer = MousePointer::Default;
    onPendingEvents = [&] {
        if (++rows != 3)
            return;
        seenByInner = window->PictMain().image();
        inner(p);
        pointer = CurrentMousePointer();
    };
    ShakeCommand(window->PictMain(), window->PictSub());
    onPendingEvents = nullptr;

    QCOMPARE(seenByInner, p.before);
    QCOMPARE(pointer, pointerAfterInner);
    after(p);
    QCOMPARE(CurrentMousePointer(), MousePointer::Default);
    QCOMPARE(window->PictMain().scaleMode(), ScaleMode::Twips);
}

void tst_MainWindow::closingInsideShakeEndsAtOnce()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {u"--close-inside-shake"_s});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("closing"));
}

static int closeInsideShake(int argc, char **argv)
{
    QApplication app(argc, argv);
    MainWindow window; // its own endProgram
    window.show();
    int rows = 0;
    SetPendingEventsHook(nullptr);
    onPendingEvents = [&] {
        if (++rows == 3) {
            std::printf("closing\n");
            std::fflush(stdout);
            window.close();
        }
    };
    SetPendingEventsHook([] { onPendingEvents(); });
    for (QAction *a : window.Toolbar1()->actions())
        if (a->text() == u"振動効果"_s)
            a->trigger();
    std::printf("the pass went on\n");
    return 3;
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--close-inside-shake") == 0)
        return closeInsideShake(argc, argv);
    QApplication app(argc, argv);
    SetPendingEventsHook([] {
        QCoreApplication::processEvents();
        if (onPendingEvents)
            onPendingEvents();
    });
    tst_MainWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainwindow.moc"
