// The widget-free picture view: sizes, units, assignment, image copies.

#include "fixtures.h"
#include "picture/picturebox.h"
#include "pixels/pixelbuffer.h"
#include "surfacelog.h"

#include <QTest>

namespace {

// Pixel i is base + i * 0x010203, so pixels within a picture differ from one another. A different
// base tells two pictures of the same size apart; for example base 7 and i = 2 give 7 + 0x020406.
QList<ColorRef> numbered(int width, int height, int base = 0)
{
    QList<ColorRef> out;
    for (int i = 0; i < width * height; ++i)
        out.append(base + i * 0x010203);
    return out;
}

} // namespace

class tst_PictureBox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startState();
    void autoSize_data();
    void autoSize();
    void setPictureOfAnotherSize();
    void setPictureOfTheSameSize();
    void emptyPictureKeepsSizeAndWhitens();
    void imageIsAnIndependentCopy();
    void imageRecyclesOnlyUnsharedMemory();
    void fillBox_data();
    void fillBox();
    void failuresLeaveTheViewAsItWas_data();
    void failuresLeaveTheViewAsItWas();
    void constructionFailureFreesWhatWasMade_data();
    void constructionFailureFreesWhatWasMade();
    void exchangeTakesOverUnsharedPixels_data();
    void exchangeTakesOverUnsharedPixels();
    void exchangeFailuresLeaveBothAsTheyWere_data();
    void exchangeFailuresLeaveBothAsTheyWere();

private:
    // Live surface objects when each test starts; cleanup requires the same count afterwards, so
    // every box and raster a test made must be gone.
    std::size_t live_ = 0;
};

void tst_PictureBox::init()
{
    live_ = LiveSurfaceObjects();
}

void tst_PictureBox::cleanup()
{
    SetSurfaceObserver(nullptr);
    // The allocation filter is reset as well, so memory a test chose to refuse is not refused in
    // the next test.
    SetPixelAllocationFilter(nullptr);
    QCOMPARE(LiveSurfaceObjects(), live_);
}

void tst_PictureBox::startState()
{
    PictureBox box;
    QVERIFY(box.hDC() != 0);
    QCOMPARE(box.scaleMode(), ScaleMode::Twips);
    QCOMPARE(box.drawMode(), DrawMode::CopyPen);
    QCOMPARE(box.pixelWidth(), 0);
    QCOMPARE(box.pixelHeight(), 0);
    // With no picture, the outer size is the border alone: 2 pixels on each side, 4 * 15 = 60
    // twips.
    QCOMPARE(box.Width(), 60.0f); // the border alone
    QCOMPARE(box.Height(), 60.0f);
    // An empty box already owns two surface objects; tests that check for leaks compare against
    // live_ + 2.
    QCOMPARE(LiveSurfaceObjects(), live_ + 2);
}

void tst_PictureBox::autoSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("outerWidth");
    QTest::addColumn<float>("outerHeight");
    // The outer size is (width + 4 border pixels) * 15 twips: (320 + 4) * 15 = 4860 and (240 + 4)
    // * 15 = 3660. Likewise (1 + 4) * 15 = 75, and for the last row 549 * 15 = 8235 and 7 * 15 =
    // 105.
    QTest::newRow("start picture 320 x 240") << 320 << 240 << 4860.0f << 3660.0f;
    QTest::newRow("1 x 1") << 1 << 1 << 75.0f << 75.0f;
    QTest::newRow("545 x 3") << 545 << 3 << 8235.0f << 105.0f;
}

// The drawing area is the picture's size: in pixels, in twips (15 a
// pixel), and with the 2-pixel border for the outer size, which is in twips
// whatever the unit.
void tst_PictureBox::autoSize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(float, outerWidth);
    QFETCH(float, outerHeight);
    PictureBox box;
    const Handle surface = box.hDC();
    int resized = 0;
    box.onResize = [&] { ++resized; };
    box.setPicture(pictureOf(width, height, QList<ColorRef>(width * height, 0x00336699)));
    QCOMPARE(resized, 1);
    // Resizing swaps the raster but keeps the surface handle, so callers holding hDC() stay valid.
    QCOMPARE(box.hDC(), surface);
    QCOMPARE(box.pixelWidth(), width);
    QCOMPARE(box.pixelHeight(), height);
    QCOMPARE(box.ScaleWidth(), float(width * 15));
    QCOMPARE(box.ScaleHeight(), float(height * 15));
    QCOMPARE(box.Width(), outerWidth);
    QCOMPARE(box.Height(), outerHeight);
    // The unit changes only the inner scale figures; the outer size stays in twips.
    box.setScaleMode(ScaleMode::Pixels);
    QCOMPARE(box.ScaleWidth(), float(width));
    QCOMPARE(box.ScaleHeight(), float(height));
    QCOMPARE(box.Width(), outerWidth);
    QCOMPARE(box.Height(), outerHeight);
    box.setScaleMode(ScaleMode::Twips);
    QCOMPARE(box.ScaleWidth(), float(width * 15));
}

