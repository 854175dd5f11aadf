// The in-memory drawing surfaces and their handles.

#include "canvas.h"
#include "pixels/surfaces.h"
#include "surfacelog.h"

#include <QTest>

namespace {

// A distinct colour for every position of every raster used here.
ColorRef tag(int base, int x, int y)
{
    // Base, row and column each take their own byte: tag(2, 3, 1) is 0x00020103. Values stay
    // distinct while x and y stay below 256, which every raster here does.
    return base << 16 | y << 8 | x;
}

// Row-major, the same order as the canvas pixels, so the list can be compared with a surface
// directly.
QList<ColorRef> tagged(int base, int width, int height)
{
    QList<ColorRef> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.append(tag(base, x, y));
    return out;
}

// The block copy as a per-pixel rule: the pixel at (x + i, y + j) of the
// destination, 0 <= i < w and 0 <= j < h, takes the source pixel at
// (sx + i, sy + j) where both lie inside their rasters; the source is read
// as it was before the copy.
QList<ColorRef> blitReference(QList<ColorRef> dst, int dw, int dh, const QList<ColorRef> &src, int sw, int sh,
                              qint64 x, qint64 y, qint64 w, qint64 h, qint64 sx, qint64 sy)
{
    const QList<ColorRef> before = src;
    for (qint64 ty = 0; ty < dh; ++ty) {
        for (qint64 tx = 0; tx < dw; ++tx) {
            // qint64 keeps cases near INT32_MIN and INT32_MAX from overflowing, such as sx + i
            // with sx = INT32_MAX. i and j are offsets inside the block; fx and fy give the source
            // pixel.
            const qint64 i = tx - x, j = ty - y, fx = sx + i, fy = sy + j;
            // A destination pixel changes only when it lies inside the block and its source pixel
            // lies inside the source. The loops keep it inside the destination.
            if (i >= 0 && j >= 0 && i < w && j < h && fx >= 0 && fy >= 0 && fx < sw && fy < sh)
                dst[ty * dw + tx] = before[fy * sw + fx];
        }
    }
    return dst;
}

} // namespace

class tst_Surfaces : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newSurfaceHoldsEmptyStockRaster();
    void badHandlesAreRefused_data();
    void badHandlesAreRefused();
    void deletedHandlesAreRefused();
    void createCompatibleBitmapSizes_data();
    void createCompatibleBitmapSizes();
    void selectObjectReturnsPrevious();
    void rasterHeldByOneSurfaceAtATime();
    void deleteObjectOfSelectedRaster();
    void deleteDCReleasesRasterWithoutFreeing();
    void stockRasterIsShared();
    void pixelsStoredExactly();
    void pixelAccessOutOfBounds_data();
    void pixelAccessOutOfBounds();
    void bitBltClipping_data();
    void bitBltClipping();
    void bitBltOverlapInOneRaster_data();
    void bitBltOverlapInOneRaster();
    void bitBltRefusals();
    void observerSeesEveryCallInOrder();
    void observerCanFailEachOperation_data();
    void observerCanFailEachOperation();

private:
    // Surface objects alive when the test began. cleanup demands the same count, so each test must
    // free everything it makes.
    std::size_t live_ = 0;
};

void tst_Surfaces::init()
{
    live_ = LiveSurfaceObjects();
}

void tst_Surfaces::cleanup()
{
    // Cleared first so no observer is left in place for the next test.
    SetSurfaceObserver(nullptr);
    QCOMPARE(LiveSurfaceObjects(), live_);
}

void tst_Surfaces::newSurfaceHoldsEmptyStockRaster()
{
    const Handle s = CreateCompatibleDC(0);
    QVERIFY(s != 0);
    // A new surface adds one object; the stock raster it starts with is not counted.
    QCOMPARE(LiveSurfaceObjects(), live_ + 1);
    const RasterView v = SurfacePixels(s);
    QVERIFY(bool(v));
    QCOMPARE(v.width, 0);
    QCOMPARE(v.height, 0);
    // (0, 0) lies outside a 0 x 0 raster.
    QCOMPARE(GetPixel(s, 0, 0), kInvalidColor);

    // A copy out of the empty raster moves nothing.
    Canvas target(2, 2, {1, 2, 3, 4});
    // The copy is clipped to the empty source and still reported as done.
    QVERIFY(BitBlt(target.dc(), 0, 0, 2, 2, s, 0, 0, SRCCOPY) != 0);
    QCOMPARE(target.pixels(), (QList<ColorRef>{1, 2, 3, 4}));

    // A surface made compatible with another surface is a new one.
    const Handle t = CreateCompatibleDC(s);
    QVERIFY(t != 0 && t != s);
    QCOMPARE(DeleteDC(t), 1);
    QCOMPARE(DeleteDC(s), 1);
}

