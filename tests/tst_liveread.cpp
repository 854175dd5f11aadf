// The main window while a picture file is read on its worker thread: the
// window's event loop runs, the old picture, the undo copy and the
// remembered path stay as they are, input given meanwhile runs after the read
// on the new picture and in order, the close box ends the program at once,
// and a long read shows a bar. The read is held at its first pixel
// allocation on the worker (the pixel allocation filter), for as long as a
// test needs, so that nothing here depends on how fast a file decodes.

#include "effects/effects.h"
#include "fixtures.h"
#include "picture/commondialog.h"
#include "files/picturesaver.h"
#include "pixels/pixelbuffer.h"
#include "pixels/qrgb.h"
#include "ui/main_window.h"
#include "ui/screencursor.h"
#include "view/pictureboxwidget.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Holds the read at its first pixel allocation off the window's thread
// until let go; then that allocation succeeds, or fails as if memory had run
// out. Allocations on the window's thread pass. Armed to look in on every
// read instead, it holds each read's first allocation only until the
// window's thread has noted how many event loops ran then (noteEachRead).
struct ReadGate {
    static inline std::thread::id windowThread;
    static inline std::atomic<bool> reached{false};
    static inline std::atomic<bool> letGo{false};
    static inline std::atomic<bool> fail{false};
    static inline std::atomic<bool> everyRead{false};
    static inline std::atomic<int> waiting{0}; // reads held until their loops are noted

    static void arm(bool failing, bool eachRead = false)
    {
        windowThread = std::this_thread::get_id();
        reached = false;
        letGo = false;
        fail = failing;
        everyRead = eachRead;
        waiting = 0;
        SetPixelAllocationFilter(filter);
    }
    static bool filter(std::size_t)
    {
        thread_local bool seen = false;
        if (std::this_thread::get_id() == windowThread)
            return true;
        if (everyRead) {
            if (std::exchange(seen, true))
                return true;
            ++waiting;
            while (waiting > 0 && !letGo)
                std::this_thread::sleep_for(1ms);
            return true;
        }
        if (reached.exchange(true))
            return true;
        while (!letGo)
            std::this_thread::sleep_for(1ms);
        return !fail;
    }
};

// Notes, for each read while it is held, how many event loops run on the
// window's thread: one read inside another runs one loop deeper.
QTimer *noteEachRead(QList<int> &loops)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [&loops] {
        if (ReadGate::waiting == 0)
            return;
        loops << QThread::currentThread()->loopLevel();
        ReadGate::waiting = 0;
    });
    poll->start();
    return poll;
}

// Runs during() inside the window's event loop once the read is held, then
// lets the read go on. The read must begin after this is called.
void whileHeld(std::function<void()> during)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, during] {
        if (!ReadGate::reached)
            return;
        poll->stop();
        poll->deleteLater();
        during();
        ReadGate::letGo = true;
    });
    poll->start();
}

// Drags urls over w and drops them there.
void drop(QWidget *w, const QUrl &url)
{
    QMimeData data;
    data.setUrls({url});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &dropped);
}

// A picture as PNG data.
QByteArray pngOf(const Picture &p)
{
    QImage image(p.width(), p.height(), QImage::Format_RGB32);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            image.setPixel(x, y, ToQRgb(p.pixel(x, y)));
    return encoded(image, "png");
}

// Runs what the event loop has been handed, held input among it.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

using PointFunction = std::function<ColorRef(ColorRef)>;
const PointFunction kMono = MonoColor;
const PointFunction kSepia = SepiaColor;
const PointFunction kInvert = [](ColorRef c) { return c ^ 0xFFFFFF; };

// One piece of input, given through the window system as the user gives it.
using Input = std::function<void(MainWindow &)>;

Input click(const char16_t *caption)
{
    return [caption](MainWindow &window) {
        for (QAction *a : window.Toolbar1()->actions()) {
            if (a->text() != QString::fromUtf16(caption))
                continue;
            QWidget *tool = window.Toolbar1()->widgetForAction(a);
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                              tool->mapTo(&window, tool->rect().center()));
            return;
        }
        QFAIL("no such button");
    };
}