void tst_PictureBox::setPictureOfAnotherSize()
{
    PictureBox box;
    box.setPicture(pictureOf(4, 3, numbered(4, 3)));
    int resized = 0, redrawn = 0;
    box.onResize = [&] { ++resized; };
    box.onRedraw = [&] { ++redrawn; };
    box.setPicture(pictureOf(3, 5, numbered(3, 5, 7)));
    QCOMPARE(box.pixelWidth(), 3);
    QCOMPARE(box.pixelHeight(), 5);
    QCOMPARE(pixelsOf(box), numbered(3, 5, 7));
    // A new size tells the view once to resize and once to redraw.
    QCOMPARE(resized, 1);
    QCOMPARE(redrawn, 1);
    box.setPicture(pictureOf(545, 3, numbered(545, 3, 1)));
    QCOMPARE(pixelsOf(box), numbered(545, 3, 1));
    // Only the box's two objects remain, so each raster replaced along the way was freed.
    QCOMPARE(LiveSurfaceObjects(), live_ + 2); // the old raster is freed
}

void tst_PictureBox::setPictureOfTheSameSize()
{
    PictureBox box;
    box.setPicture(pictureOf(4, 3, numbered(4, 3)));
    const Handle surface = box.hDC();
    int resized = 0, redrawn = 0;
    box.onResize = [&] { ++resized; };
    box.onRedraw = [&] { ++redrawn; };
    box.setPicture(pictureOf(4, 3, numbered(4, 3, 99)));
    QCOMPARE(pixelsOf(box), numbered(4, 3, 99));
    // The same size keeps the raster: no resize event, only a redraw, and the same surface handle.
    QCOMPARE(resized, 0);
    QCOMPARE(redrawn, 1);
    QCOMPARE(box.hDC(), surface);
}

void tst_PictureBox::emptyPictureKeepsSizeAndWhitens()
{
    PictureBox box;
    box.setPicture(pictureOf(5, 2, numbered(5, 2)));
    int resized = 0;
    box.onResize = [&] { ++resized; };
    box.setPicture(Picture());
    QCOMPARE(box.pixelWidth(), 5);
    QCOMPARE(box.pixelHeight(), 2);
    // The size is kept and every pixel turns white; pixels from the old picture do not survive.
    QCOMPARE(pixelsOf(box), QList<ColorRef>(10, kWhite));
    QCOMPARE(resized, 0);
}

void tst_PictureBox::imageIsAnIndependentCopy()
{
    PictureBox box;
    box.setPicture(pictureOf(3, 2, numbered(3, 2)));
    const Picture image = box.image();
    QCOMPARE(image.width(), 3);
    QCOMPARE(image.height(), 2);
    QCOMPARE(pixelsOf(image), numbered(3, 2));
    // Changed both by a direct pixel write and by an inverting fill, so neither path may reach the
    // earlier copy.
    SetPixelV(box.hDC(), 0, 0, 0x00ABCDEF);
    box.setDrawMode(DrawMode::Invert);
    box.fillBox(0, 0, 45, 30, kBlack);
    QCOMPARE(pixelsOf(image), numbered(3, 2));
    // Two copies of the same state compare equal, while the copy taken before the changes no
    // longer does.
    QCOMPARE(box.image(), box.image());
    QVERIFY(!(box.image() == image));

    PictureBox empty;
    const Picture none = empty.image();
    // An empty box yields a real 0 x 0 picture, which is distinct from a default-constructed,
    // empty Picture.
    QVERIFY(!none.isEmpty()); // a 0 x 0 picture, not the empty one
    QCOMPARE(none.width(), 0);
}