void tst_Surfaces::badHandlesAreRefused_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("0") << 0;
    QTest::newRow("never issued") << 1;
    QTest::newRow("raster where a surface belongs, and back") << 2;
}

// Every operation given a handle it cannot use returns 0 (GetPixel:
// kInvalidColor) and leaves the good objects alone.
void tst_Surfaces::badHandlesAreRefused()
{
    QFETCH(int, which);
    Canvas good(2, 1, {7, 8});
    Handle badSurface = 0, badRaster = 0;
    if (which == 1) {
        badSurface = 0x7FF0F;
        badRaster = 0xFFFFFFFF;
    } else if (which == 2) {
        // This row swaps the kinds: the raster's handle is given where a surface belongs, and the
        // surface's where a raster belongs.
        badSurface = good.bitmap();
        badRaster = good.dc();
    }
    // Given 0, CreateCompatibleDC makes a new surface, so it is checked only for the other two
    // rows.
    if (which != 0)
        QCOMPARE(CreateCompatibleDC(badSurface), Handle(0));
    QCOMPARE(CreateCompatibleBitmap(badSurface, 2, 2), Handle(0));
    QCOMPARE(SelectObject(badSurface, good.bitmap()), Handle(0));
    QCOMPARE(SelectObject(good.dc(), badRaster), Handle(0));
    QCOMPARE(BitBlt(badSurface, 0, 0, 2, 1, good.dc(), 0, 0, SRCCOPY), 0);
    QCOMPARE(BitBlt(good.dc(), 0, 0, 2, 1, badSurface, 0, 0, SRCCOPY), 0);
    QCOMPARE(GetPixel(badSurface, 0, 0), kInvalidColor);
    QCOMPARE(SetPixelV(badSurface, 0, 0, 1), 0);
    QCOMPARE(DeleteDC(badSurface), 0);
    QCOMPARE(DeleteObject(badRaster), 0);
    QVERIFY(!SurfacePixels(badSurface));

    // Only the good canvas's two objects remain: no refused call created or freed anything.
    QCOMPARE(LiveSurfaceObjects(), live_ + 2);
    QCOMPARE(good.pixels(), (QList<ColorRef>{7, 8}));
    // Selecting the good raster again returns it, showing the good surface still holds it.
    QCOMPARE(SelectObject(good.dc(), good.bitmap()), good.bitmap());
}

void tst_Surfaces::deletedHandlesAreRefused()
{
    const Handle s = CreateCompatibleDC(0);
    const Handle r = CreateCompatibleBitmap(s, 3, 3);
    QVERIFY(s && r);
    // The raster was never selected, so it can be freed before its surface.
    QCOMPARE(DeleteObject(r), 1);
    QCOMPARE(DeleteDC(s), 1);
    QCOMPARE(LiveSurfaceObjects(), live_);

    // New objects may take the freed places; the old handles stay dead.
    Canvas fresh(3, 3, tagged(1, 3, 3));
    // The new objects get handles different from the freed ones, so the old handles cannot reach
    // them.
    QVERIFY(fresh.dc() != s && fresh.bitmap() != r);
    QCOMPARE(DeleteDC(s), 0);
    QCOMPARE(DeleteObject(r), 0);
    QCOMPARE(SelectObject(s, fresh.bitmap()), Handle(0));
    QCOMPARE(SelectObject(fresh.dc(), r), Handle(0));
    QCOMPARE(GetPixel(s, 0, 0), kInvalidColor);
    QCOMPARE(SetPixelV(s, 0, 0, 5), 0);
    QCOMPARE(CreateCompatibleDC(s), Handle(0));
    QCOMPARE(CreateCompatibleBitmap(s, 1, 1), Handle(0));
    QCOMPARE(BitBlt(fresh.dc(), 0, 0, 3, 3, s, 0, 0, SRCCOPY), 0);
    QCOMPARE(fresh.pixels(), tagged(1, 3, 3));
    QCOMPARE(LiveSurfaceObjects(), live_ + 2);
}