// The pictures: the file opened first, which an invert turns into the
// picture shown when a read begins, and the file read.
Picture oldFilePicture() { return variedPicture(23, 19, 1); }
Picture oldShown() { return mapped(oldFilePicture(), [](ColorRef c) { return c ^ 0xFFFFFF; }); }
Picture newFilePicture() { return variedPicture(41, 13, 2); }

Input key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
{
    return [k, modifiers](MainWindow &window) { QTest::keyClick(window.windowHandle(), k, modifiers); };
}

// A third file, dropped during a read.
QString droppedFile;
Picture droppedFilePicture() { return variedPicture(17, 11, 3); }
Input dropThird()
{
    return [](MainWindow &window) { drop(&window, QUrl::fromLocalFile(droppedFile)); };
}

// Closes each message box that comes up, noting its text and the picture
// shown while it was up.
struct BoxCloser {
    QStringList texts;
    QList<Picture> shownBehind;
    QTimer poll;

    explicit BoxCloser(MainWindow &window)
    {
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this, &window] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts << box->text();
            shownBehind << window.PictMain().image();
            box->accept();
        });
        poll.start();
    }
};

} // namespace

Q_DECLARE_METATYPE(PointFunction)

class tst_LiveRead : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void untouchedWhileRead_data();
    void untouchedWhileRead();
    void inputRunsAfterInOrder_data();
    void inputRunsAfterInOrder();
    void readsAskedForDuringReadRunInTurn();
    void dropDuringReadOpensAfter();
    void pasteDuringReadOpensAfter_data();
    void pasteDuringReadOpensAfter();
    void closeBoxDuringRead();
    void closeDuringReadEndsProcess();
    void longReadShowsBar_data();
    void longReadShowsBar();

private:
    void start(const QString &how, const QString &file);

    std::unique_ptr<MainWindow> window;
    int ended = 0;
    QStringList told;
    QTemporaryDir dir;
    Picture oldPicture, oldUndo, newPicture;
    QString oldFile, newFile;
    std::function<void(const QString &)> realShowFileFailure; // the window's own message box
};

void tst_LiveRead::init()
{
    ended = 0;
    told.clear();
    window = std::make_unique<MainWindow>();
    window->endProgram = [this] { ++ended; };
    realShowFileFailure = window->showFileFailure;
    window->showFileFailure = [this](const QString &text) { told << text; };
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // An opened picture with an effect on it, so that the undo copy differs
    // from the picture and from the file.
    oldFile = dir.filePath(u"old.bmp"_s);
    newFile = dir.filePath(u"new.bmp"_s);
    droppedFile = dir.filePath(u"dropped.bmp"_s);
    SavePicture(droppedFilePicture(), droppedFile);
    oldUndo = oldFilePicture();
    newPicture = newFilePicture();
    SavePicture(oldUndo, oldFile);
    SavePicture(newPicture, newFile);
    window->openPath(oldFile);
    QCOMPARE(window->PictMain().image(), oldUndo);
    for (QAction *a : window->Toolbar1()->actions())
        if (a->text() == u"反転"_s)
            a->trigger();
    oldPicture = window->PictMain().image();
    QCOMPARE(oldPicture, oldShown());
    QCOMPARE(window->PictSub().picture(), oldUndo);
}

void tst_LiveRead::cleanup()
{
    ReadGate::letGo = true;
    SetPixelAllocationFilter(nullptr);
    window.reset();
}

// Opens newFile the given way, with the Open dialog answering it.
void tst_LiveRead::start(const QString &how, const QString &file)
{
    if (how == u"open"_s) {
        window->CommonDialog1().setPresenter(
            [file](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(file); });
        window->openFile();
    } else if (how == u"drop"_s) {
        drop(window.get(), QUrl::fromLocalFile(file));
    } else {
        window->openPath(file);
    }
}

