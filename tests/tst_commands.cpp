// The six effect commands through their toolbar captions: what each does to
// the picture, its undo copy, the pointer and the unit it leaves, its guard,
// and a picture replaced in the middle of a vibration pass. (Commands run
// inside a vibration pass are tried through the main window.)

#include "effects/effects.h"
#include "fixtures.h"
#include "picture/picture.h"
#include "pixels/pixelbuffer.h"
#include "ui/screencursor.h"
#include "surfacelog.h"
#include "ui/commands.h"

#include <QApplication>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The shake blend of a picture, computed on scratch surfaces of its own.
Picture shaken(const Picture &p)
{
    PictureBox box;
    box.setPicture(p);
    ShakeBlit(box.hDC(), p.width(), p.height(), box.hDC(), 7, 4);
    return box.image();
}

std::function<void()> pendingEventsAction;

} // namespace

class tst_Commands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void imageListOrder();
    void eachCommand_data();
    void eachCommand();
    void passOfEachButton_data();
    void passOfEachButton();
    void unknownCaptionRunsNothing_data();
    void unknownCaptionRunsNothing();
    void invertTwice();
    void brightnessRoundTrips_data();
    void brightnessRoundTrips();
    void shakeUsesPictureSurface();
    void failingUndoCopy_data();
    void failingUndoCopy();
    void failingScratchLeavesPicture_data();
    void failingScratchLeavesPicture();
    void newPictureInsideShake();

private:
    PictureBox *PictMain = nullptr;
    UndoCopy *PictSub = nullptr;
};

void tst_Commands::init()
{
    PictMain = new PictureBox;
    PictSub = new UndoCopy;
    PictMain->setPicture(variedPicture(7, 5)); // odd: rows end mid-vector
    SetPendingEventsHook(nullptr);
    SetPixelAllocationFilter(nullptr);
}

void tst_Commands::cleanup()
{
    SetPendingEventsHook(nullptr);
    SetPixelAllocationFilter(nullptr);
    SetMousePointer(MousePointer::Default);
    delete PictSub;
    delete PictMain;
}

// The image list has an order of its own: the vibration image comes last.
void tst_Commands::imageListOrder()
{
    QStringList keys;
    for (const EffectInfo *effect : EffectsInImageOrder())
        keys << QString::fromLatin1(effect->key);
    QCOMPARE(keys, QStringList({"mono", "sepi", "han", "up", "down", "sin"}));
}

void tst_Commands::eachCommand_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<std::function<Picture(const Picture &)>>("expected");
    QTest::addColumn<bool>("showsWait");

    auto point = [](ColorRef (*f)(ColorRef)) {
        return std::function<Picture(const Picture &)>([f](const Picture &p) { return mapped(p, f); });
    };
    QTest::newRow("mono") << u"モノクロ"_s << point(MonoColor) << true;
    QTest::newRow("sepia") << u"セピア"_s << point(SepiaColor) << true;
    QTest::newRow("invert") << u"反転"_s << point([](ColorRef c) { return c ^ 0xFFFFFF; }) << false;
    QTest::newRow("shake") << u"振動効果"_s << std::function<Picture(const Picture &)>(shaken) << true;
    QTest::newRow("bright up") << u"揮度UP"_s << point([](ColorRef c) { return BrightColor(c, -1); }) << true;
    QTest::newRow("bright down") << u"DOWN"_s << point([](ColorRef c) { return BrightColor(c, 0); }) << true;
}

void tst_Commands::eachCommand()
{
    QFETCH(QString, caption);
    QFETCH(std::function<Picture(const Picture &)>, expected);
    QFETCH(bool, showsWait);

    const Picture before = PictMain->image();
    const std::size_t live = LiveSurfaceObjects();
    bool waitSeen = false;
    // The vibration pass lets events run; the point passes draw through
    // refresh(): either way, look at the pointer while the command works.
    PictMain->onRedraw = [&] { waitSeen = waitSeen || CurrentMousePointer() == MousePointer::Hourglass; };

    ToolbarButtonClick(caption, *PictMain, *PictSub);

    QCOMPARE(PictMain->image(), expected(before));
    QCOMPARE(PictSub->picture(), before);
    QCOMPARE(PictMain->scaleMode(), ScaleMode::Twips);
    QCOMPARE(CurrentMousePointer(), MousePointer::Default);
    QCOMPARE(waitSeen, showsWait);
    QCOMPARE(LiveSurfaceObjects(), live);

    RestoreUndo(*PictMain, *PictSub);
    QCOMPARE(PictMain->image(), before);
}

