// The shake blend over drawing surfaces.

#include "canvas.h"
#include "effects/shake.h"
#include "fixtures.h"
#include "picture/passes.h"
#include "picture/picturebox.h"
#include "surfacelog.h"

#include <QTest>

#include <functional>

namespace {

// Puts the same level in all three channel bytes, so grey(170) is 0x00AAAAAA and grey(85) is
// 0x00555555.
ColorRef grey(int g)
{
    return g * 0x010101;
}

// Turns grey levels, listed row by row, into the row-major list that the canvas pixels are
// compared with.
QList<ColorRef> greys(const QList<int> &levels)
{
    QList<ColorRef> out;
    for (int g : levels)
        out.append(grey(g));
    return out;
}

// The blend pixel by pixel, read with GetPixel from an untouched copy of the
// source, each pixel held to the picture's edges before it is sampled.
QList<ColorRef> shakeReference(Handle source, int width, int height, int direction, int distance)
{
    // Row d holds the unit step of direction d. 7, 8 and 9 step to the row above (dy -1), 1, 2 and
    // 3 step to the row below, and 4 and 6 step sideways. 0 and 5 give no step. Each row is the
    // negation of row 10 - d. direction must lie in 0..9 to index the table.
    static const int offsets[10][2] = {{0, 0}, {-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    const std::int32_t d = distance;
    // The step is scaled by the distance with its sign. Direction 7 distance 4 gives (-4, -4), and
    // distance -4 gives (4, 4), the same as direction 3 distance 4.
    const std::int32_t dx = offsets[direction][0] * d;
    const std::int32_t dy = offsets[direction][1] * d;
    QList<ColorRef> out;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::int32_t sx = x + dx;
            std::int32_t sy = y + dy;
            // Each coordinate is clamped on its own. With direction 7 distance 4, pixel (5, 2) of
            // a 6 x 5 picture samples (1, 0). Any distance beyond the picture, such as 600 on
            // width 545, lands on the first or last column.
            if (sx < 0)
                sx = 0;
            if (sx >= width)
                sx = width - 1;
            if (sy < 0)
                sy = 0;
            if (sy >= height)
                sy = height - 1;
            // Results go to a separate list, never back to the surface, so every later pixel still
            // reads the source as it was.
            out.append(ShakeColor(GetPixel(source, x, y), GetPixel(source, sx, sy)));
        }
    }
    return out;
}

// What the pending-events hook does in a test; a plain function pointer
// reaches it through this.
std::function<void()> hookAction;
int hookCalls = 0;
// Counts every call, with or without an action, so tests can check how many times a pass ran the
// hook.
void testHook()
{
    ++hookCalls;
    if (hookAction)
        hookAction();
}

} // namespace

class tst_ShakeBlit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void blackCornerSampledByAll();
    void blackPixelSamplesWhiteCorner();
    void workedBlend();
    void directionThreeHeldAtLastRowAndColumn();
    void rejectedDirections_data();
    void rejectedDirections();
    void distanceZeroCopiesExactly();
    void onePixelKeepsItsColour();
    void emptyPictureLeavesDestination_data();
    void emptyPictureLeavesDestination();
    void negativeDistanceReverses_data();
    void negativeDistanceReverses();
    void matchesReference_data();
    void matchesReference();
    void pendingEventsOncePerRow();
    void changesDuringThePassAreOverwritten();
    void pictureReplacedDuringThePass();
    void largePictureInSlabs_data();
    void largePictureInSlabs();
    void failurePaths_data();
    void failurePaths();

private:
    // Number of live surface objects when the test began. cleanup demands the same number, so any
    // surface or raster a test leaves behind fails it.
    std::size_t live_ = 0;
};

void tst_ShakeBlit::init()
{
    live_ = LiveSurfaceObjects();
    // Reset here because the counter and the action are globals shared by every test function.
    hookCalls = 0;
    hookAction = nullptr;
}

void tst_ShakeBlit::cleanup()
{
    SetSurfaceObserver(nullptr);
    SetPendingEventsHook(nullptr);
    // The action is cleared because its lambdas captured the finished test's locals by reference,
    // and a pass in a later test must not reach them.
    hookAction = nullptr;
    QCOMPARE(LiveSurfaceObjects(), live_);
}