void tst_LiveRead::untouchedWhileRead_data()
{
    QTest::addColumn<QString>("how"); // "open", "drop" or "command line"
    QTest::addColumn<bool>("fails");
    for (const char *how : {"open", "drop", "command line"}) {
        QTest::addRow("%s", how) << QString::fromLatin1(how) << false;
        QTest::addRow("%s, failing", how) << QString::fromLatin1(how) << true;
    }
}

// While the file is read the window's thread runs its event loop: timers
// fire, the window moves and repaints the old picture, the pointer shows
// busy; the picture, the undo copy and the remembered path are untouched.
// Afterwards the new picture is taken in, or, when the read fails, the
// failure is told and nothing has changed.
void tst_LiveRead::untouchedWhileRead()
{
    QFETCH(QString, how);
    QFETCH(bool, fails);
    ReadGate::arm(fails);
    bool ran = false;
    const QPoint movedTo = window->pos() + QPoint(30, 20);
    whileHeld([&] {
        ran = true;
        QCOMPARE(window->PictMain().image(), oldPicture);
        QCOMPARE(window->PictSub().picture(), oldUndo);
        QCOMPARE(window->OpenedPath(), oldFile);
        QCOMPARE(CurrentMousePointer(), MousePointer::Hourglass);
        window->move(movedTo);
        QTRY_COMPARE(window->pos(), movedTo);
        const QImage shown = window->pictureWidget()->viewport()->grab().toImage();
        QCOMPARE(shown.pixel(3, 4) & 0xFFFFFF, ToQRgb(oldPicture.pixel(3, 4)) & 0xFFFFFF);
    });
    start(how, newFile);
    QVERIFY(ran);
    QCOMPARE(CurrentMousePointer(), MousePointer::Default);
    QCOMPARE(told.size(), fails ? 1 : 0);
    QCOMPARE(window->PictMain().image(), fails ? oldPicture : newPicture);
    QCOMPARE(window->PictSub().picture(), fails ? oldUndo : oldPicture);
    QCOMPARE(window->OpenedPath(), fails ? oldFile : newFile);
}

void tst_LiveRead::inputRunsAfterInOrder_data()
{
    QTest::addColumn<QList<Input>>("input");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<Picture>("picture"); // what shows at the end
    QTest::addColumn<Picture>("undo");
    QTest::addColumn<bool>("thirdOpened"); // the dropped file is the one remembered
    const Picture o = oldShown(), n = newFilePicture(), d = droppedFilePicture();
    QTest::newRow("a click acts on the new picture")
        << QList<Input>{click(u"モノクロ")} << false << mapped(n, kMono) << n << false;
    QTest::newRow("two clicks, in their order")
        << QList<Input>{click(u"セピア"), click(u"反転")} << false << mapped(mapped(n, kSepia), kInvert)
        << mapped(n, kSepia) << false;
    QTest::newRow("the other order")
        << QList<Input>{click(u"反転"), click(u"セピア")} << false << mapped(mapped(n, kInvert), kSepia)
        << mapped(n, kInvert) << false;
    QTest::newRow("Ctrl+Z gives the picture from before the Open")
        << QList<Input>{key(Qt::Key_Z, Qt::ControlModifier)} << false << o << o << false;
    QTest::newRow("a click, then Ctrl+Z undoes the click")
        << QList<Input>{click(u"モノクロ"), key(Qt::Key_Z, Qt::ControlModifier)} << false << n << n << false;
    QTest::newRow("Space on the focused first button")
        << QList<Input>{key(Qt::Key_Space)} << false << mapped(n, kMono) << n << false;
    QTest::newRow("a drop opens after the click")
        << QList<Input>{click(u"モノクロ"), dropThird()} << false << d << mapped(n, kMono) << true;
    QTest::newRow("a failed read: the click acts on the old picture")
        << QList<Input>{click(u"モノクロ")} << true << mapped(o, kMono) << o << false;
    QTest::newRow("a failed read: Ctrl+Z gives the undo copy")
        << QList<Input>{key(Qt::Key_Z, Qt::ControlModifier)} << true << oldFilePicture() << oldFilePicture() << false;
    QTest::newRow("a failed read: a drop opens the file after it")
        << QList<Input>{dropThird()} << true << d << o << true;
}

