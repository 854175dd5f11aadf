// The point pass and the invert pass over the working picture.

#include "effects/bright.h"
#include "effects/mono.h"
#include "effects/sepia.h"
#include "fixtures.h"
#include "picture/passes.h"
#include "picture/picturebox.h"
#include "surfacelog.h"

#include <QTest>

#include <functional>

namespace {

// Each pixel names its own position.
QList<ColorRef> positions(int width, int height)
{
    // Each pixel's value encodes its position, so a value out of place shows where it came from:
    // x's low byte goes in the lowest byte, y in the next, and x's high bits above. For example, x
    // = 300 and y = 2 give 44 | 512 | 65536 = 66092. Values stay distinct while the height is
    // under 256 and the width under 65536, which covers every size used here.
    QList<ColorRef> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.append((x & 0xFF) | y << 8 | (x >> 8) << 16);
    return out;
}

// A colour function without a row kernel that records what it is given.
struct Recorder {
    // Points at a list owned by the test, so copies of the recorder made by PointPass still append
    // to the same list, in the order they are called.
    QList<ColorRef> *seen;
    ColorRef operator()(ColorRef c) const
    {
        seen->append(c);
        // XOR with a nonzero mask makes every output differ from its input. The test can then tell
        // a written pixel from an untouched one, and undo the change by XORing again.
        return c ^ 0x00A5A5A5;
    }
};

using Pass = std::function<void(PictureBox &)>;
using ColourFunction = std::function<ColorRef(ColorRef)>;

// Names the handles of a point pass's log: P the picture, S and R the
// scratch surface and raster as SelectObject received them.
QStringList describePass(const QList<SurfaceLog::Call> &calls, Handle picture)
{
    // The picture's own surface is always named P. Any handle not given a name here is left for
    // describe to render.
    QList<QPair<Handle, QString>> names = {{picture, "P"}};
    for (const SurfaceLog::Call &c : calls) {
        // The first SelectObject is the one that puts the new raster into the scratch surface, so
        // its two handles name S and R for the whole log.
        if (c.op == SurfaceOp::SelectObject) {
            names.append({c.first, "S"});
            names.append({c.second, "R"});
            // Stop at the first match, so any later SelectObject calls in the log cannot rename S
            // or R.
            break;
        }
    }
    return describe(calls, names);
}

// The full surface traffic a point pass is expected to make: a scratch surface and raster
// compatible with P, the raster selected in, the picture copied across and back, then both freed.
// Every point pass, including one over an empty area, must match it.
const QStringList kPassCalls = {"CreateCompatibleDC(P, 0)", "CreateCompatibleBitmap(P, 0)", "SelectObject(S, R)",
                                "BitBlt(S, P)",             "BitBlt(P, S)",                  "DeleteDC(S, 0)",
                                "DeleteObject(R, 0)"};

} // namespace

// Registering the std::function types lets QTest data columns carry a pass and a colour function
// per row.
Q_DECLARE_METATYPE(Pass)
Q_DECLARE_METATYPE(ColourFunction)

class tst_Passes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pointPassCallsOncePerPixelInRowOrder_data();
    void pointPassCallsOncePerPixelInRowOrder();
    void pointPassEffects_data();
    void pointPassEffects();
    void pointPassEmptyArea_data();
    void pointPassEmptyArea();
    void pointPassFailures_data();
    void pointPassFailures();
    void invertColours_data();
    void invertColours();
    void invertTwiceGivesBack_data();
    void invertTwiceGivesBack();
    void invertRestoresDrawMode_data();
    void invertRestoresDrawMode();
    void invertEmptyPictureTurnsBlack();

private:
    // Count of live surface objects when each test starts; cleanup compares against it, so a test
    // that leaks a surface object fails.
    std::size_t live_ = 0;
};

void tst_Passes::init()
{
    live_ = LiveSurfaceObjects();
}

