// BMP files of bit fields: every field scaled to 8 bits, so that a full
// field is 255 whatever its width, alpha over white, and fields that make
// no sense refused as damage.

#include "fixtures.h"
#include "files/pictureloader.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <array>

namespace {

// A BMP of 16- or 32-bit pixels, given top row first.
struct BitfieldSource {
    // Size of the info header written at offset 14; 40 is the one size whose masks bitfieldBmp
    // appends after the header, while for any other size they land at offset 54 inside the header.
    int headerSize = 40;
    int compression = 3;                   // 0 none (16-bit 5-5-5), 3 masks, 6 masks with alpha
    int bitCount = 16;
    std::array<quint32, 4> masks{};        // red, green, blue, alpha; written where the header takes them
    int width = 1;
    int height = 1;                        // negative: rows stored top-down
    QList<quint32> pixels;
    int gap = 0;                           // bytes between the headers and the pixels
    qsizetype cut = -1;                    // the file's bytes kept, all for -1
};

// Writes the low size bytes of value least significant first, starting at index at; it never grows
// the array, so the caller must already have made it reach at + size.
void put(QByteArray &bytes, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char(value >> (8 * i) & 0xFF);
}

// Lays out file header, info header, masks, gap and padded rows, then fills the pixel offset and
// the file size once their lengths are known; the cut is taken last, so a shortened file still
// claims its full size and pixel offset.
QByteArray bitfieldBmp(const BitfieldSource &s)
{
    // The 14-byte file header plus the info header, all zero, so every field not written below
    // stays 0.
    QByteArray bytes(14 + s.headerSize, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(bytes, 14, quint32(s.headerSize), 4);
    put(bytes, 18, quint32(s.width), 4);
    put(bytes, 22, quint32(s.height), 4);
    // The plane count at offset 26 is always 1.
    put(bytes, 26, 1, 2);
    put(bytes, 28, quint32(s.bitCount), 2);
    put(bytes, 30, quint32(s.compression), 4);
    // 40-byte header: compression 3 gives 3 masks, 6 gives 4, anything else none; other headers:
    // 52 gives 3, 56 or more gives 4, so a 124-byte header with compression 3 also carries the
    // alpha mask, zero in the 5-6-5 rows.
    const int maskCount = s.headerSize == 40 ? (s.compression == 3 ? 3 : s.compression == 6 ? 4 : 0)
                                             : (s.headerSize >= 56 ? 4 : 3);
    // Only the 40-byte header needs room added for the masks; a larger header already spans offset
    // 54 onward.
    if (s.headerSize == 40)
        bytes.append(QByteArray(maskCount * 4, '\0'));
    for (int i = 0; i < maskCount; ++i)
        put(bytes, 54 + 4 * i, s.masks[std::size_t(i)], 4);
    // Filler bytes are not zero, so pixels taken from the gap would not match the expected
    // picture.
    bytes.append(QByteArray(s.gap, '\x77'));
    // The pixel offset is the length so far: 14 + 40 + 12 = 66 for a 40-byte header with three
    // masks and no gap.
    put(bytes, 10, quint32(bytes.size()), 4);
    const int rows = std::abs(s.height);
    const int pixelBytes = s.bitCount / 8;
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 2 bytes take 6, stored as 8; 200
    // pixels take 400.
    const int stride = (s.width * pixelBytes + 3) / 4 * 4;
    for (int i = 0; i < rows; ++i) {
        // Bottom-up files store the last picture row first; a negative height stores rows in
        // picture order.
        const int y = s.height < 0 ? i : rows - 1 - i;
        QByteArray row(stride, '\0');
        for (int x = 0; x < s.width; ++x)
            put(row, qsizetype(x) * pixelBytes, s.pixels[qsizetype(y) * s.width + x], pixelBytes);
        bytes += row;
    }
    // Written before the cut, so the size field counts bytes a cut file lacks.
    put(bytes, 2, quint32(bytes.size()), 4);
    return s.cut < 0 ? bytes : bytes.left(s.cut);
}

// Leaves the default 1 by 1 size and no pixels; withPixels must supply pixels before bitfieldBmp,
// which reads one per position.
BitfieldSource layout(int headerSize, int compression, int bitCount, std::array<quint32, 4> masks)
{
    BitfieldSource s;
    s.headerSize = headerSize;
    s.compression = compression;
    s.bitCount = bitCount;
    s.masks = masks;
    return s;
}

// Takes the source by value and returns the changed copy, so one layout can feed several rows.
BitfieldSource withPixels(BitfieldSource s, int width, int height, const QList<quint32> &pixels)
{
    s.width = width;
    s.height = height;
    s.pixels = pixels;
    return s;
}

} // namespace

class tst_BmpBitfields : public QObject
{
    Q_OBJECT

private slots:
    void scaled_data();
    void scaled();
    void damaged_data();
    void damaged();
    void corpusFullFields();

private:
    // Holds the file scaled writes; every row reuses the same path within it.
    QTemporaryDir dir_;
};

void tst_BmpBitfields::scaled_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Picture>("expected");