// A picture handed back for reuse is written over only when nobody else
// holds it; a shared one keeps its pixels.
void tst_PictureBox::imageRecyclesOnlyUnsharedMemory()
{
    PictureBox box;
    box.setPicture(pictureOf(3, 2, numbered(3, 2)));
    Picture first = box.image();
    const Picture kept = first;
    SetPixelV(box.hDC(), 1, 1, 0x00010101);
    // first still shares its pixels with kept, so the image cannot be written into them; kept must
    // still hold the old values.
    const Picture second = box.image(std::move(first));
    QCOMPARE(pixelsOf(kept), numbered(3, 2));
    QCOMPARE(second.pixel(1, 1), 0x00010101);

    Picture unshared = box.image();
    SetPixelV(box.hDC(), 0, 0, 0x00020202);
    // unshared is the only holder of its pixels, so they may be reused; the result must still
    // carry both edits.
    const Picture third = box.image(std::move(unshared));
    QCOMPARE(third.pixel(0, 0), 0x00020202);
    QCOMPARE(third.pixel(1, 1), 0x00010101);
    // second was built before the (0, 0) edit and must not see it, even though reuse happened
    // after it.
    QCOMPARE(second.pixel(0, 0), numbered(3, 2)[0]);
}

void tst_PictureBox::fillBox_data()
{
    QTest::addColumn<bool>("pixels");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<QRectF>("corners");
    QTest::addColumn<QRect>("covered");
    QTest::newRow("pixels, whole area to one past the end") << true << false << QRectF(0, 0, 5, 4) << QRect(0, 0, 5, 4);
    // Both corners are inclusive: right = 1 + 2 = 3 and bottom = 1 + 1 = 2, so columns 1..3 and
    // rows 1..2 are filled.
    QTest::newRow("pixels, inner corners included") << true << false << QRectF(1, 1, 2, 1) << QRect(1, 1, 3, 2);
    // Left 3 to right 1 and top 2 to bottom 1 cover the same pixels as the row above, so the
    // corner order does not matter.
    QTest::newRow("pixels, corners swapped") << true << false << QRectF(3, 2, -2, -1) << QRect(1, 1, 3, 2);
    QTest::newRow("pixels, past every side") << true << false << QRectF(-3, -3, 20, 20) << QRect(0, 0, 5, 4);
    // Starts at column 6, past the 5-pixel width, so an empty QRect is expected and nothing
    // changes.
    QTest::newRow("pixels, wholly outside") << true << false << QRectF(6, 0, 3, 3) << QRect();
    // 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
    QTest::newRow("pixels, halves to even") << true << false << QRectF(0.5, 1.5, 2, 1) << QRect(0, 2, 3, 1);
    // Corners far outside the 32-bit integer range must still clip to the whole area.
    QTest::newRow("pixels, corners beyond 32 bits") << true << false << QRectF(-3e9, -3e9, 6e9, 6e9)
                                                   << QRect(0, 0, 5, 4);
    // At 15 twips a pixel, 75 x 60 twips is the right edge 5 and bottom edge 4, clipped to the 5 x
    // 4 area.
    QTest::newRow("twips, whole area") << false << false << QRectF(0, 0, 75, 60) << QRect(0, 0, 5, 4);
    QTest::newRow("twips, one pixel") << false << false << QRectF(15, 30, 0, 0) << QRect(1, 2, 1, 1);
    // 7.5 twips is half a pixel (-> 0), 22.5 one and a half (-> 2), 37.5 two and a half (-> 2).
    QTest::newRow("twips, halves to even") << false << false << QRectF(7.5, 22.5, 15, 15) << QRect(0, 2, 3, 1);
    QTest::newRow("invert, whole area") << true << true << QRectF(0, 0, 5, 4) << QRect(0, 0, 5, 4);
    // Twips 15..45 across give pixels 1..3, and 15..30 down give pixels 1..2, which matches
    // QRect(1, 1, 3, 2).
    QTest::newRow("invert, twips block") << false << true << QRectF(15, 15, 30, 15) << QRect(1, 1, 3, 2);
}

