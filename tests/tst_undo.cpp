// The one-level undo copy of the working picture.

#include "effects/mono.h"
#include "fixtures.h"
#include "picture/passes.h"
#include "picture/undo.h"
#include "picture/picturebox.h"
#include "pixels/pixelbuffer.h"

#include <QMap>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Allocations still allowed before one fails as if memory had run out,
// counting the heap's and the pixel memory's; negative: no limit.
std::atomic<long> allocationsLeft{-1};

bool mayAllocate()
{
    return allocationsLeft < 0 || allocationsLeft-- > 0;
}

bool mayAllocatePixels(std::size_t)
{
    return mayAllocate();
}

QList<ColorRef> numbered(int width, int height, int base = 0)
{
    QList<ColorRef> out;
    for (int i = 0; i < width * height; ++i)
        out.append(ColorRef(base + i * 0x010203));
    return out;
}

} // namespace

void *operator new(std::size_t size)
{
    if (!mayAllocate())
        throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

class tst_Undo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sequences_data();
    void sequences();
    void takeInOutOfMemoryChangesNothing_data();
    void takeInOutOfMemoryChangesNothing();

private:
    void step(const QString &line);

    std::size_t live_ = 0;
    PictureBox box_;
    UndoCopy undoCopy_;
    QMap<QString, Picture> labels_;
    QMap<QString, Picture> shared_; // by label: pictures someone else holds
    quint32 opened_ = 0;
    int resized_ = 0;
    QStringList problems_;
};

void tst_Undo::init()
{
    live_ = LiveSurfaceObjects();
}

void tst_Undo::cleanup()
{
    SetPixelAllocationFilter(nullptr);
    box_.onResize = nullptr;
    box_.setPicture(Picture());
    undoCopy_.setPicture(Picture());
    labels_.clear();
    shared_.clear();
    opened_ = 0;
    resized_ = 0;
    problems_.clear();
    QCOMPARE(LiveSurfaceObjects(), live_);
}

// Steps: "mono" and "invert" run an effect command's work as the commands
// do (the undo copy first, then the pass in pixel units); "save" takes the
// undo copy alone, "save refused" tries to while no pixel memory can be
// had; "undo" restores the copy; "open WxH L" assigns a new random picture
// of that size as an Open does after its copy; "read WxH L" takes in a new
// random picture of that size, held by nobody else, as an Open does with
// the picture it read (the undo copy and the assignment in one step), and
// "read shared WxH L" one that someone else keeps under label L; "draw" changes the picture
// without a copy. "snap L" labels the picture as it is now, "share L" hands
// the undo copy to someone else who keeps it under label L. Checks: "= L"
// and "!= L" on the picture, "held L" on the undo copy.
void tst_Undo::step(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '));
    const QString &verb = words.at(0);
    const QString label = words.value(1); // or the size, for "open"
    if (verb == QLatin1String("mono")) {
        SaveUndo(box_, undoCopy_);
        box_.setScaleMode(ScaleMode::Pixels);
        PointPass(box_, MonoEffect{});
        box_.setScaleMode(ScaleMode::Twips);
    } else if (verb == QLatin1String("invert")) {
        box_.setScaleMode(ScaleMode::Pixels);
        SaveUndo(box_, undoCopy_);
        InvertPass(box_);
        box_.setScaleMode(ScaleMode::Twips);
    } else if (line == QLatin1String("save")) {
        SaveUndo(box_, undoCopy_);
    } else if (line == QLatin1String("save refused")) {
        SetPixelAllocationFilter(refuseAll);
        try {
            SaveUndo(box_, undoCopy_);
            problems_ << line + QStringLiteral(": no std::bad_alloc");
        } catch (const std::bad_alloc &) {
        }
        SetPixelAllocationFilter(nullptr);
    } else if (verb == QLatin1String("undo")) {
        RestoreUndo(box_, undoCopy_);
    } else if (verb == QLatin1String("open")) {
        const int width = label.section(QLatin1Char('x'), 0, 0).toInt();
        const int height = label.section(QLatin1Char('x'), 1).toInt();
        labels_[words.value(2)] = pictureOf(width, height, randomPixels(width, height, 100 + ++opened_));
        box_.setPicture(labels_[words.value(2)]);
    } else if (verb == QLatin1String("read")) {
        const bool shared = label == QLatin1String("shared");
        const QString size = words.value(shared ? 2 : 1), name = words.value(shared ? 3 : 2);
        const int width = size.section(QLatin1Char('x'), 0, 0).toInt();
        const int height = size.section(QLatin1Char('x'), 1).toInt();
        const QList<ColorRef> pixels = randomPixels(width, height, 100 + ++opened_);
        labels_[name] = pictureOf(width, height, pixels); // a copy of its own, to compare with
        Picture read = pictureOf(width, height, pixels);
        if (shared)
            shared_[name] = read;
        SaveUndoAndAssign(box_, undoCopy_, std::move(read));
    } else if (verb == QLatin1String("draw")) {
        SetPixelV(box_.hDC(), 0, 0, 0x00010203);
        box_.setScaleMode(ScaleMode::Pixels);
        InvertPass(box_);
        box_.setScaleMode(ScaleMode::Twips);
    } else if (verb == QLatin1String("snap")) {
        labels_[label] = box_.image();
    } else if (verb == QLatin1String("share")) {
        const Picture &held = undoCopy_.picture();
        shared_[label] = held;
        labels_[label] = Picture::make(held.width(), held.height(), [&held](ColorRef *out) {
            std::copy(held.bits(), held.bits() + std::size_t(held.width()) * std::size_t(held.height()), out);
        });
    } else if (verb == QLatin1String("=") || verb == QLatin1String("!=")) {
        if ((box_.image() == labels_.value(label)) != (verb == QLatin1String("=")))
            problems_ << line + QStringLiteral(": the picture is not so");
    } else if (verb == QLatin1String("held")) {
        if (undoCopy_.picture() != labels_.value(label))
            problems_ << line + QStringLiteral(": the undo copy is another picture");
    } else {
        problems_ << QStringLiteral("unknown step ") + line;
    }
}