    const auto row = [](const char *name, const BitfieldSource &source, const Picture &expected) {
        QTest::newRow(name) << bitfieldBmp(source) << expected;
    };
    // The levels below are v * 255 / (2^n - 1) to nearest, worked out by
    // hand: 2 bits 1 -> 85; 3 bits 1 -> 36; 5 bits 1 -> 8, 15 -> 123, 16 -> 132, 30 -> 247; 6 bits 1 -> 4,
    // 32 -> 130, 62 -> 251; 4 bits 8 -> 136; 10 bits 3 -> 1, 511 -> 127,
    // 512 -> 128; 11 bits 1024 -> 128; 18 bits 131071 -> 127, 131072 -> 128;
    // 7 bits 64 -> 129.
    row("16-bit without masks: 5-5-5",
        withPixels(layout(40, 0, 16, {}), 3, 2, {0x7FFF, 0x7C00, 0x0010, 0x0001, 0x03E0, 0x01E0}),
        pictureOf(3, 2, {rgb(255, 255, 255), rgb(255, 0, 0), rgb(0, 0, 132), rgb(0, 0, 8), rgb(0, 255, 0),
                         rgb(0, 123, 0)}));
    // In v565 below, 0x0400 has a green field of 32 (130), 0x07C0 one of 62 (251), 0x0020 one of 1
    // (4), and 0xF000 a red field of 30 (247).
    const std::array<quint32, 4> m565{0xF800, 0x07E0, 0x001F, 0};
    const Picture p565 = pictureOf(3, 2, {rgb(255, 255, 255), rgb(0, 130, 0), rgb(0, 251, 0), rgb(0, 4, 0),
                                          rgb(247, 0, 0), rgb(0, 0, 255)});
    const QList<quint32> v565{0xFFFF, 0x0400, 0x07C0, 0x0020, 0xF000, 0x001F};
    row("16-bit 5-6-5 after a 40-byte header", withPixels(layout(40, 3, 16, m565), 3, 2, v565), p565);
    row("16-bit 5-6-5 in a 52-byte header", withPixels(layout(52, 3, 16, m565), 3, 2, v565), p565);
    // The 124-byte header also holds a fourth, zero mask, and the expected picture is the same as
    // in the rows above.
    row("16-bit 5-6-5 in a 124-byte header, no alpha mask", withPixels(layout(124, 3, 16, m565), 3, 2, v565), p565);
    // The same pixel list serves, since pixels are given top row first.
    row("16-bit 5-6-5 stored top-down", withPixels(layout(40, 3, 16, m565), 3, -2, v565), p565);
    BitfieldSource gap = withPixels(layout(40, 3, 16, m565), 3, 2, v565);
    // Moves the pixel offset from 66 to 1096.
    gap.gap = 1030;
    row("16-bit 5-6-5 after a gap of 1030 bytes", gap, p565);
    // Alpha over white: 0x8F00 has alpha 8 (136) and red 15, so red stays 255 and green 0 becomes
    // 255 - 136 = 119; 0x0FFF has alpha 0 and gives white; 0xF888 is opaque 136 grey.
    row("16-bit 4-4-4-4 with alpha in a 108-byte header",
        withPixels(layout(108, 3, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}), 2, 2, {0xFF00, 0x8F00, 0x0FFF, 0xF888}),
        pictureOf(2, 2, {rgb(255, 0, 0), rgb(255, 119, 119), rgb(255, 255, 255), rgb(136, 136, 136)}));
    // Compression 6 after a 40-byte header appends four masks; pixels without the top bit are
    // white, whatever their colour.
    row("16-bit 1-5-5-5 with alpha after a 40-byte header",
        withPixels(layout(40, 6, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}), 2, 2, {0x0000, 0x801F, 0x0010, 0x8010}),
        pictureOf(2, 2, {rgb(255, 255, 255), rgb(0, 0, 255), rgb(255, 255, 255), rgb(0, 0, 132)}));
    // 0x0033 has red 3 of 2 bits (255), green 0x2 >> 1 = 1 of 3 bits (36) and blue 1 of 1 bit
    // (255).
    row("16-bit 2-3-1 in a 56-byte header with no alpha",
        withPixels(layout(56, 3, 16, {0x0030, 0x000E, 0x0001, 0}), 3, 1, {0x0010, 0x000E, 0x0033}),
        pictureOf(3, 1, {rgb(85, 0, 0), rgb(0, 255, 0), rgb(255, 36, 255)}));
    // The second pixel has alpha 1 of 2 bits (85) over white: red 255 stays 255, green and blue 0
    // become 255 - 85 = 170.
    row("32-bit 10-10-10-2",
        withPixels(layout(124, 3, 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}), 2, 1,
                   {0xC0000000u | 512u << 20 | 511u << 10 | 3u, 0x40000000u | 1023u << 20}),
        pictureOf(2, 1, {rgb(128, 127, 1), rgb(255, 170, 170)}));
    // Green 1 of 11 bits scales to 255 / 2047, which rounds to 0.
    row("32-bit 11-11-10",
        withPixels(layout(40, 3, 32, {0xFFE00000, 0x001FFC00, 0x000003FF, 0}), 2, 1,
                   {1024u << 21 | 2047u << 10 | 0u, 0u << 21 | 1u << 10 | 1023u}),
        pictureOf(2, 1, {rgb(128, 255, 0), rgb(0, 0, 255)}));
    row("32-bit 7-18-7",
        withPixels(layout(108, 3, 32, {0xFE000000, 0x01FFFF80, 0x0000007F, 0}), 2, 1,
                   {127u << 25 | 131072u << 7 | 64u, 131071u << 7}),
        pictureOf(2, 1, {rgb(255, 128, 129), rgb(0, 127, 0)}));
    row("32-bit 8-8-8-8 with alpha after a 40-byte header",
        withPixels(layout(40, 6, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}), 2, 1,
                   {0x80000000, 0xFF0A64FA}),
        pictureOf(2, 1, {rgb(127, 127, 127), rgb(10, 100, 250)}));
    // The fields lie in the upper three bytes, so 0x01020300 gives red 3, green 2, blue 1.
    row("32-bit blue-green-red in a 56-byte header",
        withPixels(layout(56, 3, 32, {0x0000FF00, 0x00FF0000, 0xFF000000, 0}), 1, 1, {0x01020300}),
        pictureOf(1, 1, {rgb(3, 2, 1)}));
    // A zero mask yields 0 for its channel while red and green still scale to 255.
    row("16-bit with a field of no bits", withPixels(layout(40, 3, 16, {0xFF00, 0x00FF, 0, 0}), 1, 1, {0xFFFF}),
        pictureOf(1, 1, {rgb(255, 255, 0)}));

    // Bottom-up, so the unread rows are the top ones: a zero pixel is black,
    // or white where there is alpha.
    BitfieldSource cut = withPixels(layout(40, 3, 16, m565), 3, 2, v565);
    // 66 is 14 + 40 + 12 mask bytes, and 8 is one row of 6 pixel bytes padded.
    cut.cut = 66 + 8 + 2; // headers, masks, the bottom row, one pixel of the top row
    // Only the first pixel of the top row, 0xFFFF, was read.
    row("16-bit 5-6-5 cut short", cut,
        pictureOf(3, 2, {rgb(255, 255, 255), kBlack, kBlack, rgb(0, 4, 0), rgb(247, 0, 0), rgb(0, 0, 255)}));
    // Headers and four masks are 70 bytes and a row is 4, so the cut keeps the bottom row only;
    // the unread top row has zero alpha and shows white.
    BitfieldSource cutAlpha = withPixels(layout(40, 6, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}), 2, 2,
                                         {0x801F, 0x801F, 0x8010, 0x8010});
    cutAlpha.cut = 70 + 4;
    row("16-bit 1-5-5-5 cut short", cutAlpha,
        pictureOf(2, 2, {rgb(255, 255, 255), rgb(255, 255, 255), rgb(0, 0, 132), rgb(0, 0, 132)}));
    // Rows of 80 KB, beyond what a file may lack whatever it holds, half of
    // them held: it loads as a file cut anywhere does.
    BitfieldSource half = withPixels(layout(40, 3, 16, m565), 200, 200, QList<quint32>(200 * 200, 0xFFFF));
    // The stride is 400 bytes, so 100 rows are kept: the bottom half, and the top 100 rows of the
    // picture go black.
    half.cut = 66 + 400 * 100;
    row("16-bit 5-6-5 of 80 KB cut to half", half, Picture::make(200, 200, [](ColorRef *out) {
            std::fill_n(out, 200 * 100, kBlack);
            std::fill_n(out + 200 * 100, 200 * 100, kWhite);
        }));
}