// 6 x 5 white, black at (0, 0), direction 7 distance 4.
void tst_ShakeBlit::blackCornerSampledByAll()
{
    QList<ColorRef> picture(30, kWhite);
    picture[0] = kBlack;
    Canvas c(6, 5, picture);
    // With height 5, every row clamps sy to 0. Columns 0 to 4 clamp sx to 0 and sample the black
    // corner, so white becomes 170. Column 5 samples (1, 0), which is white, and stays 255. The
    // corner samples itself and stays 0.
    ShakeBlit(c.dc(), 6, 5, c.dc(), 7, 4);
    QCOMPARE(c.pixels(), greys({
                             0,   170, 170, 170, 170, 255, //
                             170, 170, 170, 170, 170, 255, //
                             170, 170, 170, 170, 170, 255, //
                             170, 170, 170, 170, 170, 255, //
                             170, 170, 170, 170, 170, 255, //
                         }));
}

// 6 x 6 white, black at (1, 1): it samples the white corner and becomes 85;
// (5, 5) samples it and becomes 170.
void tst_ShakeBlit::blackPixelSamplesWhiteCorner()
{
    QList<ColorRef> picture(36, kWhite);
    picture[1 * 6 + 1] = kBlack;
    Canvas c(6, 6, picture);
    // Every other pixel samples a white pixel; for example, (5, 4) samples (1, 0) and (4, 5)
    // samples (0, 1). So only the two named pixels change.
    ShakeBlit(c.dc(), 6, 6, c.dc(), 7, 4);
    QList<ColorRef> expected(36, kWhite);
    expected[1 * 6 + 1] = grey(85);
    expected[5 * 6 + 5] = grey(170);
    QCOMPARE(c.pixels(), expected);
}

// Own (50, 100, 200) with sample (30, 20, 10) gives (43, 73, 137).
void tst_ShakeBlit::workedBlend()
{
    // The expected channels fit (2 × own + sample) / 3 rounded to nearest: (100 + 30) / 3 = 43.3
    // gives 43, (200 + 20) / 3 = 73.3 gives 73, and (400 + 10) / 3 = 136.7 gives 137.
    const ColorRef own = PackColorRef(50, 100, 200);
    const ColorRef sample = PackColorRef(30, 20, 10);
    Canvas c(2, 1, {own, sample});
    // Direction 6 distance 1: (0, 0) samples (1, 0), and (1, 0) is clamped onto itself, so it
    // keeps the sample colour.
    ShakeBlit(c.dc(), 2, 1, c.dc(), 6, 1);
    QCOMPARE(c.pixels(), (QList<ColorRef>{PackColorRef(43, 73, 137), sample}));
}

// Direction 3 distance 4 on 6 x 6 with black at (5, 5): (1, 1) samples it
// directly, (2, 3) and every other pixel right of column 0 and below row 0
// through the hold at the last row and column.
void tst_ShakeBlit::directionThreeHeldAtLastRowAndColumn()
{
    QList<ColorRef> picture(36, kWhite);
    picture[35] = kBlack;
    Canvas c(6, 6, picture);
    // Column 0 samples column 4 and row 0 samples row 4, both white, so the first row and column
    // stay white.
    ShakeBlit(c.dc(), 6, 6, c.dc(), 3, 4);
    QList<ColorRef> expected(36, kWhite);
    for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 6; ++x)
            expected[y * 6 + x] = grey(170);
    expected[35] = kBlack; // samples itself
    QCOMPARE(c.pixels(), expected);
}

void tst_ShakeBlit::rejectedDirections_data()
{
    QTest::addColumn<int>("direction");
    // 0 and 5 are table rows with no step, and the others lie outside the table. Every one is
    // expected to be refused before any surface call, hook call or write.
    for (int d : {0, 5, 10, -1, INT32_MIN, INT32_MAX})
        QTest::addRow("%d", d) << d;
}

void tst_ShakeBlit::rejectedDirections()
{
    QFETCH(int, direction);
    const QList<ColorRef> picture = randomPixels(5, 4, 7);
    Canvas c(5, 4, picture);
    SetPendingEventsHook(testHook);
    SurfaceLog log(true);
    ShakeBlit(c.dc(), 5, 4, c.dc(), direction, 4);
    QCOMPARE(log.calls.size(), 0);
    QCOMPARE(hookCalls, 0);
    QCOMPARE(c.pixels(), picture);
}

