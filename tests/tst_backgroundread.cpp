// The pieces of a read off the window's thread, each alone: the read on its
// worker with the event loop running meanwhile, the input held and handed
// back in order, and the indicator of a long read.

#include "files/picturefileerror.h"
#include "ui/backgroundread.h"
#include "ui/inputhold.h"
#include "ui/readindicator.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <tuple>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// What a read throws, if anything.
using Throw = std::function<void()>;

// Waits, on the worker, until flag is set or five seconds pass.
bool waitFor(const std::atomic<bool> &flag)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!flag && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return flag;
}

} // namespace

Q_DECLARE_METATYPE(Throw)

class tst_BackgroundRead : public QObject
{
    Q_OBJECT

private slots:
    void readRunsOnWorkerWhileLoopRuns();
    void failureComesBack_data();
    void failureComesBack();
    void progressReachesTicks();
    void heldInputRunsAfterInOrder();
    void heldPointerInputActsAfter_data();
    void heldPointerInputActsAfter();
    void heldInputForGoneReceiverIsDropped();
    void heldInputWaitsForModalWindow();
    void indicator_data();
    void indicator();
};

// The read runs on another thread; meanwhile the calling thread's event
// loop runs (a timer it fires is what lets the read end), and the call
// returns only once the read has.
void tst_BackgroundRead::readRunsOnWorkerWhileLoopRuns()
{
    std::atomic<bool> timerFired{false}, sawTimer{false}, readEnded{false};
    std::thread::id readThread;
    QTimer::singleShot(50, [&] { timerFired = true; });
    RunInBackground(
        [&](const ReadProgress &) {
            readThread = std::this_thread::get_id();
            sawTimer = waitFor(timerFired);
            std::this_thread::sleep_for(50ms);
            readEnded = true;
        },
        [](std::chrono::milliseconds, std::optional<double>) {});
    QVERIFY(readThread != std::this_thread::get_id());
    QVERIFY(sawTimer);
    QVERIFY(readEnded);
}

void tst_BackgroundRead::failureComesBack_data()
{
    QTest::addColumn<Throw>("thrower");
    QTest::addColumn<QString>("caught");
    QTest::newRow("a picture file error, with its problem")
        << Throw([] { throw PictureFileError(FileProblem::Damaged); }) << u"damaged"_s;
    QTest::newRow("memory running out") << Throw([] { throw std::bad_alloc(); }) << u"bad_alloc"_s;
    QTest::newRow("anything else") << Throw([] { throw std::runtime_error("x"); }) << u"other"_s;
    QTest::newRow("nothing") << Throw([] {}) << u"none"_s;
}

// What the read throws is thrown again on the calling thread, as it was.
void tst_BackgroundRead::failureComesBack()
{
    QFETCH(Throw, thrower);
    QFETCH(QString, caught);
    QString got = u"none"_s;
    try {
        RunInBackground([&](const ReadProgress &) { thrower(); },
                        [](std::chrono::milliseconds, std::optional<double>) {});
    } catch (const PictureFileError &e) {
        got = e.problem() == FileProblem::Damaged ? u"damaged"_s : u"another problem"_s;
    } catch (const std::bad_alloc &) {
        got = u"bad_alloc"_s;
    } catch (...) {
        got = u"other"_s;
    }
    QCOMPARE(got, caught);
}

// Ticks come on the calling thread while the read runs, with the time since
// it began and, once the read has told it, how far it has come; the last
// tick, at the end, has its last word.
void tst_BackgroundRead::progressReachesTicks()
{
    std::atomic<bool> seenNothing{false}, seenQuarter{false};
    struct Tick {
        std::chrono::milliseconds elapsed;
        std::optional<double> done;
    };
    QList<Tick> ticks;
    bool allOnCallingThread = true;
    RunInBackground(
        [&](const ReadProgress &progress) {
            if (waitFor(seenNothing))
                progress(0.25);
            if (waitFor(seenQuarter))
                progress(0.9);
        },
        [&](std::chrono::milliseconds elapsed, std::optional<double> done) {
            allOnCallingThread = allOnCallingThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            ticks.append({elapsed, done});
            if (!done)
                seenNothing = true;
            else if (*done == 0.25)
                seenQuarter = true;
        });
    QVERIFY(allOnCallingThread);
    QVERIFY(seenNothing);
    QVERIFY(seenQuarter);
    QVERIFY(ticks.size() >= 3);
    QCOMPARE(ticks.last().done, std::optional(0.9));
    for (qsizetype i = 1; i < ticks.size(); ++i)
        QVERIFY(ticks[i].elapsed >= ticks[i - 1].elapsed);
}

