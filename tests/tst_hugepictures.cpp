// Pictures at the edge of memory: a 100-megapixel photo through Open, every
// effect, undo and Save As; headers claiming far more pixels than can be
// had; and commands whose undo copy or scratch raster cannot be had.

#include "effects/effects.h"
#include "fixtures.h"
#include "picture/filecommands.h"
#include "picture/picture.h"
#include "files/picturesaver.h"
#include "pixels/pixelbuffer.h"
#include "ui/screencursor.h"
#include "ui/commands.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

long peakMemoryMb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void put16(QByteArray &b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void put32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i) & 0xFF);
}

// A BMP file header and information header, with a palette of paletteSize
// grey entries and no pixel data at all.
QByteArray bmpHeaderOnly(qint32 width, qint32 height, quint16 bits, int paletteSize = 0)
{
    QByteArray b(54 + 4 * paletteSize, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, quint32(b.size()));
    put32(b, 10, quint32(b.size())); // pixel data would start right after
    put32(b, 14, 40);
    put32(b, 18, quint32(width));
    put32(b, 22, quint32(height));
    put16(b, 26, 1);
    put16(b, 28, bits);
    put32(b, 46, quint32(paletteSize));
    for (int i = 0; i < paletteSize; ++i)
        put32(b, 54 + 4 * i, quint32(i) * 0x010101u);
    return b;
}

ColorRef monoColor(ColorRef c) { return MonoColor(c); }
ColorRef sepiaColor(ColorRef c) { return SepiaColor(c); }
ColorRef brighter(ColorRef c) { return BrightColor(c, kBrighten); }
ColorRef darker(ColorRef c) { return BrightColor(c, kDarken); }
ColorRef inverted(ColorRef c) { return c ^ kWhite; }

// Pixel allocations of at least kBig bytes are counted, and those whose
// number (from 1) lies in [refuseFrom, refuseTo] refused; the largest
// request is remembered.
std::size_t kBig = 0;
int bigSeen = 0;
int refuseFrom = 0;
int refuseTo = 0;
std::size_t largestRequest = 0;

bool allocationFilter(std::size_t bytes)
{
    largestRequest = std::max(largestRequest, bytes);
    if (bytes < kBig)
        return true;
    ++bigSeen;
    return bigSeen < refuseFrom || bigSeen > refuseTo;
}

void filterAllocations(std::size_t big, int from, int to)
{
    kBig = big;
    bigSeen = 0;
    refuseFrom = from;
    refuseTo = to;
    largestRequest = 0;
    SetPixelAllocationFilter(allocationFilter);
}

struct Working {
    PictureBox PictMain;
    UndoCopy PictSub;
    CommonDialog dialog;
    QString OpenedPath;

    explicit Working(const QString &answer)
    {
        dialog.setPresenter([answer](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(answer); });
    }
    PictureFiles files() { return {PictMain, PictSub, dialog, OpenedPath}; }
};

// A command as the window runs it: a toolbar caption, or "open" for the File
// menu's Open.
void run(const QString &command, Working &w)
{
    if (command == "open"_L1)
        OpenCommand(w.files());
    else
        ToolbarButtonClick(command, w.PictMain, w.PictSub);
}

} // namespace

class tst_HugePictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    // First: it reads the process's peak memory, which the others raise.
    void claimedHugeFailsAtOnce_data();
    void claimedHugeFailsAtOnce();
    void memoryRefused_data();
    void memoryRefused();
    void openNeedsNoMemoryAfterItsRead();
    void hundredMegapixels();

private:
    std::optional<QTemporaryDir> dir_;
};

void tst_HugePictures::initTestCase()
{
    dir_.emplace();
    QVERIFY(dir_->isValid());
    // The decoder's complaints about the doctored headers are expected.
    QLoggingCategory::setFilterRules(u"qt.gui.imageio*=false"_s);
}

void tst_HugePictures::cleanup()
{
    SetPixelAllocationFilter(nullptr);
}