// Read from a file, from memory, and from a device that cannot seek alike.
void tst_BmpBitfields::scaled()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Picture, expected);
    // Each row overwrites this one file.
    const QString path = dir_.filePath(QStringLiteral("bitfields"));
    writeBytes(path, bytes);
    QCOMPARE(LoadPicture(path), expected);
    QCOMPARE(readBytes(bytes), expected);
    QCOMPARE(readSequentially(bytes), expected);
}

void tst_BmpBitfields::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FileProblem>("problem");

    const QList<quint32> one{0xFFFF};
    // A source without pixels is given the single pixel 0xFFFF so that bitfieldBmp has one to read
    // for its 1 by 1 size.
    const auto row = [&one](const char *name, BitfieldSource source, FileProblem problem = FileProblem::Damaged) {
        if (source.pixels.isEmpty())
            source = withPixels(source, 1, 1, one);
        QTest::newRow(name) << bitfieldBmp(source) << problem;
    };
    // 0xF800 & 0x0FE0 is 0x0800, a bit claimed by both red and green.
    row("overlapping masks", layout(40, 3, 16, {0xF800, 0x0FE0, 0x001F, 0}));
    // 0xF100 is set in bits 15 to 12 and 8 with bits 11 to 9 clear.
    row("a mask with a hole", layout(40, 3, 16, {0xF100, 0x07E0, 0x001F, 0}));
    row("a mask beyond 16 bits", layout(40, 3, 16, {0x1F0000, 0x07E0, 0x001F, 0}));
    // The alpha mask includes 0x00800000, which also lies in the red mask.
    row("alpha overlapping red", layout(108, 3, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x01000000 | 0x00800000}));
    BitfieldSource inside = withPixels(layout(40, 3, 16, {0xF800, 0x07E0, 0x001F, 0}), 1, 1, one);
    QByteArray early = bitfieldBmp(inside);
    // 54 is where a 40-byte header's masks begin, so the offset falls 12 bytes short of the real
    // pixels.
    put(early, 10, 54, 4); // the pixels said to start among the masks
    QTest::newRow("pixels starting inside the masks") << early << FileProblem::Damaged;
    // With width -1 the stride works out to 0 and no pixel is written.
    row("a negative width", withPixels(layout(40, 3, 16, {0xF800, 0x07E0, 0x001F, 0}), -1, 1, one));
    // Added directly, as row would give it a 1 pixel size; a zero width must be reported as
    // NoPixels rather than Damaged.
    QTest::newRow("no width") << bitfieldBmp(withPixels(layout(40, 3, 16, {0xF800, 0x07E0, 0x001F, 0}), 0, 1, {}))
                              << FileProblem::NoPixels;
    BitfieldSource masksCut = withPixels(layout(40, 3, 16, {0xF800, 0x07E0, 0x001F, 0}), 1, 1, one);
    // Keeps 6 of the 12 mask bytes at 54 to 65: the red mask and half of green.
    masksCut.cut = 60;
    row("masks cut short", masksCut);
}