void tst_Surfaces::createCompatibleBitmapSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("made");
    // Rasters with a zero width or height are made; negative sizes are refused.
    QTest::newRow("0 x 0") << 0 << 0 << true;
    QTest::newRow("0 x 5") << 0 << 5 << true;
    QTest::newRow("5 x 0") << 5 << 0 << true;
    QTest::newRow("545 x 3") << 545 << 3 << true;
    QTest::newRow("-1 x 3") << -1 << 3 << false;
    QTest::newRow("3 x -1") << 3 << -1 << false;
}

void tst_Surfaces::createCompatibleBitmapSizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, made);
    const Handle s = CreateCompatibleDC(0);
    const Handle r = CreateCompatibleBitmap(s, width, height);
    QCOMPARE(r != 0, made);
    if (made) {
        QVERIFY(SelectObject(s, r) != 0);
        const RasterView v = SurfacePixels(s);
        QCOMPARE(v.width, width);
        QCOMPARE(v.height, height);
        // Only a non-empty raster has a corner pixel to write.
        if (width > 0 && height > 0) {
            QCOMPARE(SetPixelV(s, width - 1, height - 1, 0x123456), 1);
            QCOMPARE(GetPixel(s, width - 1, height - 1), 0x123456);
        }
    }
    // The surface goes first, since a selected raster cannot be deleted and deleting its surface
    // lets go of it. For the refused sizes r is 0, and the results here are not checked.
    DeleteDC(s);
    DeleteObject(r);
}

void tst_Surfaces::selectObjectReturnsPrevious()
{
    const Handle s = CreateCompatibleDC(0);
    const Handle r1 = CreateCompatibleBitmap(s, 1, 1);
    const Handle r2 = CreateCompatibleBitmap(s, 2, 1);
    // A new surface starts with the stock raster, which the first select hands back.
    const Handle stock = SelectObject(s, r1);
    QVERIFY(stock != 0 && stock != r1 && stock != r2);
    SetPixelV(s, 0, 0, 11);
    QCOMPARE(SelectObject(s, r2), r1);
    QCOMPARE(SurfacePixels(s).width, 2);
    SetPixelV(s, 1, 0, 22);
    QCOMPARE(SelectObject(s, r2), r2); // selecting the held raster again
    QCOMPARE(SelectObject(s, r1), r2);
    QCOMPARE(GetPixel(s, 0, 0), 11); // each raster kept its own pixels
    QCOMPARE(SelectObject(s, stock), r1);
    QCOMPARE(SurfacePixels(s).width, 0);
    // Neither raster is held any more: both can be freed.
    QCOMPARE(DeleteObject(r1), 1);
    QCOMPARE(DeleteObject(r2), 1);
    QCOMPARE(DeleteDC(s), 1);
}

void tst_Surfaces::rasterHeldByOneSurfaceAtATime()
{
    Canvas a(2, 1, {1, 2});
    Canvas b(1, 1, {9});
    // a's raster is still selected into a, so b is refused it and keeps its own.
    QCOMPARE(SelectObject(b.dc(), a.bitmap()), Handle(0));
    QCOMPARE(b.pixels(), QList<ColorRef>{9}); // b still holds its own raster
    QCOMPARE(a.pixels(), (QList<ColorRef>{1, 2}));

    const Handle third = CreateCompatibleDC(0);
    // A fresh surface is refused b's raster in the same way.
    QCOMPARE(SelectObject(third, b.bitmap()), Handle(0));
    QCOMPARE(DeleteDC(third), 1);

    // Once a lets go of it, b may take it.
    const Handle other = CreateCompatibleBitmap(a.dc(), 1, 1);
    QCOMPARE(SelectObject(a.dc(), other), a.bitmap());
    // b hands back its own raster in exchange, and a's pixel 2 at (1, 0) is now read through b.
    QCOMPARE(SelectObject(b.dc(), a.bitmap()), b.bitmap());
    QCOMPARE(GetPixel(b.dc(), 1, 0), 2);
    // Put everything back so that the canvases free what they own.
    QCOMPARE(SelectObject(b.dc(), b.bitmap()), a.bitmap());
    QCOMPARE(SelectObject(a.dc(), a.bitmap()), other);
    QCOMPARE(DeleteObject(other), 1);
}