void tst_Undo::sequences_data()
{
    QTest::addColumn<QSize>("size"); // of the first picture, P0
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("picture"); // label; "white": the first size all white
    QTest::addColumn<QString>("held");    // label; "": the holder is empty
    QTest::addColumn<int>("resizes");     // of the view, over all the steps

    using L = QStringList;
    QTest::newRow("undo before any copy whitens the area")
        << QSize(4, 3) << L{"undo"} << "white" << "" << 0;
    QTest::newRow("undo twice gives the first picture both times")
        << QSize(5, 3) << L{"mono", "undo", "= P0", "undo"} << "P0" << "P0" << 0;
    QTest::newRow("two effects, undo goes back one")
        << QSize(545, 3) << L{"mono", "snap M", "invert", "!= M", "undo"} << "M" << "M" << 0;
    QTest::newRow("undo, an effect, undo")
        << QSize(3, 4) << L{"mono", "undo", "= P0", "invert", "undo"} << "P0" << "P0" << 0;
    // An Open takes the copy first; undo brings back the earlier picture at
    // its own size.
    QTest::newRow("open of another size undone")
        << QSize(7, 5) << L{"save", "open 3x9 O", "= O", "undo"} << "P0" << "P0" << 2;
    QTest::newRow("drawing after a copy or a restore never reaches the copy")
        << QSize(4, 4) << L{"save", "draw", "held P0", "undo", "= P0", "draw", "held P0", "undo"} << "P0" << "P0"
        << 0;
    // The held copy's memory is reused for the next copy, but not while
    // someone else still holds the old picture.
    QTest::newRow("a new copy leaves a shared copy alone, then reuses its own")
        << QSize(6, 2) << L{"save", "share K", "mono", "held P0", "snap G", "invert", "held G", "undo"} << "G" << "G"
        << 0;
    // A picture read is taken in without copies: the box's old image becomes
    // the undo copy, and drawing afterwards reaches neither it nor anyone
    // who shares the picture read.
    QTest::newRow("a read picture of another size, undone")
        << QSize(7, 5) << L{"read 3x9 O", "= O", "held P0", "draw", "held P0", "undo"} << "P0" << "P0" << 2;
    QTest::newRow("a read over an effect keeps the effect in the undo copy")
        << QSize(5, 4) << L{"mono", "snap M", "read 5x4 O", "= O", "held M", "draw", "held M", "undo"} << "M" << "M"
        << 0;
    QTest::newRow("two reads, undo gives the first")
        << QSize(4, 4) << L{"read 3x9 A", "read 3x9 B", "= B", "held A", "draw", "held A", "undo"} << "A" << "A" << 1;
    QTest::newRow("a shared read picture is copied, the sharer's stays")
        << QSize(6, 2) << L{"read shared 6x2 O", "= O", "held P0", "draw", "!= O", "held P0", "undo"} << "P0" << "P0" << 0;
    QTest::newRow("undo after a read, then a read again")
        << QSize(6, 2) << L{"read 2x2 A", "undo", "= P0", "held P0", "read 2x2 B", "held P0"} << "B" << "P0" << 3;
    // When the memory for the copy cannot be had, SaveUndo throws and the
    // holder keeps the picture it had, or stays empty.
    QTest::newRow("refused copy, empty holder")
        << QSize(5, 4) << L{"open 3x3 O", "save refused"} << "O" << "" << 1;
    QTest::newRow("refused copy, holding a copy of another size")
        << QSize(5, 4) << L{"save", "open 3x3 O", "save refused", "held P0", "undo"} << "P0" << "P0" << 2;
    QTest::newRow("refused copy, holding a copy someone else shares")
        << QSize(5, 4) << L{"save", "share K", "draw", "save refused", "held P0", "undo"} << "P0" << "P0" << 0;
}