void tst_Commands::passOfEachButton_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < EffectButtons().size(); ++i)
        QTest::newRow(EffectButtons()[i].key) << int(i);
}

// A button's pass, which the fuzz target and the benchmark run on their own,
// does to the picture what the button's command does.
void tst_Commands::passOfEachButton()
{
    QFETCH(int, index);
    const EffectButton &button = EffectButtons()[std::size_t(index)];
    const Picture before = PictMain->image();
    PictureBox byPass;
    byPass.setPicture(before);
    byPass.setScaleMode(ScaleMode::Pixels);
    button.pass(byPass);
    button.command(*PictMain, *PictSub);
    QVERIFY(PictMain->image() != before);
    QCOMPARE(byPass.image(), PictMain->image());
}

void tst_Commands::unknownCaptionRunsNothing_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("empty") << QString();
    QTest::newRow("lower case") << u"揮度up"_s;
    QTest::newRow("trailing space") << u"DOWN "_s;
    QTest::newRow("usual spelling") << u"輝度UP"_s;
    QTest::newRow("key, not caption") << u"mono"_s;
}

void tst_Commands::unknownCaptionRunsNothing()
{
    QFETCH(QString, caption);
    const Picture before = PictMain->image();
    SurfaceLog log;
    ToolbarButtonClick(caption, *PictMain, *PictSub);
    QCOMPARE(PictMain->image(), before);
    QVERIFY(PictSub->isEmpty());
    QVERIFY(log.calls.isEmpty());
    QCOMPARE(PictMain->scaleMode(), ScaleMode::Twips);
}

void tst_Commands::invertTwice()
{
    const Picture before = PictMain->image();
    InvertCommand(*PictMain, *PictSub);
    const Picture inverted = PictMain->image();
    InvertCommand(*PictMain, *PictSub);
    QCOMPARE(PictMain->image(), before);
    QCOMPARE(PictSub->picture(), inverted);
}

void tst_Commands::brightnessRoundTrips_data()
{
    QTest::addColumn<EffectCommand>("first");
    QTest::addColumn<EffectCommand>("second");
    QTest::addColumn<std::function<int(int)>>("channelAfter");
    QTest::newRow("up, then down: what passed 255 is lost")
        << EffectCommand(BrightUpCommand) << EffectCommand(BrightDownCommand)
        << std::function<int(int)>([](int v) { return std::min(v, 245); });
    QTest::newRow("down, then up: what passed 0 is lost")
        << EffectCommand(BrightDownCommand) << EffectCommand(BrightUpCommand)
        << std::function<int(int)>([](int v) { return std::max(v, 10); });
}

void tst_Commands::brightnessRoundTrips()
{
    QFETCH(EffectCommand, first);
    QFETCH(EffectCommand, second);
    QFETCH(std::function<int(int)>, channelAfter);
    // Every channel value once, in all three channels.
    PictMain->setPicture(Picture::make(256, 1, [](ColorRef *out) {
        for (int v = 0; v < 256; ++v)
            out[v] = v * 0x010101;
    }));
    first(*PictMain, *PictSub);
    second(*PictMain, *PictSub);
    for (int v = 0; v < 256; ++v)
        QCOMPARE(PictMain->image().pixel(v, 0), channelAfter(v) * 0x010101);
}

void tst_Commands::shakeUsesPictureSurface()
{
    SurfaceLog log;
    ShakeCommand(*PictMain, *PictSub);
    const Handle P = PictMain->hDC();
    QVERIFY(log.calls.size() >= 2);
    QCOMPARE(log.calls.first(), (SurfaceLog::Call{SurfaceOp::CreateCompatibleDC, P, 0}));
    // The first copy reads the picture's surface, the last writes it.
    QList<SurfaceLog::Call> blits;
    for (const auto &c : log.calls)
        if (c.op == SurfaceOp::BitBlt)
            blits << c;
    QCOMPARE(blits.size(), 2);
    QCOMPARE(blits[0].second, P);
    QCOMPARE(blits[1].first, P);
}