void tst_HugePictures::claimedHugeFailsAtOnce_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QImage tiny(8, 8, QImage::Format_RGB32);
    tiny.fill(QColor(10, 200, 30));
    QTest::newRow("BMP 60000 x 60000, 24 bits") << bmpHeaderOnly(60000, 60000, 24);
    QTest::newRow("BMP 60000 x 60000, 32 bits, top-down") << bmpHeaderOnly(60000, -60000, 32);
    QTest::newRow("BMP 60000 x 60000, 8-bit palette") << bmpHeaderOnly(60000, 60000, 8, 256);
    QTest::newRow("BMP 60000 x 60000, 1 bit") << bmpHeaderOnly(60000, 60000, 1, 2);
    QTest::newRow("BMP 30000 x 30000, 8-bit palette") << bmpHeaderOnly(30000, 30000, 8, 256);
    QTest::newRow("JPEG 60000 x 60000") << withFrameSize(encoded(tiny, "jpeg"), 60000, 60000);
    QTest::newRow("progressive JPEG 60000 x 60000") << withFrameSize(encoded(tiny, "jpeg", -1, true), 60000, 60000);
    QTest::newRow("JPEG 65535 x 16385") << withFrameSize(encoded(tiny, "jpeg"), 65535, 16385);
}

// A small file whose header claims billions of pixels fails in well under a
// second, before any picture is allocated, and leaves the picture alone.
void tst_HugePictures::claimedHugeFailsAtOnce()
{
    QFETCH(QByteArray, bytes);
    const QString path = QDir(dir_->path()).filePath(u"claims.pic"_s);
    writeBytes(path, bytes);
    Working w(path);
    const Picture start = variedPicture(7, 5, 1);
    w.PictMain.setPicture(start);
    w.OpenedPath = u"/before.bmp"_s;

    const long peakBefore = peakMemoryMb();
    filterAllocations(SIZE_MAX, 0, 0); // record only
    QElapsedTimer timer;
    timer.start();
    OpenCommand(w.files());
    const qint64 ms = timer.elapsed();
    SetPixelAllocationFilter(nullptr);

    QCOMPARE(w.OpenedPath, u"/before.bmp"_s);
    QCOMPARE(w.PictMain.image(), start);
    QVERIFY2(ms < 5000, qPrintable(u"%1 ms"_s.arg(ms)));
    QVERIFY2(largestRequest < (std::size_t{1} << 20), qPrintable(u"%1 bytes asked for"_s.arg(largestRequest)));
    const long grown = peakMemoryMb() - peakBefore;
    QVERIFY2(grown < 64, qPrintable(u"peak memory grew by %1 MB"_s.arg(grown)));
}

void tst_HugePictures::memoryRefused_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("refuseFrom"); // which big allocations are refused, counted from 1
    QTest::addColumn<int>("refuseTo");
    QTest::addColumn<bool>("escapes"); // the failure leaves the command
    QTest::addColumn<bool>("undoTaken");
    QTest::addColumn<bool>("pictureChanges");

    // An effect's first big allocation is its undo copy, its second the
    // scratch raster. Open's only one is the picture it reads; refused, it
    // fails and changes nothing (openNeedsNoMemoryAfterItsRead: the rest).
    const struct {
        const char *name;
        QString command;
        bool undoBeforeGuard; // MonoCommand's undo copy, and all of ShakeCommand
        bool hasScratch;
    } commands[] = {
        {"mono", u"モノクロ"_s, true, true},
        {"sepia", u"セピア"_s, false, true},
        {"invert", u"反転"_s, false, false},
        {"shake", u"振動効果"_s, true, true},
        {"bright up", u"揮度UP"_s, false, true},
        {"bright down", u"DOWN"_s, false, true},
    };
    QTest::addRow("open, picture refused") << u"open"_s << 1 << 1 << false << false << false;
    for (const auto &c : commands) {
        const bool open = c.command == "open"_L1;
        // No undo copy: the go-on commands skip it, Open ends there, the
        // others let the failure out before anything changed.
        QTest::addRow("%s, undo copy refused", c.name)
            << c.command << 1 << 1 << c.undoBeforeGuard << false << (!c.undoBeforeGuard && !open);
        if (c.hasScratch) {
            // No scratch raster: the pass leaves the picture; Open ends.
            QTest::addRow("%s, scratch refused", c.name) << c.command << 2 << 1000 << false << true << false;
        }
        // Nothing big to be had at all: only the invert pass needs none.
        QTest::addRow("%s, all refused", c.name)
            << c.command << 1 << 1000 << c.undoBeforeGuard << false << (c.command == u"反転"_s);
    }
}