void tst_Passes::cleanup()
{
    // The observer is cleared before the count is checked, so a log left behind by one test cannot
    // affect the next.
    SetSurfaceObserver(nullptr);
    QCOMPARE(LiveSurfaceObjects(), live_);
}

void tst_Passes::pointPassCallsOncePerPixelInRowOrder_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1 x 1") << 1 << 1;
    QTest::newRow("3 x 2") << 3 << 2;
    QTest::newRow("545 x 3") << 545 << 3;
}

// f sees (0, 0), (1, 0) ... (W - 1, H - 1), each pixel once with its value
// before the pass; the picture changes in one copy at the end, and the pass
// neither redraws nor touches the unit or draw mode.
void tst_Passes::pointPassCallsOncePerPixelInRowOrder()
{
    QFETCH(int, width);
    QFETCH(int, height);
    PictureBox box;
    box.setPicture(pictureOf(width, height, positions(width, height)));
    box.setScaleMode(ScaleMode::Pixels);
    int redrawn = 0;
    box.onRedraw = [&] { ++redrawn; };
    QList<ColorRef> seen;
    SurfaceLog log;
    // Recorder has no row kernel, so this runs the per-pixel path. The recorded list therefore
    // shows the exact call order.
    PointPass(box, Recorder{&seen});
    QCOMPARE(seen, positions(width, height));
    QList<ColorRef> expected = positions(width, height);
    for (ColorRef &c : expected)
        c ^= 0x00A5A5A5;
    QCOMPARE(pixelsOf(box), expected);
    QCOMPARE(describePass(log.calls, box.hDC()), kPassCalls);
    // Unlike InvertPass, which must redraw (see invertColours), a point pass leaves redrawing to
    // its caller.
    QCOMPARE(redrawn, 0);
    QCOMPARE(box.scaleMode(), ScaleMode::Pixels);
    QCOMPARE(box.drawMode(), DrawMode::CopyPen);
}

void tst_Passes::pointPassEffects_data()
{
    QTest::addColumn<Pass>("pass");
    QTest::addColumn<ColourFunction>("f");
    QTest::newRow("identity") << Pass([](PictureBox &b) { PointPass(b, [](ColorRef c) { return c; }); })
                              << ColourFunction([](ColorRef c) { return c; });
    QTest::newRow("MonoColor") << Pass([](PictureBox &b) { PointPass(b, MonoColor); })
                               << ColourFunction(MonoColor);
    // The pass with its row kernel must give exactly what the plain per-pixel function gives for
    // every pixel, not merely close values.
    QTest::newRow("MonoPass, with its kernel") << Pass(MonoPass) << ColourFunction(MonoColor);
    QTest::newRow("SepiaPass, with its kernel") << Pass(SepiaPass) << ColourFunction(SepiaColor);
    QTest::newRow("BrightUpPass, with its kernel")
        << Pass(BrightUpPass) << ColourFunction([](ColorRef c) { return BrightColor(c, kBrighten); });
    QTest::newRow("BrightDownPass, with its kernel")
        << Pass(BrightDownPass) << ColourFunction([](ColorRef c) { return BrightColor(c, kDarken); });
}

// Each effect, with or without its row kernel, gives f of every pixel, at
// widths that end mid-vector, and over a picture large enough to be worked
// in bands on every core.
void tst_Passes::pointPassEffects()
{
    QFETCH(Pass, pass);
    QFETCH(ColourFunction, f);
    for (const QSize size : {QSize(1, 1), QSize(3, 3), QSize(545, 3), QSize(1031, 301)}) {
        const QList<ColorRef> before = randomPixels(size.width(), size.height(), quint32(size.width()));
        PictureBox box;
        box.setPicture(pictureOf(size.width(), size.height(), before));
        box.setScaleMode(ScaleMode::Pixels);
        pass(box);
        QList<ColorRef> expected = before;
        for (ColorRef &c : expected)
            c = f(c);
        QCOMPARE(pixelsOf(box), expected);
        // A box on its own holds two surface objects (see tst_PictureBox::startState), so anything
        // above live_ + 2 is a scratch surface or raster the pass did not free.
        QCOMPARE(LiveSurfaceObjects(), live_ + 2);
    }
}