void tst_PictureBox::fillBox()
{
    QFETCH(bool, pixels);
    QFETCH(bool, invert);
    QFETCH(QRectF, corners);
    QFETCH(QRect, covered);
    PictureBox box;
    box.setPicture(pictureOf(5, 4, numbered(5, 4)));
    box.setScaleMode(pixels ? ScaleMode::Pixels : ScaleMode::Twips);
    box.setDrawMode(invert ? DrawMode::Invert : DrawMode::CopyPen);
    // QRectF's right() and bottom() are left + width and top + height, so the row data holds the
    // two corners rather than a size.
    box.fillBox(float(corners.left()), float(corners.top()), float(corners.right()), float(corners.bottom()),
                0x00446688);
    QList<ColorRef> expected = numbered(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            if (covered.contains(x, y))
                expected[y * 5 + x] = invert ? expected[y * 5 + x] ^ 0x00FFFFFF : 0x00446688;
    QCOMPARE(pixelsOf(box), expected);
}

void tst_PictureBox::failuresLeaveTheViewAsItWas_data()
{
    QTest::addColumn<int>("failure");
    QTest::newRow("raster cannot be made") << 0;
    QTest::newRow("raster cannot be selected") << 1;
    QTest::newRow("pixel memory refused") << 2;
}

// Assigning a picture of another size that fails throws std::bad_alloc and
// leaves size, pixels and handles as they were.
void tst_PictureBox::failuresLeaveTheViewAsItWas()
{
    QFETCH(int, failure);
    PictureBox box;
    box.setPicture(pictureOf(4, 3, numbered(4, 3)));
    const Picture bigger = pictureOf(6, 5, numbered(6, 5, 3));
    {
        SurfaceLog log;
        // Each failure hits a different step of making room for the new size: the raster, its
        // selection, or the pixel memory.
        if (failure == 0)
            log.failOn(SurfaceOp::CreateCompatibleBitmap);
        else if (failure == 1)
            log.failOn(SurfaceOp::SelectObject);
        else
            SetPixelAllocationFilter(refuseAll);
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, box.setPicture(bigger));
        // The filter is cleared inside the block so that the retry at the end can allocate.
        SetPixelAllocationFilter(nullptr);
    }
    QCOMPARE(box.pixelWidth(), 4);
    QCOMPARE(box.pixelHeight(), 3);
    QCOMPARE(pixelsOf(box), numbered(4, 3));
    // Whatever was made before the failure has been freed; only the box's own two objects remain.
    QCOMPARE(LiveSurfaceObjects(), live_ + 2);
    // The same assignment succeeds once nothing is refused, so the failure left the box usable.
    box.setPicture(bigger);
    QCOMPARE(pixelsOf(box), numbered(6, 5, 3));
}

void tst_PictureBox::constructionFailureFreesWhatWasMade_data()
{
    QTest::addColumn<SurfaceOp>("op");
    QTest::newRow("CreateCompatibleDC") << SurfaceOp::CreateCompatibleDC;
    QTest::newRow("CreateCompatibleBitmap") << SurfaceOp::CreateCompatibleBitmap;
    QTest::newRow("SelectObject") << SurfaceOp::SelectObject;
}

void tst_PictureBox::constructionFailureFreesWhatWasMade()
{
    QFETCH(SurfaceOp, op);
    SurfaceLog log;
    log.failOn(op);
    // Construction itself throws. The count below then shows that any surface objects made before
    // the failing step were freed.
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, PictureBox box);
    QCOMPARE(LiveSurfaceObjects(), live_);
}

void tst_PictureBox::exchangeTakesOverUnsharedPixels_data()
{
    QTest::addColumn<QSize>("size"); // of the incoming picture; the box holds 4 x 3
    QTest::addColumn<bool>("shared");
    QTest::addColumn<bool>("empty");
    QTest::newRow("another size") << QSize(6, 5) << false << false;
    QTest::newRow("the same size") << QSize(4, 3) << false << false;
    QTest::newRow("one row, wider") << QSize(545, 1) << false << false;
    QTest::newRow("shared with another copy") << QSize(6, 5) << true << false;
    QTest::newRow("the empty picture") << QSize() << false << true;
}