// When memory for the undo copy or a scratch raster cannot be had, each
// command fails as its guard says, the picture is never damaged, and the
// next command works.
void tst_HugePictures::memoryRefused()
{
    QFETCH(QString, command);
    QFETCH(int, refuseFrom);
    QFETCH(int, refuseTo);
    QFETCH(bool, escapes);
    QFETCH(bool, undoTaken);
    QFETCH(bool, pictureChanges);

    // Over the pixel pool's lower bound, odd in both directions.
    constexpr int kWidth = 1203, kHeight = 1001;
    const QString file = QDir(dir_->path()).filePath(u"other.bmp"_s);
    if (!QFile::exists(file))
        writeBytes(file, bmpOf(variedPicture(kWidth, kHeight, 2)));
    const Picture before = variedPicture(kWidth, kHeight, 1);
    const Picture earlier = variedPicture(3, 2, 3);

    // What the command gives when memory is there.
    Working reference(file);
    reference.PictMain.setPicture(before);
    run(command, reference);
    const Picture changed = reference.PictMain.image();

    Working w(file);
    w.PictMain.setPicture(before);
    w.PictSub.setPicture(earlier);
    w.OpenedPath = u"/before.bmp"_s;
    filterAllocations(std::size_t(kWidth) * kHeight * sizeof(ColorRef), refuseFrom, refuseTo);
    bool escaped = false;
    try {
        run(command, w);
    } catch (const std::bad_alloc &) {
        escaped = true;
    }
    SetPixelAllocationFilter(nullptr);

    QCOMPARE(escaped, escapes);
    QVERIFY(bigSeen >= refuseFrom);
    QCOMPARE(w.PictSub.picture(), undoTaken ? before : earlier);
    QCOMPARE(w.PictMain.image(), pictureChanges ? changed : before);
    QCOMPARE(w.OpenedPath, u"/before.bmp"_s);
    if (!escaped) {
        QCOMPARE(w.PictMain.scaleMode(), ScaleMode::Twips);
        QCOMPARE(CurrentMousePointer(), MousePointer::Default);
    }

    // The program goes on: the next command works in full.
    SetMousePointer(MousePointer::Default);
    w.PictMain.setScaleMode(ScaleMode::Twips);
    const Picture now = w.PictMain.image();
    MonoCommand(w.PictMain, w.PictSub);
    QCOMPARE(w.PictSub.picture(), now);
    QCOMPARE(w.PictMain.image(), mapped(now, monoColor));
    OpenCommand(w.files());
    QCOMPARE(w.OpenedPath, file);
    QCOMPARE(w.PictMain.image(), variedPicture(kWidth, kHeight, 2));
}

// Once its picture is read, Open asks for no more pixel memory: the picture
// read moves into the box and the box's old image into the undo copy, so an
// Open with every later big allocation refused still opens in full.
void tst_HugePictures::openNeedsNoMemoryAfterItsRead()
{
    constexpr int kWidth = 1203, kHeight = 1001;
    const QString file = QDir(dir_->path()).filePath(u"read.bmp"_s);
    const Picture inFile = variedPicture(kWidth, kHeight, 4);
    writeBytes(file, bmpOf(inFile));
    const Picture before = variedPicture(kWidth + 2, kHeight, 1);

    Working w(file);
    w.PictMain.setPicture(before);
    MonoCommand(w.PictMain, w.PictSub);
    const Picture shown = w.PictMain.image();
    w.OpenedPath = u"/before.bmp"_s;
    filterAllocations(std::size_t(kWidth) * kHeight * sizeof(ColorRef), 2, 1000);
    const FileOutcome outcome = OpenCommand(w.files());
    SetPixelAllocationFilter(nullptr);

    QVERIFY(!outcome);
    QCOMPARE(bigSeen, 1);
    QCOMPARE(w.OpenedPath, file);
    QCOMPARE(w.PictMain.image(), inFile);
    QCOMPARE(w.PictSub.picture(), shown);
    RestoreUndo(w.PictMain, w.PictSub);
    QCOMPARE(w.PictMain.image(), shown);
}