void tst_Passes::pointPassEmptyArea_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("0 x 0") << 0 << 0;
    QTest::newRow("0 x 5") << 0 << 5;
    QTest::newRow("5 x 0") << 5 << 0;
}

// No pixel to visit: f is never called, and the scratch surface and raster
// are still made and freed.
void tst_Passes::pointPassEmptyArea()
{
    QFETCH(int, width);
    QFETCH(int, height);
    PictureBox box;
    box.setPicture(pictureOf(width, height, {}));
    box.setScaleMode(ScaleMode::Pixels);
    QList<ColorRef> seen;
    SurfaceLog log;
    PointPass(box, Recorder{&seen});
    QCOMPARE(seen.size(), 0);
    // Even with no pixels, the pass makes, copies and frees the scratch objects exactly as for a
    // real picture.
    QCOMPARE(describePass(log.calls, box.hDC()), kPassCalls);
    QCOMPARE(box.pixelWidth(), width);
    QCOMPARE(box.pixelHeight(), height);
}

void tst_Passes::pointPassFailures_data()
{
    QTest::addColumn<SurfaceOp>("op");
    QTest::addColumn<int>("nth");
    QTest::newRow("CreateCompatibleDC") << SurfaceOp::CreateCompatibleDC << 1;
    QTest::newRow("CreateCompatibleBitmap") << SurfaceOp::CreateCompatibleBitmap << 1;
    QTest::newRow("SelectObject") << SurfaceOp::SelectObject << 1;
    QTest::newRow("first BitBlt") << SurfaceOp::BitBlt << 1;
    // nth 2 fails the second copy, the one back into the picture, after the work has been done on
    // the scratch surface.
    QTest::newRow("second BitBlt") << SurfaceOp::BitBlt << 2;
}

// A failing surface operation leaves the picture undamaged (at worst
// untransformed) and everything the pass made is freed.
void tst_Passes::pointPassFailures()
{
    QFETCH(SurfaceOp, op);
    QFETCH(int, nth);
    const QList<ColorRef> before = randomPixels(7, 5, 99);
    PictureBox box;
    box.setPicture(pictureOf(7, 5, before));
    box.setScaleMode(ScaleMode::Pixels);
    const std::size_t live = LiveSurfaceObjects();
    {
        SurfaceLog log;
        // The failure lasts only while this log exists; the block ends before the retry below.
        log.failOn(op, nth);
        PointPass(box, MonoEffect{});
        // Both creations are attempted exactly once, even when the surface creation fails first:
        // the pass neither skips the raster nor retries.
        QCOMPARE(log.count(SurfaceOp::CreateCompatibleDC), 1);
        QCOMPARE(log.count(SurfaceOp::CreateCompatibleBitmap), 1);
    }
    // Even when only the copy back fails, the picture keeps its old pixels rather than a partly
    // changed state.
    QCOMPARE(pixelsOf(box), before);
    // Compared with the count after the box was built, not live_, because the box's own two
    // objects are still alive.
    QCOMPARE(LiveSurfaceObjects(), live);
    // The next pass works.
    PointPass(box, MonoEffect{});
    QCOMPARE(GetPixel(box.hDC(), 0, 0), MonoColor(before[0]));
}

void tst_Passes::invertColours_data()
{
    QTest::addColumn<ColorRef>("colour");
    QTest::addColumn<ColorRef>("inverted");
    QTest::newRow("white") << kWhite << kBlack;
    QTest::newRow("black") << kBlack << kWhite;
    // Each channel becomes 255 minus itself: 16 -> 239, 32 -> 223, 48 -> 207.
    QTest::newRow("16 32 48") << ColorRef(16 | 32 << 8 | 48 << 16) << ColorRef(239 | 223 << 8 | 207 << 16);
}