// Clicks, keys, shortcuts and drops given while the file is read do
// nothing then, and run after the read in the order given, as if it had been
// instant; after a failed read they run on the old picture, once the real
// message box that tells the failure has been closed.
void tst_LiveRead::inputRunsAfterInOrder()
{
    QFETCH(QList<Input>, input);
    QFETCH(bool, fails);
    QFETCH(Picture, picture);
    QFETCH(Picture, undo);
    QFETCH(bool, thirdOpened);
    window->showFileFailure = realShowFileFailure;
    const BoxCloser closer(*window);
    window->Toolbar1()->widgetForAction(window->Toolbar1()->actions().at(1))->setFocus();
    ReadGate::arm(fails);
    whileHeld([&] {
        for (const Input &give : input)
            give(*window);
        QCoreApplication::processEvents();
        QCOMPARE(window->PictMain().image(), oldPicture);
        QCOMPARE(window->PictSub().picture(), oldUndo);
    });
    window->openPath(newFile);
    if (fails) {
        QCOMPARE(closer.texts.size(), 1);
        QVERIFY(closer.texts.first().contains(u"new.bmp"_s));
        QCOMPARE(closer.shownBehind.first(), oldPicture);
    }
    const QString opened = thirdOpened ? droppedFile : fails ? oldFile : newFile;
    settle();
    QCOMPARE(window->PictMain().image(), picture);
    QCOMPARE(window->PictSub().picture(), undo);
    QCOMPARE(window->OpenedPath(), opened);
    QCOMPARE(closer.texts.size(), fails ? 1 : 0);
}

// Two files dropped and a file chosen with Ctrl+O during a read open after
// it, in that order, each read alone and after the one before has ended:
// the last one shows, the one before it is the undo copy, the last is
// remembered.
void tst_LiveRead::readsAskedForDuringReadRunInTurn()
{
    const QString x = dir.filePath(u"x.bmp"_s), y = dir.filePath(u"y.bmp"_s), z = dir.filePath(u"z.bmp"_s);
    const Picture xPicture = variedPicture(29, 7, 4), yPicture = variedPicture(11, 31, 5),
                  zPicture = variedPicture(13, 17, 6);
    SavePicture(xPicture, x);
    SavePicture(yPicture, y);
    SavePicture(zPicture, z);
    window->CommonDialog1().setPresenter(
        [z](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(z); });
    ReadGate::arm(false, true);
    QList<int> loops;
    const std::unique_ptr<QTimer> noting(noteEachRead(loops));
    bool given = false;
    auto *give = new QTimer;
    give->setInterval(5);
    connect(give, &QTimer::timeout, [&, give] {
        if (loops.isEmpty())
            return;
        give->stop();
        give->deleteLater();
        drop(window.get(), QUrl::fromLocalFile(x));
        drop(window.get(), QUrl::fromLocalFile(y));
        QTest::keyClick(window->windowHandle(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(window->OpenedPath(), oldFile);
        given = true;
    });
    give->start();
    window->openPath(newFile);
    QVERIFY(given);
    QTRY_COMPARE(window->OpenedPath(), z);
    QCOMPARE(window->PictMain().image(), zPicture);
    QCOMPARE(window->PictSub().picture(), yPicture);
    QCOMPARE(loops, (QList<int>{loops.first(), loops.first(), loops.first(), loops.first()}));
    QVERIFY(told.isEmpty());
}

// A file dropped while another is read opens after it: its undo copy is the
// picture that read brought.
void tst_LiveRead::dropDuringReadOpensAfter()
{
    ReadGate::arm(false);
    whileHeld([&] {
        drop(window.get(), QUrl::fromLocalFile(oldFile));
        QCOMPARE(window->OpenedPath(), oldFile);
        QCOMPARE(window->PictMain().image(), oldPicture);
    });
    window->openPath(newFile);
    QCOMPARE(window->PictMain().image(), newPicture);
    settle();
    QCOMPARE(window->PictMain().image(), oldUndo);
    QCOMPARE(window->PictSub().picture(), newPicture);
    QCOMPARE(window->OpenedPath(), oldFile);
    QVERIFY(told.isEmpty());
}

void tst_LiveRead::pasteDuringReadOpensAfter_data()
{
    QTest::addColumn<Input>("paste");
    QTest::newRow("Ctrl+V") << key(Qt::Key_V, Qt::ControlModifier);
    QTest::newRow("the paste command") << Input([](MainWindow &window) { window.paste(); });
}

// A picture pasted while a file is read opens after it: its undo copy is
// the picture that read brought, and no path is remembered.
void tst_LiveRead::pasteDuringReadOpensAfter()
{
    QFETCH(Input, paste);
    auto *data = new QMimeData;
    data->setData(u"image/png"_s, pngOf(oldUndo));
    QGuiApplication::clipboard()->setMimeData(data);
    ReadGate::arm(false);
    whileHeld([&] {
        paste(*window);
        QCoreApplication::processEvents();
        QCOMPARE(window->PictMain().image(), oldPicture);
        QCOMPARE(window->OpenedPath(), oldFile);
    });
    window->openPath(newFile);
    QCOMPARE(window->PictMain().image(), newPicture);
    settle();
    QCOMPARE(window->PictMain().image(), oldUndo);
    QCOMPARE(window->PictSub().picture(), newPicture);
    QVERIFY(window->OpenedPath().isEmpty());
    QVERIFY(told.isEmpty());
}

// The close box, delivered to the window as the window system delivers it,
// is not held with the input: the program is ended while the read is still
// held.
void tst_LiveRead::closeBoxDuringRead()
{
    ReadGate::arm(false);
    int endedDuringRead = -1;
    whileHeld([&] {
        QCloseEvent close;
        QCoreApplication::sendEvent(window->windowHandle(), &close);
        endedDuringRead = ended;
    });
    window->openPath(newFile);
    QCOMPARE(endedDuringRead, 1);
}

// With the program's own ending, the close box during a read ends the
// process at once with exit code 0: the read is held for ever, so nothing
// may wait for it.
void tst_LiveRead::closeDuringReadEndsProcess()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {u"--close-during-read"_s, newFile});
    QVERIFY(child.waitForReadyRead(30000));
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("closing"));
}