// A 12000 x 8400 JPEG opens, takes each effect and its undo, and is saved as
// BMP, in reasonable time and memory.
void tst_HugePictures::hundredMegapixels()
{
    constexpr int kWidth = 12000, kHeight = 8400;
    const QString jpegPath = QDir(dir_->path()).filePath(u"百メガ 写真.jpg"_s);
    const QString bmpPath = QDir(dir_->path()).filePath(u"saved.bmp"_s);
    QElapsedTimer timer;
    timer.start();
    {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        QVERIFY(!image.isNull());
        for (int y = 0; y < kHeight; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < kWidth; ++x)
                line[x] = qRgb(x * 255 / kWidth, y * 255 / kHeight, (x / 64 + y / 64) % 2 ? 230 : 20);
        }
        QImageWriter writer(jpegPath, "jpeg");
        writer.setQuality(10);
        QVERIFY2(writer.write(image), qPrintable(writer.errorString()));
    }
    qInfo("JPEG of %d x %d written in %lld ms, %lld bytes", kWidth, kHeight, static_cast<long long>(timer.restart()),
          static_cast<long long>(QFileInfo(jpegPath).size()));

    Working w(jpegPath);
    OpenCommand(w.files());
    qInfo("opened in %lld ms", static_cast<long long>(timer.restart()));
    QCOMPARE(w.OpenedPath, jpegPath);
    QCOMPARE(w.PictMain.pixelWidth(), kWidth);
    QCOMPARE(w.PictMain.pixelHeight(), kHeight);
    // The gradient survives the coarse quality within a wide margin.
    const ColorRef corner = w.PictMain.image().pixel(kWidth - 1, kHeight - 1);
    QVERIFY2((corner & 0xFF) > 200 && (corner >> 8 & 0xFF) > 200, qPrintable(QString::number(corner, 16)));

    const struct {
        QString caption;
        ColorRef (*colour)(ColorRef); // nullptr: not a point effect
    } effects[] = {
        {u"モノクロ"_s, monoColor}, {u"セピア"_s, sepiaColor}, {u"反転"_s, inverted},
        {u"振動効果"_s, nullptr},   {u"揮度UP"_s, brighter},   {u"DOWN"_s, darker},
    };
    for (const auto &effect : effects) {
        const Picture before = w.PictMain.image();
        timer.restart();
        ToolbarButtonClick(effect.caption, w.PictMain, w.PictSub);
        const qint64 commandMs = timer.restart();
        const Picture after = w.PictMain.image();
        QVERIFY(after != before);
        QCOMPARE(w.PictSub.picture(), before);
        if (effect.colour) {
            // A spread of places, every row band and column band.
            for (int i = 0; i < 4096; ++i) {
                const int x = int((i * 7919u) % kWidth), y = int((i * 104729u) % kHeight);
                QCOMPARE(after.pixel(x, y), effect.colour(before.pixel(x, y)));
            }
        }
        timer.restart();
        RestoreUndo(w.PictMain, w.PictSub);
        const qint64 undoMs = timer.restart();
        QCOMPARE(w.PictMain.image(), before);
        qInfo("%s: %lld ms, undo %lld ms", qPrintable(effect.caption), static_cast<long long>(commandMs),
              static_cast<long long>(undoMs));
    }

    MonoCommand(w.PictMain, w.PictSub);
    const Picture image = w.PictMain.image();
    w.dialog.setPresenter([bmpPath](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(bmpPath); });
    timer.restart();
    QVERIFY(!SaveAsCommand(w.files()));
    qInfo("saved as BMP in %lld ms", static_cast<long long>(timer.restart()));
    QFile saved(bmpPath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    constexpr qint64 kStride = kWidth * 3; // already a multiple of 4
    QCOMPARE(saved.size(), 54 + kStride * kHeight);
    for (const QPoint p : {QPoint(0, 0), QPoint(kWidth - 1, 0), QPoint(0, kHeight - 1), QPoint(kWidth - 1, kHeight - 1),
                           QPoint(5001, 4321)}) {
        // Rows bottom-up, blue, green, red.
        QVERIFY(saved.seek(54 + (kHeight - 1 - p.y()) * kStride + p.x() * 3));
        const QByteArray bgr = saved.read(3);
        QCOMPARE(bgr.size(), 3);
        const ColorRef c = uchar(bgr[2]) | uchar(bgr[1]) << 8 | uchar(bgr[0]) << 16;
        QCOMPARE(c, image.pixel(p.x(), p.y()));
    }
    qInfo("peak memory: %ld MB", peakMemoryMb());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tst_HugePictures test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hugepictures.moc"
