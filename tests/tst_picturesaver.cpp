// Writing pictures as BMP files, and what a failed write leaves behind.

#include "fixtures.h"
#include "files/pictureloader.h"
#include "files/picturesaver.h"
#include "pixels/qrgb.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

// A device that takes a number of bytes and then refuses, with a reason of
// its own that names no system error.
class ShortDevice : public QIODevice
{
public:
    // Opens itself write-only at once, so that writes reach writeData; room is the total number of
    // bytes it will accept.
    explicit ShortDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    // Reads always fail.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        // A write that does not fit whole is refused whole and takes none of the room. With room
        // 54, a 54-byte write succeeds and leaves 0, and any later write of one byte or more
        // fails.
        if (size > room_) {
            setErrorString(QStringLiteral("device full"));
            return -1;
        }
        room_ -= size;
        return size;
    }

private:
    // Bytes still accepted, lowered by each write that succeeds.
    qint64 room_;
};

// Makes every write past a file size fail, as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignoring SIGXFSZ makes a write past the limit return an error, where the signal's
        // default action would end the process.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // The previous limits are kept for the destructor. Only the soft limit is lowered; the
        // hard limit stays as it was.
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the handler, so no write between the two steps can raise the
    // signal under its default action.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_;
    void (*previousHandler_)(int);
};

} // namespace

class tst_PictureSaver : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void exactBytes();
    void replacesExistingFile();
    void failureLeavesEverything_data();
    void failureLeavesEverything();
    void deviceFailures();
};

void tst_PictureSaver::roundTrip_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // Widths whose rows need 3, 3, 1 and 0 bytes of padding.
    for (int width : {1, 3, 545, 4})
        for (int height : {1, 2, 7})
            QTest::addRow("%d x %d", width, height) << width << height;
    // Rows converted in bands on every core, in two writes of unequal size.
    QTest::newRow("1031 x 1500") << 1031 << 1500;
}

void tst_PictureSaver::roundTrip()
{
    QFETCH(int, width);
    QFETCH(int, height);
    const Picture picture = variedPicture(width, height);
    // Each BMP row holds 3 bytes a pixel, padded to a multiple of 4. Width 1 gives (3 + 3) / 4 * 4
    // = 4, and width 545 gives 1635 rounded up to 1636.
    const int stride = (width * 3 + 3) / 4 * 4;

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    WriteBmp(picture, buffer);
    const QByteArray bytes = buffer.data();
    // 54 is the 14-byte file header plus the 40-byte info header. Offset 2 holds the file's size
    // and offset 34 the size of the pixel data.
    QCOMPARE(bytes.size(), 54 + stride * height);
    QCOMPARE(le32(bytes, 2), qint32(bytes.size()));
    QCOMPARE(le32(bytes, 34), stride * height);
    // Writing left the position at the end, so the reader starts from byte 0.
    buffer.seek(0);
    QCOMPARE(ReadPicture(buffer), picture);

    // Qt's own reader sees the same pixels.
    const QImage image = QImage::fromData(bytes, "BMP");
    QCOMPARE(image.size(), QSize(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            QCOMPARE(FromQRgb(image.pixel(x, y)), picture.pixel(x, y));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.bmp"));
    SavePicture(picture, path);
    QCOMPARE(fileBytes(path), bytes);
    const Picture reread = LoadPicture(path);
    QCOMPARE(reread, picture);
    // Saving the reread picture gives the same bytes again, so a load followed by a save changes
    // nothing.
    SavePicture(reread, path);
    QCOMPARE(fileBytes(path), bytes);
}

void tst_PictureSaver::exactBytes()
{
    // 3 x 2: top row red, green, blue; bottom row white, black, 0x123456.
    const Picture picture = Picture::make(3, 2, [](ColorRef *out) {
        const ColorRef pixels[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x000000, 0x563412};
        std::copy(pixels, pixels + 6, out);
    });
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteBmp(picture, buffer);

    // Each row is 3 pixels of 3 bytes plus 3 bytes of padding, 12 bytes in all. Two rows make 24,
    // and 54 + 24 = 78 = 0x4e. A ColorRef keeps red in its low byte, so 0x0000FF is written as 00
    // 00 ff.
    const QByteArray expected = QByteArray::fromHex(
        "424d" "4e000000" "00000000" "36000000"                      // file header: 78 bytes, pixels at 54
        "28000000" "03000000" "02000000" "0100" "1800" "00000000"   // 40-byte header, 3 x 2, 24 bits, no compression
        "18000000" "c40e0000" "c40e0000" "00000000" "00000000"      // 24 bytes of pixels, 96 dpi
        "ffffff" "000000" "563412" "000000"                          // bottom row first, blue-green-red, padded
        "0000ff" "00ff00" "ff0000" "000000");
    QCOMPARE(buffer.data().toHex(' '), expected.toHex(' '));
}

void tst_PictureSaver::replacesExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    // The old file is far larger than the BMP, so the size check below shows it was replaced, not
    // overwritten in place. Five pixels need 15 bytes, padded to 16.
    writeBytes(path, QByteArray(100000, 'x'));
    const Picture picture = variedPicture(5, 3);

    SavePicture(picture, path);
    QVERIFY(fileBytes(path).startsWith("BM"));
    QCOMPARE(fileBytes(path).size(), 54 + 16 * 3);
    QCOMPARE(LoadPicture(path), picture);
    // Hidden entries are listed too, so a temporary or backup file left beside the picture would
    // fail this.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("picture.jpg")});
}

void tst_PictureSaver::failureLeavesEverything_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<Picture>("picture");
    QTest::addColumn<qint64>("fileSizeLimit"); // 0: none
    QTest::addColumn<FileProblem>("problem");

    // 4 pixels × 3 = 12 bytes a row, with no padding: 54 + 48 = 102. 300 × 3 = 900 a row: 54 +
    // 270000 = 270054.
    const Picture small = variedPicture(4, 4);   // 102 bytes as BMP
    const Picture large = variedPicture(300, 300); // 270 054 bytes
    QTest::newRow("missing folder") << QStringLiteral("nosuch/picture.bmp") << small << qint64(0)
                                    << FileProblem::Missing;
    QTest::newRow("path under a regular file") << QStringLiteral("old.bmp/picture.bmp") << small << qint64(0)
                                               << FileProblem::Missing;
    QTest::newRow("name of a folder") << QStringLiteral("folder") << small << qint64(0) << FileProblem::NotAFile;
    QTest::newRow("empty name") << QString() << small << qint64(0) << FileProblem::NoFileName;
    QTest::newRow("empty picture") << QStringLiteral("old.bmp") << Picture() << qint64(0) << FileProblem::NoPixels;
    // Both limits lie below the picture's size as BMP, so each save must run into the limit
    // partway.
    QTest::newRow("disk full in a large write") << QStringLiteral("old.bmp") << large << qint64(64 * 1024)
                                                << FileProblem::DiskFull;
    QTest::newRow("disk full in a small buffered write") << QStringLiteral("old.bmp") << small << qint64(60)
                                                         << FileProblem::DiskFull;
}