// Clicks and keys given while the hold lives reach nobody then; once it
// ends they arrive through the event loop in the order given, after what
// was posted before the hold ended, and inTurn() actions take their turn.
void tst_BackgroundRead::heldInputRunsAfterInOrder()
{
    QWidget window;
    auto *first = new QPushButton(u"1"_s, &window);
    auto *second = new QPushButton(u"2"_s, &window);
    auto *typed = new QLineEdit(&window);
    second->move(60, 0);
    typed->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList happened;
    connect(first, &QPushButton::clicked, [&] { happened << u"first"_s; });
    connect(second, &QPushButton::clicked, [&] { happened << u"second"_s; });
    connect(typed, &QLineEdit::textEdited, [&](const QString &text) { happened << text; });
    {
        InputHold hold;
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, second->geometry().center());
        QTest::keyClick(typed, Qt::Key_A);
        InputHold::inTurn(&window, [&] { happened << u"action"_s; });
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, first->geometry().center());
        QTest::keyClick(typed, Qt::Key_B);
        QCoreApplication::processEvents();
        QVERIFY(happened.isEmpty());
        QMetaObject::invokeMethod(&window, [&] { happened << u"posted before"_s; }, Qt::QueuedConnection);
    }
    QVERIFY(happened.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(happened, (QStringList{u"posted before"_s, u"second"_s, u"a"_s, u"action"_s, u"first"_s, u"ab"_s}));
    // Input after the hold is not held, and an action then runs at once.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, first->geometry().center());
    InputHold::inTurn(&window, [&] { happened << u"action"_s; });
    QCOMPARE(happened.mid(6), (QStringList{u"first"_s, u"action"_s}));
}

void tst_BackgroundRead::heldPointerInputActsAfter_data()
{
    QTest::addColumn<QString>("pointer");
    QTest::newRow("a mouse") << u"mouse"_s;
    QTest::newRow("a pen") << u"pen"_s;
    QTest::newRow("a finger") << u"finger"_s;
}