void tst_BmpBitfields::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FileProblem, problem);
    try {
        // Only PictureFileError is caught; loading without a throw fails the row, and any other
        // exception leaves the test.
        readBytes(bytes);
        QFAIL("loaded");
    } catch (const PictureFileError &e) {
        QCOMPARE(e.problem(), problem);
    }
}

// The BMP suite's bit-field files without alpha draw the picture of its
// 24-bit file: wherever a channel of that is 0 or 255, theirs is the same,
// whatever the width of its field.
void tst_BmpBitfields::corpusFullFields()
{
    const QString reference = corpusPath(QStringLiteral("g/rgb24.bmp"));
    // The corpus is optional, so the test is skipped rather than failed without it.
    if (!QFile::exists(reference))
        QSKIP("the outside picture corpus is not there");
    const Picture full = LoadPicture(reference);
    for (const char *name : {"g/rgb16.bmp", "g/rgb16-565.bmp", "g/rgb16-565pal.bmp", "g/rgb16bfdef.bmp",
                             "g/rgb32bf.bmp", "q/rgb16-231.bmp", "q/rgb16-3103.bmp", "q/rgb32-111110.bmp",
                             "q/rgb32-7187.bmp", "q/rgb32-xbgr.bmp", "q/rgb32h52.bmp"}) {
        const Picture picture = LoadPicture(corpusPath(QString::fromLatin1(name)));
        // Sizes must match before pixels are compared at the same positions.
        QCOMPARE(QSize(picture.width(), picture.height()), QSize(full.width(), full.height()));
        int compared = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                for (int shift : {0, 8, 16}) {
                    // Shifts 0, 8 and 16 take each of the three channel bytes of the reference
                    // pixel in turn.
                    const int want = int(full.pixel(x, y) >> shift & 0xFF);
                    // Levels between 0 and 255 differ with the width of a field, so only the two
                    // extremes are checked.
                    if (want != 0 && want != 255)
                        continue;
                    ++compared;
                    const int got = int(picture.pixel(x, y) >> shift & 0xFF);
                    if (got != want)
                        QFAIL(qPrintable(QStringLiteral("%1: pixel %2, %3 has %4 where the 24-bit file has %5")
                                             .arg(QLatin1String(name))
                                             .arg(x)
                                             .arg(y)
                                             .arg(got)
                                             .arg(want)));
                }
        // Demands over 1000 compared channels, so a picture with few extreme levels cannot pass by
        // comparing almost nothing.
        QVERIFY2(compared > 1000, name);
    }
}

QTEST_MAIN(tst_BmpBitfields)
#include "tst_bmpbitfields.moc"