void tst_Surfaces::deleteObjectOfSelectedRaster()
{
    Canvas c(2, 2, {1, 2, 3, 4});
    // Refused because the raster is selected into c's surface; both objects stay alive.
    QCOMPARE(DeleteObject(c.bitmap()), 0);
    QCOMPARE(c.pixels(), (QList<ColorRef>{1, 2, 3, 4}));
    QCOMPARE(LiveSurfaceObjects(), live_ + 2);
}

void tst_Surfaces::deleteDCReleasesRasterWithoutFreeing()
{
    const Handle s = CreateCompatibleDC(0);
    const Handle r = CreateCompatibleBitmap(s, 2, 1);
    SelectObject(s, r);
    SetPixelV(s, 0, 0, 0x00ABCDEF);
    SetPixelV(s, 1, 0, 0x00010203);
    // Freeing the surface leaves one object, its raster, alive with its pixels.
    QCOMPARE(DeleteDC(s), 1);
    QCOMPARE(LiveSurfaceObjects(), live_ + 1);

    const Handle t = CreateCompatibleDC(0);
    QVERIFY(SelectObject(t, r) != 0);
    QCOMPARE(GetPixel(t, 0, 0), 0x00ABCDEF);
    QCOMPARE(GetPixel(t, 1, 0), 0x00010203);
    QCOMPARE(DeleteDC(t), 1);
    QCOMPARE(DeleteObject(r), 1);
}

void tst_Surfaces::stockRasterIsShared()
{
    const Handle s = CreateCompatibleDC(0);
    const Handle t = CreateCompatibleDC(0);
    const Handle r = CreateCompatibleBitmap(s, 1, 1);
    const Handle stock = SelectObject(s, r);
    // Every new surface holds the same stock raster, and it can go back into
    // more than one surface at once.
    QCOMPARE(SelectObject(t, r), Handle(0));
    QCOMPARE(SelectObject(t, stock), stock);
    // s hands back r and takes the stock raster while t holds it too.
    QCOMPARE(SelectObject(s, stock), r);
    // It lives for the whole run: deleting it is accepted and changes nothing.
    QVERIFY(DeleteObject(stock) != 0);
    // live_ + 3 counts s, t and r; the stock raster is not among the counted objects.
    QCOMPARE(LiveSurfaceObjects(), live_ + 3);
    // The stock raster still works after the delete.
    QCOMPARE(SelectObject(s, r), stock);
    QCOMPARE(SelectObject(s, stock), r);
    DeleteDC(s);
    DeleteDC(t);
    DeleteObject(r);
}

// Each of red and green over their whole range with several blues: what
// SetPixelV stores, GetPixel gives back.
void tst_Surfaces::pixelsStoredExactly()
{
    Canvas c(256, 256);
    for (int blue : {0, 1, 127, 128, 254, 255}) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                SetPixelV(c.dc(), x, y, x | y << 8 | blue << 16);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (GetPixel(c.dc(), x, y) != (x | y << 8 | blue << 16))
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) with blue %3").arg(x).arg(y).arg(blue)));
    }
}

void tst_Surfaces::pixelAccessOutOfBounds_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("left") << -1 << 0;
    QTest::newRow("top") << 0 << -1;
    QTest::newRow("right") << 3 << 0;
    QTest::newRow("bottom") << 0 << 2;
    QTest::newRow("far") << INT32_MAX << INT32_MAX;
    QTest::newRow("far negative") << INT32_MIN << INT32_MIN;
    QTest::newRow("wraps to inside") << 3 << 1; // row 1 column 3 would be row 2 column 0 in memory
}

void tst_Surfaces::pixelAccessOutOfBounds()
{
    QFETCH(int, x);
    QFETCH(int, y);
    Canvas c(3, 2, tagged(1, 3, 2));
    // Every position outside 3 x 2 is refused, including (3, 1), whose row-major index 1 × 3 + 3 =
    // 6 lies one past the last pixel.
    QCOMPARE(GetPixel(c.dc(), x, y), kInvalidColor);
    QCOMPARE(SetPixelV(c.dc(), x, y, 0x00FF00FF), 0);
    // No pixel of the raster was written.
    QCOMPARE(c.pixels(), tagged(1, 3, 2));
}