// Taps of any pointer on two buttons during the hold click them after it,
// in order, each where it was given.
void tst_BackgroundRead::heldPointerInputActsAfter()
{
    QFETCH(QString, pointer);
    QWidget window;
    auto *first = new QPushButton(u"1"_s, &window);
    auto *second = new QPushButton(u"2"_s, &window);
    second->move(60, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList happened;
    connect(first, &QPushButton::clicked, [&] { happened << u"first"_s; });
    connect(second, &QPushButton::clicked, [&] { happened << u"second"_s; });
    static QPointingDevice *const finger = QTest::createTouchDevice();
    static QPointingDevice pen(u"pen"_s, 7, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                               QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    const auto tap = [&](QPushButton *button) {
        const QPoint at = button->geometry().center();
        if (pointer == u"mouse"_s) {
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        } else if (pointer == u"finger"_s) {
            QTest::touchEvent(window.windowHandle(), finger).press(0, at, window.windowHandle());
            QTest::touchEvent(window.windowHandle(), finger).release(0, at, window.windowHandle());
        } else {
            const QPointF local = button->rect().center(), global = button->mapToGlobal(local);
            for (const auto &[type, buttons, pressure] :
                 {std::tuple(QEvent::TabletPress, Qt::MouseButtons(Qt::LeftButton), 0.5),
                  std::tuple(QEvent::TabletRelease, Qt::MouseButtons(Qt::NoButton), 0.0)}) {
                QTabletEvent event(type, &pen, local, global, pressure, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                                   buttons);
                QApplication::sendEvent(button, &event);
            }
        }
    };
    {
        InputHold hold;
        tap(first);
        tap(second);
        QCoreApplication::processEvents();
        QVERIFY(happened.isEmpty());
    }
    QTRY_COMPARE(happened, (QStringList{u"first"_s, u"second"_s}));
}

void tst_BackgroundRead::heldInputForGoneReceiverIsDropped()
{
    auto window = std::make_unique<QWidget>();
    auto *button = new QPushButton(u"1"_s, window.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    int clicks = 0, later = 0;
    connect(button, &QPushButton::clicked, [&] { ++clicks; });
    {
        InputHold hold;
        QTest::mouseClick(button, Qt::LeftButton);
        InputHold::inTurn(window.get(), [&] { ++later; });
    }
    window.reset();
    QCoreApplication::processEvents();
    QCOMPARE(clicks, 0);
    QCOMPARE(later, 0);
}

// Input held for a window that a modal window blocks by the time it is
// handed back waits, and acts once the modal window has closed.
void tst_BackgroundRead::heldInputWaitsForModalWindow()
{
    QWidget window;
    auto *button = new QPushButton(u"1"_s, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList happened;
    connect(button, &QPushButton::clicked, [&] { happened << u"click"_s; });
    {
        InputHold hold;
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
        InputHold::inTurn(&window, [&] { happened << u"action"_s; });
    }
    QTimer::singleShot(0, [&] {
        happened << (QGuiApplication::modalWindow() ? u"modal"_s : u"no modal"_s);
        // Held input goes on only once the box is gone.
        QTimer::singleShot(20, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->accept();
        });
    });
    QMessageBox box(QMessageBox::Warning, u"t"_s, u"t"_s, QMessageBox::Ok, &window);
    box.exec();
    QTRY_COMPARE(happened, (QStringList{u"modal"_s, u"click"_s, u"action"_s}));
}

void tst_BackgroundRead::indicator_data()
{
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<std::optional<double>>("done");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("maximum"); // 0: the busy bar
    QTest::addColumn<int>("value");
    QTest::newRow("under a second, told") << 999 << std::optional(0.5) << false << -1 << -1;
    QTest::newRow("under a second, not told") << 500 << std::optional<double>() << false << -1 << -1;
    QTest::newRow("a second, not told: busy") << 1000 << std::optional<double>() << true << 0 << 0;
    QTest::newRow("past a second, told") << 1500 << std::optional(0.4375) << true << 1000 << 438;
    QTest::newRow("told done") << 4000 << std::optional(1.0) << true << 1000 << 1000;
    QTest::newRow("told past the end") << 4000 << std::optional(1.5) << true << 1000 << 1000;
}

// Nothing for the first second; then a bar inside the window, determinate
// where the read tells, busy where it does not; gone with the indicator.
void tst_BackgroundRead::indicator()
{
    QFETCH(int, elapsedMs);
    QFETCH(std::optional<double>, done);
    QFETCH(bool, shown);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QWidget window;
    window.resize(400, 300);
    window.show();
    {
        ReadIndicator indicator(&window, QPoint(16, 50));
        indicator.update(std::chrono::milliseconds(elapsedMs), done);
        auto *bar = window.findChild<QProgressBar *>();
        QCOMPARE(bar != nullptr, shown);
        if (shown) {
            QVERIFY(bar->isVisible());
            QCOMPARE(bar->pos(), QPoint(16, 50));
            QVERIFY(window.rect().contains(bar->geometry()));
            QCOMPARE(bar->maximum(), maximum);
            if (maximum)
                QCOMPARE(bar->value(), value);
        }
    }
    QVERIFY(!window.findChild<QProgressBar *>());
}

QTEST_MAIN(tst_BackgroundRead)
#include "tst_backgroundread.moc"