void tst_PictureSaver::failureLeavesEverything()
{
    QFETCH(QString, target);
    QFETCH(Picture, picture);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(FileProblem, problem);

    QTemporaryDir dir;
    // A file and a folder exist before the save, and the snapshot records them. Every failure,
    // including an empty picture aimed at old.bmp, must leave them exactly as they were.
    writeBytes(dir.filePath(QStringLiteral("old.bmp")), QByteArray("old bytes, every one of them"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    std::optional<FileProblem> failed;
    {
        // The limit lives only within this block. It is lifted before the snapshot and the checks
        // below touch any files.
        std::optional<FileSizeLimit> limit;
        if (fileSizeLimit)
            limit.emplace(rlim_t(fileSizeLimit));
        try {
            // An empty name is passed on as it is. Joined to the folder's path, it would no longer
            // be empty.
            SavePicture(picture, target.isEmpty() ? target : dir.filePath(target));
        } catch (const PictureFileError &e) {
            failed = e.problem();
        }
    }
    QVERIFY2(failed, "the write did not fail");
    QCOMPARE(*failed, problem);
    QCOMPARE(snapshot(dir.path()), before);
}

void tst_PictureSaver::deviceFailures()
{
    const Picture picture = variedPicture(545, 3);
    // The room values are: nothing, part of the header, exactly the 54-byte header, and the header
    // plus one 1636-byte row of this 545-wide picture. Each must end in WriteFailed.
    for (qint64 room : {0, 20, 54, 54 + 1636}) {
        ShortDevice device(room);
        std::optional<FileProblem> failed;
        try {
            WriteBmp(picture, device);
        } catch (const PictureFileError &e) {
            failed = e.problem();
        }
        // Comparing whole optionals makes a write that throws nothing fail the check too.
        QCOMPARE(failed, std::optional(FileProblem::WriteFailed));
    }

    QBuffer closed;
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    // Neither a buffer that was never opened nor one opened read-only can be written to.
    for (QBuffer *buffer : {&closed, &readOnly}) {
        try {
            WriteBmp(picture, *buffer);
            QFAIL("written");
        } catch (const PictureFileError &e) {
            QCOMPARE(e.problem(), FileProblem::WriteFailed);
        }
    }
}

QTEST_MAIN(tst_PictureSaver)
#include "tst_picturesaver.moc"