void tst_LiveRead::longReadShowsBar_data()
{
    QTest::addColumn<bool>("lasts");
    QTest::newRow("a short read shows nothing") << false;
    QTest::newRow("a read past a second shows a busy bar") << true;
}

// A read longer than about a second shows a busy bar inside the window
// (a BMP's read tells no progress); it goes when the read ends. The long
// read is held until its bar shows; the short one is let go at once.
void tst_LiveRead::longReadShowsBar()
{
    QFETCH(bool, lasts);
    ReadGate::arm(false);
    QProgressBar *bar = nullptr;
    bool visible = false;
    int maximum = -1;
    whileHeld([&] {
        if (lasts)
            QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QProgressBar *>(), 20000);
        bar = window->findChild<QProgressBar *>();
        if (bar) {
            visible = bar->isVisible();
            maximum = bar->maximum();
            QVERIFY(window->centralWidget()->rect().contains(bar->geometry()));
        }
    });
    window->openPath(newFile);
    QCOMPARE(bar != nullptr, lasts);
    QCOMPARE(visible, lasts);
    if (lasts)
        QCOMPARE(maximum, 0);
    QVERIFY(!window->findChild<QProgressBar *>());
    QCOMPARE(window->PictMain().image(), newPicture);
}

// The program as started with fileName, its read held for ever; the window
// is closed once the read is held.
static int closeDuringRead(int argc, char **argv)
{
    QApplication app(argc, argv);
    MainWindow window; // its own endProgram
    window.show();
    ReadGate::arm(false);
    whileHeld([&] {
        std::printf("closing\n");
        std::fflush(stdout);
        window.close();
    });
    window.openPath(QString::fromLocal8Bit(argv[2]));
    std::printf("the read went on\n");
    return 3;
}

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--close-during-read") == 0)
        return closeDuringRead(argc, argv);
    QApplication app(argc, argv);
    tst_LiveRead t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_liveread.moc"