// After the steps, the view shows the expected picture at its size, the
// holder holds the expected copy, and no picture handed to someone else
// changed.
void tst_Undo::sequences()
{
    QFETCH(QSize, size);
    QFETCH(QStringList, steps);
    QFETCH(QString, picture);
    QFETCH(QString, held);
    QFETCH(int, resizes);

    const int width = size.width(), height = size.height();
    labels_[QStringLiteral("P0")] = pictureOf(width, height, randomPixels(width, height, 1));
    labels_[QStringLiteral("white")] = pictureOf(width, height, QList<ColorRef>(width * height, kWhite));
    box_.setPicture(labels_.value(QStringLiteral("P0")));
    box_.onResize = [this] { ++resized_; };

    for (const QString &line : steps)
        step(line);
    QVERIFY2(problems_.isEmpty(), qPrintable(problems_.join(QStringLiteral("; "))));

    const Picture expected = labels_.value(picture);
    QVERIFY(!expected.isEmpty());
    QVERIFY2(box_.image() == expected, "the picture");
    PictureBox reference;
    reference.setPicture(expected);
    QCOMPARE(box_.Width(), reference.Width());
    QCOMPARE(box_.Height(), reference.Height());
    QCOMPARE(resized_, resizes);
    if (held.isEmpty())
        QVERIFY(undoCopy_.isEmpty());
    else
        QVERIFY2(undoCopy_.picture() == labels_.value(held), "the undo copy");
    for (auto it = shared_.cbegin(); it != shared_.cend(); ++it)
        QVERIFY2(it.value() == labels_.value(it.key()), qPrintable(QStringLiteral("shared copy ") + it.key()));
}

void tst_Undo::takeInOutOfMemoryChangesNothing_data()
{
    QTest::addColumn<bool>("shared"); // the incoming picture has another holder
    QTest::newRow("a picture just read") << false;
    QTest::newRow("a picture held elsewhere too") << true;
}

// A take-in that runs out of memory at any allocation it makes throws
// std::bad_alloc and leaves the box, the undo copy and the incoming picture
// as they were. Rounds of take-ins, with the table of handles growing
// between them, meet each allocation the take-in can make, those the table
// makes only now and then too.
void tst_Undo::takeInOutOfMemoryChangesNothing()
{
    QFETCH(bool, shared);
    box_.setPicture(pictureOf(4, 3, numbered(4, 3)));
    undoCopy_.setPicture(pictureOf(2, 2, numbered(2, 2, 9)));
    SetPixelAllocationFilter(mayAllocatePixels);
    std::vector<Handle> held; // rasters that use up the table's free entries
    for (int round = 0; round < 300; ++round) {
        for (int i = 0; i < 2; ++i)
            held.push_back(CreateCompatibleBitmap(box_.hDC(), 0, 0));
        const Picture shown = box_.image(), undone = undoCopy_.picture();
        const QList<ColorRef> pixels = numbered(3 + round % 3, 2, round);
        Picture incoming = pictureOf(3 + round % 3, 2, pixels);
        const Picture other = shared ? incoming : Picture();
        const ColorRef *bits = incoming.bits();
        for (long failing = 0;; ++failing) {
            allocationsLeft = failing;
            try {
                SaveUndoAndAssign(box_, undoCopy_, std::move(incoming));
                allocationsLeft = -1;
                break;
            } catch (const std::bad_alloc &) {
                allocationsLeft = -1;
            }
            QVERIFY2(box_.image() == shown, qPrintable(QStringLiteral("round %1, allocation %2").arg(round).arg(failing)));
            QVERIFY(undoCopy_.picture() == undone);
            QCOMPARE(incoming.bits(), bits);
            QCOMPARE(pixelsOf(incoming), pixels);
        }
        QCOMPARE(pixelsOf(box_), pixels);
        QVERIFY(undoCopy_.picture() == shown);
    }
    for (Handle h : held)
        QVERIFY(DeleteObject(h));
}

QTEST_APPLESS_MAIN(tst_Undo)
#include "tst_undo.moc"