void tst_Commands::failingUndoCopy_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("escapes");    // the failure leaves the command
    QTest::addColumn<bool>("pictureChanges");
    QTest::newRow("mono: before its guard") << u"モノクロ"_s << true << false;
    QTest::newRow("sepia: skipped") << u"セピア"_s << false << true;
    QTest::newRow("invert: skipped") << u"反転"_s << false << true;
    QTest::newRow("shake: no guard") << u"振動効果"_s << true << false;
    QTest::newRow("bright up: skipped") << u"揮度UP"_s << false << true;
    QTest::newRow("bright down: skipped") << u"DOWN"_s << false << true;
}

void tst_Commands::failingUndoCopy()
{
    QFETCH(QString, caption);
    QFETCH(bool, escapes);
    QFETCH(bool, pictureChanges);

    // A first undo copy of another picture, which a failed copy must keep.
    const Picture earlier = variedPicture(3, 2);
    PictSub->setPicture(earlier);
    const Picture before = PictMain->image();

    // Refuse the next allocation of the undo copy's size: the copy fails,
    // scratch rasters (allocated later) do not.
    static int refusals;
    refusals = 1;
    SetPixelAllocationFilter([](std::size_t) { return refusals-- <= 0; });

    bool escaped = false;
    try {
        ToolbarButtonClick(caption, *PictMain, *PictSub);
    } catch (const std::bad_alloc &) {
        escaped = true;
    }
    SetPixelAllocationFilter(nullptr);
    QCOMPARE(escaped, escapes);
    QCOMPARE(PictSub->picture(), earlier);
    QCOMPARE(PictMain->image() != before, pictureChanges);
    if (!escapes) {
        QCOMPARE(PictMain->scaleMode(), ScaleMode::Twips);
        QCOMPARE(CurrentMousePointer(), MousePointer::Default);
    }
}

void tst_Commands::failingScratchLeavesPicture_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<SurfaceOp>("failing");
    for (const char16_t *caption : {u"モノクロ", u"セピア", u"揮度UP", u"DOWN", u"振動効果"}) {
        const QString c = QString::fromUtf16(caption);
        QTest::addRow("%s, surface", qPrintable(c)) << c << SurfaceOp::CreateCompatibleDC;
        QTest::addRow("%s, raster", qPrintable(c)) << c << SurfaceOp::CreateCompatibleBitmap;
        QTest::addRow("%s, first copy", qPrintable(c)) << c << SurfaceOp::BitBlt;
    }
}

void tst_Commands::failingScratchLeavesPicture()
{
    QFETCH(QString, caption);
    QFETCH(SurfaceOp, failing);
    const Picture before = PictMain->image();
    const std::size_t live = LiveSurfaceObjects();
    {
        SurfaceLog log;
        log.failOn(failing);
        ToolbarButtonClick(caption, *PictMain, *PictSub);
    }
    QCOMPARE(PictMain->image(), before);
    QCOMPARE(PictSub->picture(), before);
    QCOMPARE(LiveSurfaceObjects(), live);
    QCOMPARE(PictMain->scaleMode(), ScaleMode::Twips);
    QCOMPARE(CurrentMousePointer(), MousePointer::Default);
}

void tst_Commands::newPictureInsideShake()
{
    // A picture of another size arrives mid-pass: the final copy lands on its
    // top-left W x H pixels, clipped, and nothing outside a raster is touched
    // (the sanitizer build checks the latter).
    const Picture before = variedPicture(9, 6);
    PictMain->setPicture(before);
    const Picture small = variedPicture(5, 3);
    const Picture large = variedPicture(13, 11);
    for (const Picture &arriving : {small, large}) {
        PictMain->setPicture(before);
        pendingEventsAction = [&] {
            SetPendingEventsHook(nullptr);
            PictMain->setPicture(arriving);
        };
        SetPendingEventsHook([] { pendingEventsAction(); });
        ShakeCommand(*PictMain, *PictSub);
        const Picture after = PictMain->image();
        const Picture blend = shaken(before);
        QCOMPARE(after.width(), arriving.width());
        QCOMPARE(after.height(), arriving.height());
        for (std::int32_t y = 0; y < after.height(); ++y)
            for (std::int32_t x = 0; x < after.width(); ++x) {
                const bool covered = x < before.width() && y < before.height();
                QCOMPARE(after.pixel(x, y), covered ? blend.pixel(x, y) : arriving.pixel(x, y));
            }
    }
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tst_Commands t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_commands.moc"