void tst_Passes::invertColours()
{
    QFETCH(ColorRef, colour);
    QFETCH(ColorRef, inverted);
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(545, 3)}) {
        PictureBox box;
        box.setPicture(pictureOf(size.width(), size.height(), QList<ColorRef>(size.width() * size.height(), colour)));
        box.setScaleMode(ScaleMode::Pixels);
        int redrawn = 0;
        box.onRedraw = [&] { ++redrawn; };
        SurfaceLog log;
        InvertPass(box);
        QCOMPARE(pixelsOf(box), QList<ColorRef>(size.width() * size.height(), inverted));
        // No scratch surface is made, unlike PointPass, which always makes one (see kPassCalls).
        QCOMPARE(log.count(SurfaceOp::CreateCompatibleDC), 0); // in place, through the view
        // Because inversion changes the picture directly through the view, at least one redraw
        // must be requested.
        QVERIFY(redrawn > 0);
    }
}

void tst_Passes::invertTwiceGivesBack_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("545 x 3") << QSize(545, 3);
    QTest::newRow("1031 x 301, in bands") << QSize(1031, 301);
}

void tst_Passes::invertTwiceGivesBack()
{
    QFETCH(QSize, size);
    const QList<ColorRef> before = randomPixels(size.width(), size.height(), 5);
    PictureBox box;
    box.setPicture(pictureOf(size.width(), size.height(), before));
    box.setScaleMode(ScaleMode::Pixels);
    InvertPass(box);
    QList<ColorRef> once = before;
    for (ColorRef &c : once)
        c ^= 0x00FFFFFF;
    QCOMPARE(pixelsOf(box), once);
    InvertPass(box);
    QCOMPARE(pixelsOf(box), before);
}

void tst_Passes::invertRestoresDrawMode_data()
{
    QTest::addColumn<DrawMode>("mode");
    QTest::newRow("copy") << DrawMode::CopyPen;
    QTest::newRow("invert") << DrawMode::Invert;
    // A value outside the named modes must come back exactly as it was set, not as one of the
    // named modes.
    QTest::newRow("another mode (4)") << static_cast<DrawMode>(4);
}

void tst_Passes::invertRestoresDrawMode()
{
    QFETCH(DrawMode, mode);
    PictureBox box;
    box.setPicture(pictureOf(2, 2, {1, 2, 3, 4}));
    box.setScaleMode(ScaleMode::Pixels);
    box.setDrawMode(mode);
    InvertPass(box);
    QCOMPARE(box.drawMode(), mode);
    QCOMPARE(box.scaleMode(), ScaleMode::Pixels);
    QCOMPARE(pixelsOf(box), (QList<ColorRef>{1 ^ 0xFFFFFF, 2 ^ 0xFFFFFF, 3 ^ 0xFFFFFF, 4 ^ 0xFFFFFF}));
}

void tst_Passes::invertEmptyPictureTurnsBlack()
{
    PictureBox box;
    box.setPicture(pictureOf(4, 3, randomPixels(4, 3, 1)));
    // An empty picture keeps the box at 4 x 3 and turns it white, as the line below confirms, so
    // there are still pixels to invert.
    box.setPicture(Picture());
    QCOMPARE(pixelsOf(box), QList<ColorRef>(12, kWhite));
    box.setScaleMode(ScaleMode::Pixels);
    InvertPass(box);
    // White inverted is black in every pixel, not a return to the earlier random picture.
    QCOMPARE(pixelsOf(box), QList<ColorRef>(12, kBlack));

    PictureBox fresh; // 0 x 0: nothing to turn
    fresh.setScaleMode(ScaleMode::Pixels);
    InvertPass(fresh);
    // With no pixels the pass must simply return and leave the size at 0 x 0.
    QCOMPARE(fresh.pixelWidth(), 0);
}

QTEST_APPLESS_MAIN(tst_Passes)
#include "tst_passes.moc"