void tst_Surfaces::bitBltClipping_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("sx");
    QTest::addColumn<int>("sy");
    // Destination 5 x 4, source 4 x 3.
    QTest::newRow("whole source") << 0 << 0 << 4 << 3 << 0 << 0;
    QTest::newRow("inner block") << 1 << 1 << 2 << 2 << 1 << 0;
    // With x = -2 and w = 4, destination columns 0 and 1 take source columns 2 and 3.
    QTest::newRow("destination left") << -2 << 0 << 4 << 3 << 0 << 0;
    QTest::newRow("destination top") << 0 << -2 << 4 << 3 << 0 << 0;
    QTest::newRow("destination right") << 3 << 0 << 4 << 3 << 0 << 0;
    QTest::newRow("destination bottom") << 0 << 2 << 4 << 3 << 0 << 0;
    // With sx = -3, only block column 3 has a source pixel, so destination column 3 takes source
    // column 0.
    QTest::newRow("source left") << 0 << 0 << 4 << 3 << -3 << 0;
    QTest::newRow("source top") << 0 << 0 << 4 << 3 << 0 << -2;
    QTest::newRow("source right") << 0 << 0 << 4 << 3 << 2 << 0;
    QTest::newRow("source bottom") << 0 << 0 << 4 << 3 << 0 << 2;
    // Each side clips on its own. With x = -2, sx = -3 and w = 5, only block columns 3 and 4 lie
    // inside both, so destination columns 1 and 2 take source columns 0 and 1.
    QTest::newRow("both left, source further") << -2 << 0 << 5 << 3 << -3 << 0;
    QTest::newRow("both left, destination further") << -3 << 0 << 5 << 3 << -2 << 0;
    QTest::newRow("both top") << 0 << -1 << 4 << 4 << 0 << -2;
    // Block columns 2 to 5 and rows 3 and 4 survive, so destination columns 1 to 4 and rows 2 and
    // 3 take source columns 0 to 3 and rows 0 and 1.
    QTest::newRow("all sides") << -1 << -1 << 9 << 9 << -2 << -3;
    QTest::newRow("larger than both") << 0 << 0 << 100 << 100 << 0 << 0;
    QTest::newRow("wholly outside destination") << 5 << 0 << 4 << 3 << 0 << 0;
    QTest::newRow("wholly outside source") << 0 << 0 << 4 << 3 << 0 << 3;
    // A width or height of 0 copies nothing, yet is not refused.
    QTest::newRow("width 0") << 0 << 0 << 0 << 3 << 0 << 0;
    QTest::newRow("height 0") << 0 << 0 << 4 << 0 << 0 << 0;
    // These three copy nothing. Here the block ends before the destination begins; in the next two
    // its source lies wholly past one edge.
    QTest::newRow("extreme corners") << INT32_MIN << INT32_MIN << INT32_MAX << INT32_MAX << 0 << 0;
    QTest::newRow("extreme sizes") << 1 << 1 << INT32_MAX << INT32_MAX << INT32_MAX << 0;
    QTest::newRow("extreme source") << 0 << 0 << INT32_MAX << INT32_MAX << INT32_MIN << INT32_MIN;
    // Block column i lands on x + i, so only i = 2^31 - 3 and 2^31 - 2 reach destination columns 0
    // and 1 before i reaches w. They read source columns 1 and 2, and destination rows 0 and 1
    // read source rows 0 and 1.
    QTest::newRow("extreme, reaching in by 2") << INT32_MIN + 3 << INT32_MIN + 3 << INT32_MAX << INT32_MAX
                                               << INT32_MIN + 4 << INT32_MIN + 3;
}

void tst_Surfaces::bitBltClipping()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, sx);
    QFETCH(int, sy);
    Canvas dst(5, 4, tagged(1, 5, 4));
    Canvas src(4, 3, tagged(2, 4, 3));
    // Every case is reported as done, even one that moves nothing.
    QVERIFY(BitBlt(dst.dc(), x, y, w, h, src.dc(), sx, sy, SRCCOPY) != 0);
    QCOMPARE(dst.pixels(), blitReference(tagged(1, 5, 4), 5, 4, tagged(2, 4, 3), 4, 3, x, y, w, h, sx, sy));
    // The source is never written.
    QCOMPARE(src.pixels(), tagged(2, 4, 3));
}