void tst_ShakeBlit::distanceZeroCopiesExactly()
{
    const QList<ColorRef> picture = randomPixels(7, 3, 11);
    // Directions 0 and 5 are left out because the pass refuses them.
    for (int direction : {1, 2, 3, 4, 6, 7, 8, 9}) {
        Canvas source(7, 3, picture);
        // The destination starts as one flat colour, so any pixel the pass skipped would still
        // show it.
        Canvas destination(7, 3, QList<ColorRef>(21, 0x00123456));
        // With distance 0 every pixel samples itself, and the result must be the exact colour.
        ShakeBlit(source.dc(), 7, 3, destination.dc(), direction, 0);
        QCOMPARE(destination.pixels(), picture);
        QCOMPARE(source.pixels(), picture);
    }
}

void tst_ShakeBlit::onePixelKeepsItsColour()
{
    for (int direction : {1, 2, 3, 4, 6, 7, 8, 9}) {
        // On a 1 x 1 picture every sample position clamps back to (0, 0), for either sign of
        // distance.
        for (int distance : {1, 4, -4}) {
            Canvas c(1, 1, {0x00C08040});
            ShakeBlit(c.dc(), 1, 1, c.dc(), direction, distance);
            QCOMPARE(c.pixels(), QList<ColorRef>{0x00C08040});
        }
    }
}

void tst_ShakeBlit::emptyPictureLeavesDestination_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("width 0") << 0 << 4;
    QTest::newRow("height 0") << 5 << 0;
    QTest::newRow("both 0") << 0 << 0;
}

void tst_ShakeBlit::emptyPictureLeavesDestination()
{
    QFETCH(int, width);
    QFETCH(int, height);
    const QList<ColorRef> picture = randomPixels(5, 4, 3);
    Canvas c(5, 4, picture);
    SetPendingEventsHook(testHook);
    // Width or height 0 leaves the pixels alone, yet the hook still runs once per row of the given
    // height: width 0 height 4 gives four calls.
    ShakeBlit(c.dc(), width, height, c.dc(), 7, 4);
    QCOMPARE(c.pixels(), picture);
    QCOMPARE(hookCalls, height);
}

void tst_ShakeBlit::negativeDistanceReverses_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("opposite");
    // Each pair mirrors through the middle of the table: 1 and 9, 2 and 8, 4 and 6.
    for (int d : {1, 2, 3, 4, 6, 7, 8, 9})
        QTest::addRow("%d", d) << d << 10 - d;
}

void tst_ShakeBlit::negativeDistanceReverses()
{
    QFETCH(int, direction);
    QFETCH(int, opposite);
    const QList<ColorRef> picture = randomPixels(9, 7, 5);
    Canvas a(9, 7, picture);
    Canvas b(9, 7, picture);
    ShakeBlit(a.dc(), 9, 7, a.dc(), direction, -3);
    ShakeBlit(b.dc(), 9, 7, b.dc(), opposite, 3);
    QCOMPARE(a.pixels(), b.pixels());
    // Rules out both passes having done nothing, which would make them equal trivially.
    QVERIFY(a.pixels() != picture);
}

void tst_ShakeBlit::matchesReference_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("inPlace");
    for (int direction : {1, 2, 3, 4, 6, 7, 8, 9}) {
        QTest::addRow("dir %d, d 4, 7x5", direction) << direction << 4 << 7 << 5 << true;
        QTest::addRow("dir %d, d 1, 545x3", direction) << direction << 1 << 545 << 3 << true;
        QTest::addRow("dir %d, d 2, 3x1", direction) << direction << 2 << 3 << 1 << true;
        // Distance 600 exceeds both width and height, so every sample clamps to an edge.
        QTest::addRow("dir %d, d 600 beyond, 545x3", direction) << direction << 600 << 545 << 3 << true;
        QTest::addRow("dir %d, d -5, 11x9, separate", direction) << direction << -5 << 11 << 9 << false;
    }
}