// An unshared picture moves into the box and the box's old image comes out,
// neither copied: same addresses, same pixels, the view told as setPicture
// tells it. A shared or empty picture changes nothing and gives no value.
void tst_PictureBox::exchangeTakesOverUnsharedPixels()
{
    QFETCH(QSize, size);
    QFETCH(bool, shared);
    QFETCH(bool, empty);
    PictureBox box;
    box.setPicture(pictureOf(4, 3, numbered(4, 3)));
    // The raster's pixel address, used below to prove that pixels were moved rather than copied.
    const ColorRef *oldBits = SurfacePixels(box.hDC()).bits;
    const Picture before = box.image();
    const QList<ColorRef> incoming = empty ? QList<ColorRef>() : numbered(size.width(), size.height(), 5);
    Picture picture = empty ? Picture() : pictureOf(size.width(), size.height(), incoming);
    // Holding a second reference makes the incoming picture shared, which exchange must refuse.
    const Picture other = shared ? picture : Picture();
    const ColorRef *newBits = picture.bits();
    int assigned = 0, resized = 0, redrawn = 0;
    QStringList order;
    box.onAssign = [&] { ++assigned; order << QStringLiteral("assign"); };
    box.onResize = [&] { ++resized; order << QStringLiteral("resize"); };
    box.onRedraw = [&] { ++redrawn; order << QStringLiteral("redraw"); };

    const std::optional<Picture> old = box.exchange(std::move(picture));

    if (shared || empty) {
        QVERIFY(!old);
        QCOMPARE(pixelsOf(box), numbered(4, 3));
        QCOMPARE(SurfacePixels(box.hDC()).bits, oldBits);
        // A refused picture is not consumed: it keeps its pixels, and only the empty one stays
        // empty.
        QCOMPARE(picture.isEmpty(), empty);
        if (!empty)
            QCOMPARE(pixelsOf(picture), incoming);
        QCOMPARE(order, QStringList());
    } else {
        QVERIFY(old);
        QVERIFY(*old == before);
        // The returned picture is the box's old raster memory itself, not a copy of it.
        QCOMPARE(old->bits(), oldBits);
        QVERIFY(picture.isEmpty());
        QCOMPARE(box.pixelWidth(), size.width());
        QCOMPARE(box.pixelHeight(), size.height());
        QCOMPARE(pixelsOf(box), incoming);
        QCOMPARE(SurfacePixels(box.hDC()).bits, newBits);
        const bool otherSize = size != QSize(4, 3);
        // Order matters: assign comes first and redraw last, and resize happens only when the size
        // changed.
        const QStringList told = otherSize ? QStringList{"assign", "resize", "redraw"} : QStringList{"assign", "redraw"};
        QCOMPARE(order, told);
        // The box draws on what it took over; the picture it gave back stays.
        box.setDrawMode(DrawMode::Invert);
        // An inverting fill over far more than the picture, clipped to the area, changes every
        // pixel the box now holds.
        box.fillBox(0, 0, 1e6f, 1e6f, kBlack);
        // The picture given back no longer shares memory with the box, so the fill leaves it
        // untouched.
        QCOMPARE(pixelsOf(*old), numbered(4, 3));
    }
    QCOMPARE(LiveSurfaceObjects(), live_ + 2);
}

void tst_PictureBox::exchangeFailuresLeaveBothAsTheyWere_data()
{
    QTest::addColumn<SurfaceOp>("op");
    QTest::newRow("raster cannot be made") << SurfaceOp::CreateCompatibleBitmap;
    QTest::newRow("raster cannot be selected") << SurfaceOp::SelectObject;
}

// A refused raster throws std::bad_alloc with the box and the incoming
// picture (its very pixels) as they were, and nothing left behind.
void tst_PictureBox::exchangeFailuresLeaveBothAsTheyWere()
{
    QFETCH(SurfaceOp, op);
    PictureBox box;
    box.setPicture(pictureOf(4, 3, numbered(4, 3)));
    Picture picture = pictureOf(6, 5, numbered(6, 5, 3));
    // Kept so the test can show afterwards that the failed exchange left the same pixel memory in
    // picture.
    const ColorRef *bits = picture.bits();
    {
        SurfaceLog log;
        log.failOn(op);
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, box.exchange(std::move(picture)));
    }
    QCOMPARE(pixelsOf(box), numbered(4, 3));
    QCOMPARE(box.pixelWidth(), 4);
    // The failed move did not take the pixels: picture still owns the same memory, with the same
    // size and content.
    QCOMPARE(picture.bits(), bits);
    QCOMPARE(picture.width(), 6);
    QCOMPARE(pixelsOf(picture), numbered(6, 5, 3));
    QCOMPARE(LiveSurfaceObjects(), live_ + 2);
    // Once nothing fails, the same picture is exchanged and the old 4 x 3 image comes back.
    const std::optional<Picture> old = box.exchange(std::move(picture));
    QVERIFY(old);
    QCOMPARE(pixelsOf(*old), numbered(4, 3));
    QCOMPARE(pixelsOf(box), numbered(6, 5, 3));
}

QTEST_APPLESS_MAIN(tst_PictureBox)
#include "tst_picturebox.moc"