void tst_Surfaces::bitBltOverlapInOneRaster_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("sx");
    QTest::addColumn<int>("sy");
    QTest::newRow("same place") << 1 << 1 << 1 << 1;
    QTest::newRow("right") << 2 << 1 << 1 << 1;
    QTest::newRow("left") << 0 << 1 << 1 << 1;
    QTest::newRow("down") << 1 << 2 << 1 << 1;
    QTest::newRow("up") << 1 << 0 << 1 << 1;
    QTest::newRow("down right") << 2 << 2 << 1 << 1;
    QTest::newRow("down left") << 0 << 2 << 1 << 1;
    QTest::newRow("up right") << 2 << 0 << 1 << 1;
    QTest::newRow("up left") << 0 << 0 << 1 << 1;
    // With y = 3 and h = 3, the block's third row falls below row 4, so only destination rows 3
    // and 4 take source rows 0 and 1.
    QTest::newRow("down, clipped below") << 0 << 3 << 0 << 0;
}

// Source and destination the same raster: every pixel copied as it was
// before the copy, whatever the direction of the shift.
void tst_Surfaces::bitBltOverlapInOneRaster()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, sx);
    QFETCH(int, sy);
    Canvas c(7, 5, tagged(3, 7, 5));
    // One surface is both source and destination. For the right shift, a copy reading the raster
    // as it wrote each row left to right would repeat column 1 across the block; the reference
    // reads only the untouched tagged list.
    QVERIFY(BitBlt(c.dc(), x, y, 5, 3, c.dc(), sx, sy, SRCCOPY) != 0);
    QCOMPARE(c.pixels(), blitReference(tagged(3, 7, 5), 7, 5, tagged(3, 7, 5), 7, 5, x, y, 5, 3, sx, sy));
}

void tst_Surfaces::bitBltRefusals()
{
    Canvas dst(3, 3, tagged(1, 3, 3));
    Canvas src(3, 3, tagged(2, 3, 3));
    // Any raster operation other than SRCCOPY is refused.
    QCOMPARE(BitBlt(dst.dc(), 0, 0, 3, 3, src.dc(), 0, 0, 0x00330008 /* not a copy */), 0);
    // Negative sizes are refused, while a size of 0 passes as an empty copy.
    QCOMPARE(BitBlt(dst.dc(), 0, 0, -1, 3, src.dc(), 0, 0, SRCCOPY), 0);
    QCOMPARE(BitBlt(dst.dc(), 0, 0, 3, -1, src.dc(), 0, 0, SRCCOPY), 0);
    QCOMPARE(dst.pixels(), tagged(1, 3, 3));
}

void tst_Surfaces::observerSeesEveryCallInOrder()
{
    Canvas c(2, 1);
    SurfaceLog log(true);
    const Handle s = CreateCompatibleDC(c.dc());
    const Handle r = CreateCompatibleBitmap(c.dc(), 2, 1);
    SelectObject(s, r);
    BitBlt(s, 0, 0, 2, 1, c.dc(), 0, 0, SRCCOPY);
    SetPixelV(s, 1, 0, 5);
    GetPixel(s, 1, 0);
    DeleteDC(s);
    DeleteObject(r);
    // A call on handle 0 is still logged even though it fails.
    DeleteDC(0);
    // s and r are freed by now; their handle values still name them in the log.
    const QList<QPair<Handle, QString>> names = {{c.dc(), "c"}, {s, "s"}, {r, "r"}};
    QCOMPARE(describe(log.calls, names), (QStringList{
                                             "CreateCompatibleDC(c, 0)",
                                             "CreateCompatibleBitmap(c, 0)",
                                             "SelectObject(s, r)",
                                             "BitBlt(s, c)",
                                             "SetPixelV(s, 0)",
                                             "GetPixel(s, 0)",
                                             "DeleteDC(s, 0)",
                                             "DeleteObject(r, 0)",
                                             "DeleteDC(0, 0)",
                                         }));
}

void tst_Surfaces::observerCanFailEachOperation_data()
{
    QTest::addColumn<SurfaceOp>("op");
    for (SurfaceOp op : {SurfaceOp::CreateCompatibleDC, SurfaceOp::CreateCompatibleBitmap, SurfaceOp::SelectObject,
                         SurfaceOp::BitBlt, SurfaceOp::GetPixel, SurfaceOp::SetPixelV, SurfaceOp::DeleteDC,
                         SurfaceOp::DeleteObject})
        QTest::newRow(surfaceOpName(op)) << op;
}