// All eight directions against the per-pixel reference, in place and into
// another surface.
void tst_ShakeBlit::matchesReference()
{
    QFETCH(int, direction);
    QFETCH(int, distance);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, inPlace);
    // The seed depends on direction and width, so each row of data gets its own picture.
    const QList<ColorRef> picture = randomPixels(width, height, quint32(direction * 1000 + width));
    Canvas source(width, height, picture);
    // Taken before the pass, since an in-place pass overwrites the pixels it samples.
    const QList<ColorRef> expected = shakeReference(source.dc(), width, height, direction, distance);
    if (inPlace) {
        ShakeBlit(source.dc(), width, height, source.dc(), direction, distance);
        QCOMPARE(source.pixels(), expected);
    } else {
        Canvas destination(width, height);
        ShakeBlit(source.dc(), width, height, destination.dc(), direction, distance);
        QCOMPARE(destination.pixels(), expected);
        QCOMPARE(source.pixels(), picture);
    }
}

// The hook runs after every row, the last included, and the result is
// written only after the last one.
void tst_ShakeBlit::pendingEventsOncePerRow()
{
    const QList<ColorRef> picture = randomPixels(4, 6, 9);
    Canvas c(4, 6, picture);
    const QList<ColorRef> expected = shakeReference(c.dc(), 4, 6, 7, 4);
    QList<QList<ColorRef>> seen;
    // Each hook call snapshots the surface, recording the picture as it stood after each row.
    hookAction = [&] { seen.append(c.pixels()); };
    SetPendingEventsHook(testHook);
    ShakeBlit(c.dc(), 4, 6, c.dc(), 7, 4);
    QCOMPARE(hookCalls, 6);
    // Even the snapshot taken after the last row matches the original, so the result is written
    // only after the final hook call.
    for (const QList<ColorRef> &during : seen)
        QCOMPARE(during, picture);
    QCOMPARE(c.pixels(), expected);
}

// A command run between rows that rewrites the picture, even another shake
// over the same surface, does not disturb the pass: the final copy is the
// blend of the picture as it was when the pass began.
void tst_ShakeBlit::changesDuringThePassAreOverwritten()
{
    const QList<ColorRef> picture = randomPixels(8, 6, 21);
    Canvas c(8, 6, picture);
    const QList<ColorRef> expected = shakeReference(c.dc(), 8, 6, 7, 4);
    hookAction = [&] {
        // At the second hook call the surface is painted black; at the third a second shake runs
        // over it.
        if (hookCalls == 2) {
            c.set(QList<ColorRef>(48, kBlack));
        } else if (hookCalls == 3) {
            // std::exchange keeps the action while clearing it, so the nested pass's hook calls
            // only count and do not re-enter this lambda. They push hookCalls past 3, so neither
            // branch fires again.
            const std::function<void()> keep = std::exchange(hookAction, nullptr);
            ShakeBlit(c.dc(), 8, 6, c.dc(), 3, 2);
            hookAction = keep;
        }
    };
    SetPendingEventsHook(testHook);
    ShakeBlit(c.dc(), 8, 6, c.dc(), 7, 4);
    // Matching the reference of the original picture shows that the pass blends what it read at
    // the start, and that its final copy overwrites both changes.
    QCOMPARE(c.pixels(), expected);
}

// A new, smaller picture assigned between rows: the final copy stays inside
// it and the view keeps the new size.
void tst_ShakeBlit::pictureReplacedDuringThePass()
{
    PictureBox box;
    const QList<ColorRef> big = randomPixels(9, 7, 33);
    box.setPicture(pictureOf(9, 7, big));
    hookAction = [&] {
        if (hookCalls == 1)
            box.setPicture(pictureOf(3, 2, QList<ColorRef>(6, kWhite)));
    };
    SetPendingEventsHook(testHook);
    ShakeBlit(box.hDC(), 9, 7, box.hDC(), 7, 4);
    // The pass still runs the hook for all seven rows of the size it was given.
    QCOMPARE(hookCalls, 7);
    QCOMPARE(box.pixelWidth(), 3);
    QCOMPARE(box.pixelHeight(), 2);
}

