// The one-level undo copy of the working picture.

#include "effects/mono.h"
#include "fixtures.h"
#include "picture/passes.h"
#include "platform/picturebox.h"
#include "platform/pixelbuffer.h"
#include "picture/undo.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

QList<ColorRef> randomPixels(int width, int height, quint32 seed)
{
    QRandomGenerator gen(seed);
    QList<ColorRef> out(qsizetype(width) * height);
    for (ColorRef &c : out)
        c = ColorRef(gen.bounded(1u << 24));
    return out;
}

void assign(PictureBox &box, int width, int height, const QList<ColorRef> &pixels)
{
    box.setPicture(
        Picture::make(width, height, [&](ColorRef *out) { std::copy(pixels.begin(), pixels.end(), out); }));
}

// An effect command's work on the picture, as the commands run it: the undo
// copy first, then the pass in pixel units.
void monoEffect(PictureBox &box, PictureHolder &holder)
{
    SaveUndo(box, holder);
    box.setScaleMode(ScaleMode::Pixels);
    PointPass(box, MonoEffect{});
    box.setScaleMode(ScaleMode::Twips);
}

void invertEffect(PictureBox &box, PictureHolder &holder)
{
    box.setScaleMode(ScaleMode::Pixels);
    SaveUndo(box, holder);
    InvertPass(box);
    box.setScaleMode(ScaleMode::Twips);
}

bool refuseAll(std::size_t)
{
    return false;
}

} // namespace

class tst_Undo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void undoBeforeAnyCopy();
    void undoTwice();
    void twoEffectsThenUndo();
    void undoEffectUndo();
    void otherSizeRestored();
    void copyIsIndependentOfLaterDrawing();
    void newCopyLeavesSharedPicturesAlone();
    void failingCopyKeepsPrevious_data();
    void failingCopyKeepsPrevious();

private:
    std::size_t live_ = 0;
};

void tst_Undo::init()
{
    live_ = LiveSurfaceObjects();
}

void tst_Undo::cleanup()
{
    SetPixelAllocationFilter(nullptr);
    QCOMPARE(LiveSurfaceObjects(), live_);
}

// The empty holder gives the empty picture: the whole area turns white.
void tst_Undo::undoBeforeAnyCopy()
{
    PictureBox box;
    assign(box, 4, 3, randomPixels(4, 3, 1));
    PictureHolder holder;
    QVERIFY(holder.isEmpty());
    RestoreUndo(box, holder);
    QCOMPARE(pixelsOf(box), QList<ColorRef>(box.pixelWidth() * box.pixelHeight(), kWhite));
    QVERIFY(holder.isEmpty());
}

void tst_Undo::undoTwice()
{
    const QList<ColorRef> original = randomPixels(5, 3, 2);
    PictureBox box;
    assign(box, 5, 3, original);
    PictureHolder holder;
    monoEffect(box, holder);
    RestoreUndo(box, holder);
    QCOMPARE(pixelsOf(box), original);
    RestoreUndo(box, holder);
    QCOMPARE(pixelsOf(box), original);
    QCOMPARE(pixelsOf(holder.picture()), original);
}

void tst_Undo::twoEffectsThenUndo()
{
    PictureBox box;
    assign(box, 545, 3, randomPixels(545, 3, 3));
    PictureHolder holder;
    monoEffect(box, holder);
    const QList<ColorRef> afterFirst = pixelsOf(box);
    invertEffect(box, holder);
    QVERIFY(pixelsOf(box) != afterFirst);
    RestoreUndo(box, holder);
    QCOMPARE(pixelsOf(box), afterFirst);
}

void tst_Undo::undoEffectUndo()
{
    const QList<ColorRef> original = randomPixels(3, 4, 4);
    PictureBox box;
    assign(box, 3, 4, original);
    PictureHolder holder;
    monoEffect(box, holder);
    RestoreUndo(box, holder);
    const QList<ColorRef> afterUndo = pixelsOf(box);
    QCOMPARE(afterUndo, original);
    invertEffect(box, holder);
    RestoreUndo(box, holder);
    QCOMPARE(pixelsOf(box), afterUndo);
}