// A refused call returns its failure value and changes nothing; the same
// call made again works.
void tst_Surfaces::observerCanFailEachOperation()
{
    QFETCH(SurfaceOp, op);
    Canvas a(2, 2, {1, 2, 3, 4});
    Canvas b(2, 2, {5, 6, 7, 8});
    // Made before the count, so before includes it.
    const Handle spare = CreateCompatibleBitmap(a.dc(), 1, 1);
    const std::size_t before = LiveSurfaceObjects();
    SurfaceLog log;
    // Each case expects only the first call of op to be refused and the next one to go through.
    log.failOn(op);
    switch (op) {
    case SurfaceOp::CreateCompatibleDC: {
        QCOMPARE(CreateCompatibleDC(a.dc()), Handle(0));
        QCOMPARE(LiveSurfaceObjects(), before);
        const Handle s = CreateCompatibleDC(a.dc());
        QVERIFY(s != 0);
        QCOMPARE(DeleteDC(s), 1);
        break;
    }
    case SurfaceOp::CreateCompatibleBitmap: {
        QCOMPARE(CreateCompatibleBitmap(a.dc(), 1, 1), Handle(0));
        QCOMPARE(LiveSurfaceObjects(), before);
        const Handle r = CreateCompatibleBitmap(a.dc(), 1, 1);
        QVERIFY(r != 0);
        QCOMPARE(DeleteObject(r), 1);
        break;
    }
    case SurfaceOp::SelectObject:
        QCOMPARE(SelectObject(a.dc(), spare), Handle(0));
        QCOMPARE(a.pixels(), (QList<ColorRef>{1, 2, 3, 4}));
        // The failed select left a's raster in a, so it still cannot be freed.
        QCOMPARE(DeleteObject(a.bitmap()), 0); // still held by a
        // The select works now and hands back a's own raster, showing nothing had changed.
        QCOMPARE(SelectObject(a.dc(), spare), a.bitmap());
        QCOMPARE(SelectObject(a.dc(), a.bitmap()), spare);
        break;
    case SurfaceOp::BitBlt:
        QCOMPARE(BitBlt(a.dc(), 0, 0, 2, 2, b.dc(), 0, 0, SRCCOPY), 0);
        QCOMPARE(a.pixels(), (QList<ColorRef>{1, 2, 3, 4}));
        QVERIFY(BitBlt(a.dc(), 0, 0, 2, 2, b.dc(), 0, 0, SRCCOPY) != 0);
        QCOMPARE(a.pixels(), (QList<ColorRef>{5, 6, 7, 8}));
        break;
    case SurfaceOp::GetPixel:
        // An in-range pixel reads as kInvalidColor when the read is refused.
        QCOMPARE(GetPixel(a.dc(), 0, 0), kInvalidColor);
        QCOMPARE(GetPixel(a.dc(), 0, 0), 1);
        break;
    case SurfaceOp::SetPixelV:
        QCOMPARE(SetPixelV(a.dc(), 0, 0, 99), 0);
        QCOMPARE(GetPixel(a.dc(), 0, 0), 1);
        QCOMPARE(SetPixelV(a.dc(), 0, 0, 99), 1);
        QCOMPARE(GetPixel(a.dc(), 0, 0), 99);
        break;
    case SurfaceOp::DeleteDC: {
        const Handle s = CreateCompatibleDC(0);
        QCOMPARE(DeleteDC(s), 0);
        // The refused delete left the surface alive, one object above before.
        QCOMPARE(LiveSurfaceObjects(), before + 1);
        QCOMPARE(DeleteDC(s), 1);
        break;
    }
    case SurfaceOp::DeleteObject:
        QCOMPARE(DeleteObject(spare), 0);
        // The spare survives the refused delete; the DeleteObject after the switch is the retry
        // that works.
        QCOMPARE(LiveSurfaceObjects(), before);
        break;
    }
    // Every branch ends with the objects it started with.
    QCOMPARE(LiveSurfaceObjects(), before);
    QCOMPARE(DeleteObject(spare), 1);
}

QTEST_APPLESS_MAIN(tst_Surfaces)
#include "tst_surfaces.moc"