void tst_ShakeBlit::largePictureInSlabs_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("abandonAt"); // the hook call that abandons the pass; 0 for none
    // 1500 x 800 is one slab of rows in many bands; 2100 x 2050 two slabs.
    QTest::newRow("up and left, 1500 x 800") << 7 << 1500 << 800 << 0;
    QTest::newRow("down and right, 1500 x 800") << 3 << 1500 << 800 << 0;
    QTest::newRow("down, 1500 x 800") << 2 << 1500 << 800 << 0;
    QTest::newRow("up and left, 2100 x 2050, two slabs") << 7 << 2100 << 2050 << 0;
    QTest::newRow("rows wider than a slab, 4200000 x 3") << 9 << 4200000 << 3 << 0;
    // Call 250 of 2050 rows falls inside the first slab. The next row abandons on call 800 of 800,
    // after the last row but before the result is written.
    QTest::newRow("abandoned inside the first slab") << 7 << 2100 << 2050 << 250;
    QTest::newRow("abandoned at the last row") << 7 << 1500 << 800 << 800;
}

// A picture blended in slabs of rows, each in bands on every core, is the
// blend pixel by pixel; the hook runs once a row; the picture is untouched
// until the end; an abandoning hook stops the pass at once, whichever row
// of a slab it comes after.
void tst_ShakeBlit::largePictureInSlabs()
{
    QFETCH(int, direction);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, abandonAt);
    const QList<ColorRef> picture = randomPixels(width, height, quint32(direction * 7 + width));
    Canvas c(width, height, picture);
    const QList<ColorRef> expected = shakeReference(c.dc(), width, height, direction, 4);
    bool untouched = true;
    hookAction = [&] {
        // Checks two corner pixels on calls 1, 98, 195 and so on, and on the last call, instead of
        // copying a large picture after every row.
        if (hookCalls % 97 == 1 || hookCalls == height)
            untouched = untouched && GetPixel(c.dc(), width - 1, height - 1) == picture.back()
                && GetPixel(c.dc(), 0, 0) == picture.front();
        // Abandoning happens from inside the hook, between rows of the running pass.
        if (hookCalls == abandonAt)
            AbandonShakePasses();
    };
    SetPendingEventsHook(testHook);
    ShakeBlit(c.dc(), width, height, c.dc(), direction, 4);
    QVERIFY(untouched);
    if (abandonAt > 0) {
        // No hook call follows the abandoning one, and the picture stays as it was, even when
        // abandoned after the last row.
        QCOMPARE(hookCalls, abandonAt);
        QCOMPARE(c.pixels(), picture);
    } else {
        QCOMPARE(hookCalls, height);
        QCOMPARE(c.pixels(), expected);
    }
}

void tst_ShakeBlit::failurePaths_data()
{
    QTest::addColumn<SurfaceOp>("op");
    QTest::addColumn<int>("nth");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("changed");
    // Both scratch surfaces are released, then both scratch rasters. The log expects this release
    // even for handles never made, which appear as 0.
    const QStringList release = {"DeleteDC(cs, 0)", "DeleteDC(rs, 0)", "DeleteObject(cb, 0)", "DeleteObject(rb, 0)"};
    // The scratch copy of the source (cs, cb) is made first. Then comes the result surface and
    // raster compatible with the destination (rs, rb).
    const QStringList copyMade = {"CreateCompatibleDC(src, 0)", "CreateCompatibleBitmap(src, 0)", "SelectObject(cs, cb)"};
    const QStringList resultMade = {"CreateCompatibleDC(dst, 0)", "CreateCompatibleBitmap(dst, 0)",
                                    "SelectObject(rs, rb)"};

    // With nth 0 no failure is set, so the op in this row is not used.
    QTest::newRow("success") << SurfaceOp::DeleteObject << 0
                             << copyMade + resultMade + QStringList{"BitBlt(cs, src)", "BitBlt(dst, rs)"} + release
                             << true;
    // A failed first select stops before the result objects are made; the release still runs, with
    // 0 for rs and rb.
    QTest::newRow("first SelectObject fails")
        << SurfaceOp::SelectObject << 1
        << copyMade + QStringList{"DeleteDC(cs, 0)", "DeleteDC(0, 0)", "DeleteObject(cb, 0)", "DeleteObject(0, 0)"}
        << false;
    // When the first surface is not made, the raster still is, and the select is made against 0
    // before the release.
    QTest::newRow("first CreateCompatibleDC fails")
        << SurfaceOp::CreateCompatibleDC << 1
        << QStringList{"CreateCompatibleDC(src, 0)", "CreateCompatibleBitmap(src, 0)", "SelectObject(0, cb)",
                       "DeleteDC(0, 0)", "DeleteDC(0, 0)", "DeleteObject(cb, 0)", "DeleteObject(0, 0)"}
        << false;
    QTest::newRow("first CreateCompatibleBitmap fails")
        << SurfaceOp::CreateCompatibleBitmap << 1
        << QStringList{"CreateCompatibleDC(src, 0)", "CreateCompatibleBitmap(src, 0)", "SelectObject(cs, 0)",
                       "DeleteDC(cs, 0)", "DeleteDC(0, 0)", "DeleteObject(0, 0)", "DeleteObject(0, 0)"}
        << false;
    // All four objects are made but no copy runs.
    QTest::newRow("second SelectObject fails") << SurfaceOp::SelectObject << 2 << copyMade + resultMade + release
                                               << false;
    QTest::newRow("second CreateCompatibleDC fails")
        << SurfaceOp::CreateCompatibleDC << 2
        << copyMade
            + QStringList{"CreateCompatibleDC(dst, 0)", "CreateCompatibleBitmap(dst, 0)", "SelectObject(0, rb)",
                          "DeleteDC(cs, 0)", "DeleteDC(0, 0)", "DeleteObject(cb, 0)", "DeleteObject(rb, 0)"}
        << false;
    QTest::newRow("first BitBlt fails") << SurfaceOp::BitBlt << 1
                                        << copyMade + resultMade + QStringList{"BitBlt(cs, src)"} + release << false;
    // The final copy is not tested: the release still follows.
    QTest::newRow("final BitBlt fails") << SurfaceOp::BitBlt << 2
                                        << copyMade + resultMade + QStringList{"BitBlt(cs, src)", "BitBlt(dst, rs)"}
            + release
                                        << false;
}