// An Open of another size takes the copy first; undo brings back the earlier
// picture at its own size.
void tst_Undo::otherSizeRestored()
{
    const QList<ColorRef> original = randomPixels(7, 5, 5);
    PictureBox box;
    assign(box, 7, 5, original);
    const float width = box.Width(), height = box.Height();
    PictureHolder holder;
    SaveUndo(box, holder);
    assign(box, 3, 9, randomPixels(3, 9, 6));
    int resized = 0;
    box.onResize = [&] { ++resized; };
    RestoreUndo(box, holder);
    QCOMPARE(box.pixelWidth(), 7);
    QCOMPARE(box.pixelHeight(), 5);
    QCOMPARE(box.Width(), width);
    QCOMPARE(box.Height(), height);
    QCOMPARE(resized, 1);
    QCOMPARE(pixelsOf(box), original);
}

// Drawing on the working picture after a copy, or after a restore, never
// reaches the held copy.
void tst_Undo::copyIsIndependentOfLaterDrawing()
{
    const QList<ColorRef> original = randomPixels(4, 4, 7);
    PictureBox box;
    assign(box, 4, 4, original);
    PictureHolder holder;
    SaveUndo(box, holder);
    SetPixelV(box.hDC(), 0, 0, 0x00010203);
    box.setScaleMode(ScaleMode::Pixels);
    InvertPass(box);
    QCOMPARE(pixelsOf(holder.picture()), original);
    RestoreUndo(box, holder);
    PointPass(box, MonoEffect{});
    QCOMPARE(pixelsOf(holder.picture()), original);
}

// The held copy's memory is reused for the next copy, but not while someone
// else still holds the old picture.
void tst_Undo::newCopyLeavesSharedPicturesAlone()
{
    const QList<ColorRef> original = randomPixels(6, 2, 8);
    PictureBox box;
    assign(box, 6, 2, original);
    PictureHolder holder;
    SaveUndo(box, holder);
    const Picture kept = holder.picture();
    monoEffect(box, holder);
    QCOMPARE(pixelsOf(kept), original);
    QCOMPARE(pixelsOf(holder.picture()), original);
    const QList<ColorRef> grey = pixelsOf(box);
    invertEffect(box, holder); // the unshared copy is reused in place
    QCOMPARE(pixelsOf(holder.picture()), grey);
    QCOMPARE(pixelsOf(kept), original);
}

void tst_Undo::failingCopyKeepsPrevious_data()
{
    QTest::addColumn<bool>("holding");
    QTest::addColumn<bool>("shared");
    QTest::newRow("empty holder") << false << false;
    QTest::newRow("holding a copy of another size") << true << false;
    QTest::newRow("holding a copy someone else shares") << true << true;
}

// When the memory for the copy cannot be had, SaveUndo throws and the holder
// keeps the picture it had, or stays empty.
void tst_Undo::failingCopyKeepsPrevious()
{
    QFETCH(bool, holding);
    QFETCH(bool, shared);
    const QList<ColorRef> original = randomPixels(5, 4, 9);
    PictureBox box;
    assign(box, 5, 4, original);
    PictureHolder holder;
    if (holding)
        SaveUndo(box, holder);
    Picture sharer;
    if (shared) {
        sharer = holder.picture();
        box.setScaleMode(ScaleMode::Pixels);
        PointPass(box, MonoEffect{});
    } else {
        assign(box, 3, 3, randomPixels(3, 3, 10));
    }
    SetPixelAllocationFilter(refuseAll);
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, SaveUndo(box, holder));
    SetPixelAllocationFilter(nullptr);
    QCOMPARE(holder.isEmpty(), !holding);
    if (holding) {
        QCOMPARE(holder.picture().width(), 5);
        QCOMPARE(holder.picture().height(), 4);
        QCOMPARE(pixelsOf(holder.picture()), original);
        RestoreUndo(box, holder);
        QCOMPARE(pixelsOf(box), original);
    }
}

QTEST_APPLESS_MAIN(tst_Undo)
#include "tst_undo.moc"