// The calls in order, with the scratch handles named from the SelectObject
// calls that took them; the destination changes only on success, and
// everything made is freed.
void tst_ShakeBlit::failurePaths()
{
    QFETCH(SurfaceOp, op);
    QFETCH(int, nth);
    QFETCH(QStringList, expected);
    QFETCH(bool, changed);
    const QList<ColorRef> picture = randomPixels(5, 4, 17);
    const QList<ColorRef> before = randomPixels(5, 4, 18);
    Canvas source(5, 4, picture);
    Canvas destination(5, 4, before);
    const QList<ColorRef> blended = shakeReference(source.dc(), 5, 4, 7, 4);
    SetPendingEventsHook(testHook);
    SurfaceLog log;
    // The nth call of op is made to fail, as the row names show: nth 1 is the first call.
    if (nth > 0)
        log.failOn(op, nth);
    ShakeBlit(source.dc(), 5, 4, destination.dc(), 7, 4);
    // The observer is cleared before the log is read, leaving log.calls as the pass produced it.
    SetSurfaceObserver(nullptr);

    QList<QPair<Handle, QString>> names = {{source.dc(), "src"}, {destination.dc(), "dst"}};
    QList<SurfaceLog::Call> selects;
    for (const SurfaceLog::Call &c : log.calls)
        if (c.op == SurfaceOp::SelectObject)
            selects.append(c);
    // The first SelectObject names its surface and raster cs and cb, the second rs and rb. No row
    // of the data makes more than two selects.
    const char *const scratch[2][2] = {{"cs", "cb"}, {"rs", "rb"}};
    for (int i = 0; i < selects.size(); ++i) {
        names.append({selects[i].first, scratch[i][0]});
        names.append({selects[i].second, scratch[i][1]});
    }
    QCOMPARE(describe(log.calls, names), expected);
    QCOMPARE(destination.pixels(), changed ? blended : before);
    QCOMPARE(source.pixels(), picture);
    // The hook runs four times, once per row of height 4, only when blending ran: on success and
    // when only the final BitBlt fails.
    QCOMPARE(hookCalls, changed || (op == SurfaceOp::BitBlt && nth == 2) ? 4 : 0);
    // Four objects remain, the surfaces and rasters of the two canvases, so every scratch object
    // the pass made was freed on every path.
    QCOMPARE(LiveSurfaceObjects(), live_ + 4);
}

// Runs the tests without creating a QApplication.
QTEST_APPLESS_MAIN(tst_ShakeBlit)
#include "tst_shakeblit.moc"
