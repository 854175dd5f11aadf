// Damaged, hostile and odd files through the Open command. Each file is
// opened in a child process (this program run again with --open-child) under
// a time limit, so that a crash or a hang shows as a failure of that file
// alone. The child checks what a failed Open must leave (picture, remembered
// path) and that a second Open of the file gives the same picture.

#include "fixtures.h"
#include "tifffixtures.h"
#include "picture/filecommands.h"
#include "files/pictureloader.h"
#include "files/picturesaver.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

namespace {

constexpr char kChildFlag[] = "--open-child";
// The remembered path before the child's Open; a failed Open must keep it.
constexpr char kStartPath[] = "/start/picture.bmp";
// Far beyond the slowest file even in a sanitizer build on a busy machine
// (the slowest, a 69-megapixel JPEG read twice, has taken 20 s there); a
// child still running then is taken to hang.
constexpr int kChildTimeLimitMs = 60000;
// The longest a file that declares far more than it holds may take to be
// read or refused: each takes well under a second (the times are logged),
// and a walk that grew with the square of its bytes would take minutes; the
// margin is for a loaded machine. A sanitizer build runs the decoders four
// to five times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kHostileReadLimitMs = 30000;
#else
constexpr int kHostileReadLimitMs = 10000;
#endif

// Set in a child's environment: the child holds its address space to what
// it has mapped when it starts and the loader's limit for a picture, so
// that any request for more fails as memory running out, which is told
// otherwise than a refusal for size.
constexpr char kAddressCapVariable[] = "LUMIVEX_CAP_ADDRESS_SPACE";

// A field of this process's /proc status, in kB; -1 when not there.
qint64 processStatusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The picture the window holds before the Open: small and unlike any file.
Picture startPicture()
{
    return variedPicture(5, 3);
}

// A digest of size and pixels, to tell pictures apart across processes.
QString hashText(const Picture &picture)
{
    quint64 h = 1469598103934665603ull;
    const auto mix = [&h](quint32 v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    mix(quint32(picture.width()));
    mix(quint32(picture.height()));
    const std::size_t n = std::size_t(picture.width()) * std::size_t(picture.height());
    for (std::size_t i = 0; i < n; ++i)
        mix(quint32(picture.bits()[i]));
    return QStringLiteral("%1").arg(h, 16, 16, QLatin1Char('0'));
}

struct OpenOutcome {
    bool loaded = false;
    Picture picture;
    QString reason; // the sentence a failed Open tells
};

// One Open of path through the command, the dialog answering path. Reports
// every way the result breaks what Open promises.
OpenOutcome openOnce(const QString &path, QStringList &faults)
{
    const Picture start = startPicture();
    const Picture earlier = Picture::make(2, 1, [](ColorRef *out) { out[0] = out[1] = 0x123456; });
    PictureBox PictMain;
    UndoCopy PictSub;
    CommonDialog dialog;
    QString OpenedPath = QString::fromLatin1(kStartPath);
    PictMain.setPicture(start);
    PictSub.setPicture(earlier);
    dialog.setPresenter([path](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(path); });

    const FileOutcome failure = OpenCommand({PictMain, PictSub, dialog, OpenedPath});

    OpenOutcome outcome;
    if (OpenedPath == path) {
        if (failure)
            faults << QStringLiteral("an Open that loaded told a failure");
        if (PictSub.picture() != start)
            faults << QStringLiteral("the undo copy is not the picture from before the Open");
        outcome.loaded = true;
        outcome.picture = PictMain.image();
        if (outcome.picture.width() <= 0 || outcome.picture.height() <= 0)
            faults << QStringLiteral("loaded an empty picture");
    } else {
        if (!failure || failure->fileName != path)
            faults << QStringLiteral("a failed Open was not told with its file");
        else
            outcome.reason = FileProblemSentence(failure->error);
        if (PictSub.picture() != earlier)
            faults << QStringLiteral("a failed Open changed the undo copy");
        if (OpenedPath != QLatin1String(kStartPath))
            faults << QStringLiteral("a failed Open changed the remembered path to %1").arg(OpenedPath);
        if (PictMain.image() != start)
            faults << QStringLiteral("a failed Open changed the picture");
    }
    return outcome;
}

// The child: opens path, and once more after memory was scribbled over when
// it loaded; prints RESULT loaded <width> <height> <hash> <ms> or REASON
// <reason told> and RESULT failed <ms>, with a FAULT line for each broken
// promise. Exit code 0 unless there was a fault.
int openChild(const QString &path)
{
    // The decoders' complaints about damaged files are expected.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    QStringList faults;
    const qint64 mappedKb = processStatusKb("VmSize");
    // The sanitizers map their own memory as they go; there the address
    // space is not held.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (qEnvironmentVariableIsSet(kAddressCapVariable)) {
        const rlim_t cap = rlim_t(mappedKb) * 1024 + (rlim_t(kPictureAllocationLimitMb) << 20);
        const struct rlimit limit {cap, cap};
        if (mappedKb <= 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            faults << QStringLiteral("the address space could not be held");
    }
#endif
    QElapsedTimer timer;
    timer.start();
    const OpenOutcome first = openOnce(path, faults);
    const qint64 ms = timer.elapsed();

    if (first.loaded) {
        scribbleFreedMemory(std::size_t(first.picture.width()) * std::size_t(first.picture.height()));
        const OpenOutcome second = openOnce(path, faults);
        if (!second.loaded)
            faults << QStringLiteral("a second Open of the same file failed");
        else if (second.picture != first.picture)
            faults << QStringLiteral("a second Open of the same file gave another picture");
    }

    for (const QString &fault : faults)
        std::printf("FAULT %s\n", qPrintable(fault));
    std::printf("ADDRESS %lld\n", static_cast<long long>((processStatusKb("VmPeak") - mappedKb) / 1024));
    if (!first.loaded)
        std::printf("REASON %s\n", first.reason.toUtf8().constData());
    if (first.loaded)
        std::printf("RESULT loaded %d %d %s %lld\n", first.picture.width(), first.picture.height(),
                    qPrintable(hashText(first.picture)), static_cast<long long>(ms));
    else
        std::printf("RESULT failed %lld\n", static_cast<long long>(ms));
    std::fflush(stdout);
    return faults.isEmpty() ? 0 : 3;
}

struct ChildResult {
    bool loaded = false;
    QSize size;
    QString hash;
    qint64 openMs = 0;
    QString reason; // of a failed Open
    qint64 addressMb = 0; // the most address space the child mapped beyond what it had at its start
};

// Tallies over every child, printed at the end.
struct Tally {
    int tried = 0;
    int loaded = 0;
    int failedCleanly = 0;
    qint64 slowestMs = -1;
    QString slowest;
} tally;

// One run of the child program on a file.
struct ChildRun {
    QString path;
    QString label;
    bool asNobody = false;
    bool addressCapped = false; // under kAddressCapVariable
    bool started = false;
    bool timedOut = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QString out;
    QString err;
};

ChildRun childRun(const QString &path, const QString &label, bool asNobody = false)
{
    ChildRun run;
    run.path = path;
    run.label = label;
    run.asNobody = asNobody;
    return run;
}

// Runs every child, as many at a time as there are processors, each killed
// when it outlives the time limit.
void runChildren(std::vector<ChildRun> &runs)
{
    const int parallel = std::max(1, QThread::idealThreadCount());
    QEventLoop loop;
    std::size_t next = 0;
    int running = 0;
    std::function<void()> startMore = [&] {
        while (running < parallel && next < runs.size()) {
            ChildRun *run = &runs[next++];
            QStringList arguments{QString::fromLatin1(kChildFlag), run->path};
            QString program = QCoreApplication::applicationFilePath();
            if (run->asNobody) {
                arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                        QStringLiteral("--clear-groups"), program}
                    + arguments;
                program = QStringLiteral("setpriv");
            }
            auto *process = new QProcess(&loop);
            if (run->addressCapped) {
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QString::fromLatin1(kAddressCapVariable), QStringLiteral("1"));
                process->setProcessEnvironment(environment);
            }
            auto *limit = new QTimer(process);
            limit->setSingleShot(true);
            QObject::connect(limit, &QTimer::timeout, process, [run, process] {
                run->timedOut = true;
                process->kill();
            });
            const auto done = [&, run, process] {
                run->out = QString::fromUtf8(process->readAllStandardOutput());
                run->err = QString::fromUtf8(process->readAllStandardError());
                process->deleteLater();
                --running;
                startMore();
                if (running == 0)
                    loop.quit();
            };
            QObject::connect(process, &QProcess::finished, process,
                             [run, done](int exitCode, QProcess::ExitStatus status) {
                                 run->started = true;
                                 run->exitCode = exitCode;
                                 run->status = status;
                                 done();
                             });
            QObject::connect(process, &QProcess::errorOccurred, process, [run, done](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart) {
                    run->err = QStringLiteral("the child did not start");
                    done();
                }
            });
            ++running;
            process->start(program, arguments);
            limit->start(kChildTimeLimitMs);
        }
    };
    startMore();
    if (running > 0)
        loop.exec();
}

// Width and height as a BMP file's own header states them (a negative
// height marks top-down rows).
QSize bmpHeaderSize(const QByteArray &b)
{
    if (b.size() < 26 || !b.startsWith("BM"))
        return {};
    if (le32(b, 14) == 12)
        return QSize(le16(b, 18), le16(b, 20));
    return QSize(le32(b, 18), std::abs(le32(b, 22)));
}

// Sample precision and frame size from a JPEG file's start-of-frame header.
struct JpegFrame {
    int precision = 0;
    QSize size;
};

JpegFrame jpegFrame(const QByteArray &b)
{
    for (qsizetype i = 2; i + 9 < b.size();) {
        if (uchar(b[i]) != 0xFF)
            return {};
        const uchar marker = uchar(b[i + 1]);
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        const int length = uchar(b[i + 2]) << 8 | uchar(b[i + 3]);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return {uchar(b[i + 4]), QSize(uchar(b[i + 7]) << 8 | uchar(b[i + 8]), uchar(b[i + 5]) << 8 | uchar(b[i + 6]))};
        i += 2 + length;
    }
    return {};
}

// The colour of pixel (x, y) of an uncompressed BMP file (1, 4, 8, 24 or 32
// bits, or 32 bits with bit fields), read from its bytes by the format's own
// rules.
ColorRef bmpPixel(const QByteArray &b, int x, int y)
{
    const qint32 headerSize = le32(b, 14);
    const bool core = headerSize == 12;
    const int width = core ? le16(b, 18) : le32(b, 18);
    const int rawHeight = core ? le16(b, 20) : le32(b, 22);
    const int bits = core ? le16(b, 24) : le16(b, 28);
    const int compression = core ? 0 : le32(b, 30);
    const qint32 dataOffset = le32(b, 10);
    const int height = std::abs(rawHeight);
    const qsizetype stride = (qsizetype(width) * bits + 31) / 32 * 4;
    const int fileRow = rawHeight < 0 ? y : height - 1 - y;
    const qsizetype row = dataOffset + fileRow * stride;
    const qsizetype paletteAt = 14 + headerSize;
    const int entryBytes = core ? 3 : 4;
    const auto paletteEntry = [&](int index) {
        const qsizetype at = paletteAt + qsizetype(index) * entryBytes;
        return rgb(uchar(b[at + 2]), uchar(b[at + 1]), uchar(b[at]));
    };
    switch (bits) {
    case 1:
    case 4:
    case 8: {
        const qsizetype bit = qsizetype(x) * bits;
        const int shift = 8 - bits - int(bit % 8);
        return paletteEntry((uchar(b[row + bit / 8]) >> shift) & ((1 << bits) - 1));
    }
    case 24: {
        const qsizetype at = row + qsizetype(x) * 3;
        return rgb(uchar(b[at + 2]), uchar(b[at + 1]), uchar(b[at]));
    }
    case 32: {
        const quint32 v = quint32(le32(b, row + qsizetype(x) * 4));
        if (compression != 3)
            return rgb(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
        // Bit fields: red, green and blue masks after the 40-byte header,
        // each channel scaled from its width to 8 bits.
        int channel[3];
        for (int i = 0; i < 3; ++i) {
            const quint32 mask = quint32(le32(b, 54 + 4 * i));
            const int shift = std::countr_zero(mask);
            const int width = std::popcount(mask);
            channel[i] = int(((v & mask) >> shift) * 255 / ((1u << width) - 1));
        }
        return rgb(channel[0], channel[1], channel[2]);
    }
    default:
        qFatal("no reading of %d-bit files here", bits);
    }
}


// ---- Files whose structures declare far more than their bytes hold ---------

// An RGB TIFF of width x height, samples of 8 bits each, its directory
// saying what fields add; uncompressed, or LZW-compressed, whose strips
// the decoder does not cut into smaller ones.
QByteArray rgbTiff(int width, int height, int samples, const QList<TiffField> &layout, const QByteArray &data,
                   bool lzw = false)
{
    QList<TiffField> fields{{256, 4, 1, quint32(width)}, {257, 4, 1, quint32(height)}, {258, 3, 1, 8},
                            {259, 3, 1, lzw ? 5u : 1u}, {262, 3, 1, 2}, {277, 3, 1, quint32(samples)}};
    return tiffOf(fields + layout, data);
}

quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

QByteArray be32(quint32 v)
{
    const char bytes[] = {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    return QByteArray(bytes, 4);
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    return be32(quint32(data.size())) + type + data + be32(crc32Of(type + data));
}

// A zlib stream of bytes in stored blocks of one byte each, an empty stored
// block between every two of them.
QByteArray zlibInOneByteBlocks(const QByteArray &bytes)
{
    QByteArray out("\x78\x01", 2);
    quint32 a = 1, b = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool last = i + 1 == bytes.size();
        out += QByteArray("\x00\x00\x00\xFF\xFF", 5); // empty, not final
        out += char(last ? 1 : 0) + QByteArray("\x01\x00\xFE\xFF", 4) + bytes.at(i);
        a = (a + uchar(bytes.at(i))) % 65521;
        b = (b + a) % 65521;
    }
    return out + be32(b << 16 | a);
}

// The PNG with chunks inserted after its header chunk (which is 25 bytes
// from the signature on).
QByteArray pngWithChunks(const QByteArray &png, const QByteArray &chunks)
{
    return png.left(33) + chunks + png.mid(33);
}

QByteArray iccpChunk(const QByteArray &zlibStream)
{
    return pngChunk("iCCP", QByteArray("ICC\0\0", 5) + zlibStream);
}

QByteArray le32Bytes(quint32 v)
{
    const char bytes[] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
    return QByteArray(bytes, 4);
}

QByteArray riffChunk(const QByteArray &type, const QByteArray &data)
{
    return type + le32Bytes(quint32(data.size())) + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// A lossless WebP of image in the extended layout: its VP8X header saying
// it has a profile when icc is not empty, then chunks, the profile and the
// picture.
QByteArray extendedWebp(const QImage &image, const QByteArray &chunks, const QByteArray &icc)
{
    const QByteArray simple = encoded(image, "webp", 100);
    const qsizetype picture = simple.indexOf("VP8");
    if (!simple.startsWith("RIFF") || picture != 12)
        qFatal("fixture: not a simple WebP");
    QByteArray vp8x(10, '\0');
    vp8x[0] = char(icc.isEmpty() ? 0 : 0x20);
    for (int i = 0; i < 3; ++i) {
        vp8x[4 + i] = char((image.width() - 1) >> (8 * i) & 0xFF);
        vp8x[7 + i] = char((image.height() - 1) >> (8 * i) & 0xFF);
    }
    const QByteArray body = "WEBP" + riffChunk("VP8X", vp8x) + chunks
        + (icc.isEmpty() ? QByteArray() : riffChunk("ICCP", icc)) + simple.mid(picture);
    return "RIFF" + le32Bytes(quint32(body.size())) + body;
}

// The JPEG with APP2 profile segments, one for each chunk, right after its
// start of image: each "ICC_PROFILE", its sequence number and the count.
QByteArray jpegWithIccChunks(const QByteArray &jpeg, const QList<QByteArray> &chunks, int count, int firstNumber = 1)
{
    QByteArray segments;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const QByteArray body = QByteArray("ICC_PROFILE\0", 12) + char((firstNumber + i) % 256) + char(count)
            + chunks[i];
        segments += QByteArray("\xFF\xE2", 2) + char((body.size() + 2) >> 8) + char((body.size() + 2) & 0xFF) + body;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

QList<QByteArray> split(const QByteArray &bytes, int parts)
{
    QList<QByteArray> chunks;
    for (int i = 0; i < parts; ++i)
        chunks += bytes.mid(bytes.size() * i / parts, bytes.size() * (i + 1) / parts - bytes.size() * i / parts);
    return chunks;
}

// A progressive CMYK JPEG of width x height in one flat ink, with an Adobe
// segment, as libjpeg writes it: in its usual scans, or (bands > 0) a scan
// of the DC coefficients and then, for each ink, one scan for each of bands
// bands of the AC coefficients, a progression every decoder follows.
QByteArray progressiveCmykJpeg(int width, int height, int bands = 0)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    info.write_Adobe_marker = TRUE;
    std::vector<jpeg_scan_info> scans;
    if (bands == 0) {
        jpeg_simple_progression(&info);
    } else {
        scans.push_back({4, {0, 1, 2, 3}, 0, 0, 0, 0});
        for (int c = 0; c < 4; ++c)
            for (int b = 0; b < bands; ++b)
                scans.push_back({1, {c}, 1 + 63 * b / bands, 63 * (b + 1) / bands, 0, 0});
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    const std::vector<JSAMPLE> row(std::size_t(width) * 4, JSAMPLE(90));
    for (int y = 0; y < height; ++y) {
        JSAMPROW r = const_cast<JSAMPLE *>(row.data());
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    jpeg_destroy_compress(&info);
    return bytes;
}

// The JPEG with its last scan given times times in all, or (times 0) as
// many times as make the file about fileBytes long.
QByteArray withLastScanRepeated(const QByteArray &jpeg, int times, qsizetype fileBytes = 0)
{
    const qsizetype last = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    if (last < 0 || end < last)
        qFatal("fixture: no scan");
    if (times == 0)
        times = int(std::max<qsizetype>(1, (fileBytes - jpeg.size()) / (end - last)));
    return jpeg.left(last) + jpeg.mid(last, end - last).repeated(times) + jpeg.mid(end);
}

// ISO base-media boxes, big-endian, for the crafted HEIF files.
QByteArray beBytes(quint64 v, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char(v >> (8 * i) & 0xFF);
    return out;
}

QByteArray isoBox(const QByteArray &type, const QByteArray &body)
{
    return beBytes(quint64(body.size()) + 8, 4) + type + body;
}

QByteArray fullBox(const QByteArray &type, int version, const QByteArray &body)
{
    return isoBox(type, char(version) + QByteArray(3, '\0') + body);
}

QByteArray heifOf(const QByteArray &meta)
{
    return isoBox("ftyp", "heic" + QByteArray(4, '\0') + "mif1heic")
        + fullBox("meta", 0, fullBox("hdlr", 0, QByteArray(4, '\0') + "pict" + QByteArray(13, '\0'))
                                 + fullBox("pitm", 0, beBytes(1, 2)) + meta);
}

// A HEIF file whose primary image is the first of 64 grids, each derived
// from the next and the last from the first (or as references say); whose
// item locations (version 1, or 2 for more than 65,535 items) give items
// items 65,535 extents each in fields of no bytes, the grids' own last.
QByteArray circlingHeif(int items, const QByteArray &references = {})
{
    const int version = items > 65535 ? 2 : 1, idBytes = version == 2 ? 4 : 2;
    QByteArray infes, iloc = QByteArray(2, '\0') + beBytes(quint64(items), idBytes), circle;
    for (int id = 1; id <= 64; ++id) {
        infes += fullBox("infe", 2, beBytes(quint64(id), 2) + QByteArray(2, '\0') + "grid" + QByteArray(1, '\0'));
        circle += isoBox("dimg", beBytes(quint64(id), 2) + beBytes(1, 2) + beBytes(quint64(id % 64 + 1), 2));
    }
    for (int i = 0; i < items; ++i) {
        const int id = i < items - 64 ? 65 + i : i - (items - 64) + 1;
        iloc += beBytes(quint64(id), idBytes) + QByteArray(2, '\0') + QByteArray(2, '\0') + beBytes(65535, 2);
    }
    return heifOf(fullBox("iinf", 0, beBytes(64, 2) + infes) + fullBox("iloc", version, iloc)
                  + fullBox("iref", 0, references.isEmpty() ? circle : references));
}

} // namespace

class tst_HostileFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void corpusFiles_data();
    void corpusFiles();
    void goodBitmapPixels_data();
    void goodBitmapPixels();
    void oddNames_data();
    void oddNames();
    void manyMetadataSegments_data();
    void manyMetadataSegments();
    void otherKinds_data();
    void otherKinds();
    void declaredBeyondBytes_data();
    void declaredBeyondBytes();

private:
    std::optional<QTemporaryDir> dir_;
    std::map<QString, ChildRun> corpusRuns_; // by path
};

void tst_HostileFiles::initTestCase()
{
    dir_.emplace();
    QVERIFY(dir_->isValid());
    // Others may look in: the unreadable file's child runs as another user.
    QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                    | QFile::ExeOther));
}

void tst_HostileFiles::cleanupTestCase()
{
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    qInfo("files tried: %d, loaded: %d, failed cleanly: %d", tally.tried, tally.loaded, tally.failedCleanly);
    if (tally.slowestMs >= 0)
        qInfo("slowest Open: %s, %lld ms", qPrintable(tally.slowest), static_cast<long long>(tally.slowestMs));
    qInfo("peak memory of a child: %ld MB", usage.ru_maxrss / 1024);
}

namespace {

// Checks that the child ended by itself, in time, without a fault, and
// counts it.
std::optional<ChildResult> resultOf(const ChildRun &run)
{
    if (!run.started) {
        qWarning("%s: %s", qPrintable(run.label), qPrintable(run.err));
        return std::nullopt;
    }
    if (run.timedOut) {
        qWarning("%s: still running after %d ms", qPrintable(run.label), kChildTimeLimitMs);
        return std::nullopt;
    }
    if (run.status != QProcess::NormalExit || run.exitCode != 0) {
        qWarning("%s: the child %s (exit code %d)\n%s%s", qPrintable(run.label),
                 run.status == QProcess::CrashExit ? "crashed" : "failed", run.exitCode, qPrintable(run.out),
                 qPrintable(run.err.right(4000)));
        return std::nullopt;
    }
    const QStringList result = run.out.section(QLatin1String("RESULT "), 1).trimmed().split(QLatin1Char(' '));
    ChildResult r;
    r.loaded = result.value(0) == QLatin1String("loaded");
    if (r.loaded && result.size() == 5) {
        r.size = QSize(result[1].toInt(), result[2].toInt());
        r.hash = result[3];
        r.openMs = result[4].toLongLong();
    } else if (!r.loaded && result.size() == 2 && result[0] == QLatin1String("failed")) {
        r.openMs = result[1].toLongLong();
        r.reason = run.out.section(QLatin1String("REASON "), 1).section(QLatin1Char('\n'), 0, 0);
    } else {
        qWarning("%s: no result from the child\n%s", qPrintable(run.label), qPrintable(run.out));
        return std::nullopt;
    }
    r.addressMb = run.out.section(QLatin1String("ADDRESS "), 1).section(QLatin1Char('\n'), 0, 0).toLongLong();
    ++tally.tried;
    ++(r.loaded ? tally.loaded : tally.failedCleanly);
    if (r.openMs > tally.slowestMs) {
        tally.slowestMs = r.openMs;
        tally.slowest = run.label;
    }
    return r;
}

// Every file of the corpus, sorted.
QStringList corpusPaths()
{
    QStringList paths;
    QDirIterator it(corpusPath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String("SOURCES.txt")))
            paths << path;
    }
    paths.sort();
    return paths;
}

} // namespace

void tst_HostileFiles::corpusFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("mustLoadAt"); // invalid: may load or fail
    const QDir root(corpusPath());
    const QStringList paths = corpusPaths();
    for (const QString &path : paths) {
        const QString relative = root.relativeFilePath(path);
        const QString folder = relative.section(QLatin1Char('/'), 0, 0);
        QSize mustLoadAt;
        // Good bitmaps must load, and so must every 8-bit JPEG that is not a
        // bug reproducer, at the size their headers state.
        if (folder == QLatin1String("g")) {
            mustLoadAt = bmpHeaderSize(fileBytes(path));
        } else if (folder == QLatin1String("jpeg") || folder == QLatin1String("jpeg-odd")) {
            const JpegFrame frame = jpegFrame(fileBytes(path));
            if (frame.precision == 8)
                mustLoadAt = frame.size;
        }
        QTest::newRow(qPrintable(relative)) << path << mustLoadAt;
    }
    if (paths.isEmpty())
        QTest::newRow("no corpus") << QString() << QSize();
}

// Every file nobody here wrote: the good, questionable and bad bitmaps of
// the BMP suite, plain and unusual JPEGs, reproducers of past decoder bugs.
void tst_HostileFiles::corpusFiles()
{
    QFETCH(QString, path);
    QFETCH(QSize, mustLoadAt);
    if (path.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the outside picture corpus is not at %1").arg(corpusPath())));
    if (corpusRuns_.empty()) {
        // All children at once, in parallel; each row then reads its own.
        std::vector<ChildRun> runs;
        for (const QString &p : corpusPaths())
            runs.push_back(childRun(p, QDir(corpusPath()).relativeFilePath(p)));
        runChildren(runs);
        for (ChildRun &run : runs)
            corpusRuns_.emplace(run.path, std::move(run));
    }
    const auto run = corpusRuns_.find(path);
    QVERIFY(run != corpusRuns_.end());
    const std::optional<ChildResult> result = resultOf(run->second);
    QVERIFY(result);
    if (mustLoadAt.isValid()) {
        QVERIFY2(result->loaded, "a good file did not load");
        QCOMPARE(result->size, mustLoadAt);
    }
}

void tst_HostileFiles::goodBitmapPixels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ColorRef>("topLeft"); // read by hand, to anchor the reading here
    QTest::newRow("1 bit, coloured palette") << "pal1bg.bmp" << rgb(0x40, 0xFF, 0x40);
    QTest::newRow("4 bits") << "pal4.bmp" << rgb(0xFF, 0, 0);
    QTest::newRow("8 bits") << "pal8.bmp" << rgb(0xFF, 0, 0);
    QTest::newRow("8 bits, grey palette") << "pal8gs.bmp" << rgb(0x80, 0x80, 0x80);
    QTest::newRow("8 bits, OS/2 header") << "pal8os2.bmp" << rgb(0xFF, 0, 0);
    QTest::newRow("8 bits, top-down") << "pal8topdown.bmp" << rgb(0xFF, 0, 0);
    QTest::newRow("8 bits, width 125") << "pal8w125.bmp" << rgb(0xFF, 0, 0);
    QTest::newRow("8 bits, version 5 header") << "pal8v5.bmp" << rgb(0xFF, 0, 0);
    QTest::newRow("24 bits") << "rgb24.bmp" << rgb(0xFF, 0, 0);
    QTest::newRow("32 bits") << "rgb32.bmp" << rgb(0xFF, 0, 0);
    QTest::newRow("32 bits, bit fields") << "rgb32bf.bmp" << rgb(0xFF, 0, 0);
}

// Well-known good bitmaps, opened here, have the pixels that their bytes
// give by the format's rules, at the corners, the middle and inside the
// rows' padding reach.
void tst_HostileFiles::goodBitmapPixels()
{
    QFETCH(QString, name);
    QFETCH(ColorRef, topLeft);
    const QString path = corpusPath(QStringLiteral("g/") + name);
    if (!QFile::exists(path))
        QSKIP(qPrintable(QStringLiteral("the outside picture corpus is not at %1").arg(corpusPath())));
    const QByteArray bytes = fileBytes(path);
    QCOMPARE(bmpPixel(bytes, 0, 0), topLeft);

    PictureBox PictMain;
    UndoCopy PictSub;
    CommonDialog dialog;
    QString OpenedPath;
    dialog.setPresenter([path](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(path); });
    OpenCommand({PictMain, PictSub, dialog, OpenedPath});
    QCOMPARE(OpenedPath, path);
    const Picture picture = PictMain.image();
    const QSize size = bmpHeaderSize(bytes);
    QCOMPARE(QSize(picture.width(), picture.height()), size);
    const int w = size.width(), h = size.height();
    const QList<QPoint> places{{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}, {w - 1, h / 3}, {13, 7}, {w - 2, h - 5}};
    for (const QPoint &p : places) {
        const ColorRef expected = bmpPixel(bytes, p.x(), p.y());
        QVERIFY2(picture.pixel(p.x(), p.y()) == expected,
                 qPrintable(QStringLiteral("(%1, %2): %3, not %4")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(picture.pixel(p.x(), p.y()), 6, 16, QLatin1Char('0'))
                                .arg(expected, 6, 16, QLatin1Char('0'))));
    }
}

void tst_HostileFiles::oddNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Picture>("expected"); // empty: the Open fails
    QTest::addColumn<bool>("asNobody");
    const QDir dir(dir_->path());
    const Picture small = variedPicture(3, 5);
    const QByteArray bmp = bmpOf(small);
    QImage image(545, 7, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    const QByteArray jpeg = encoded(image, "jpeg");

    writeBytes(dir.filePath(QStringLiteral("empty.bmp")), QByteArray());
    QVERIFY(dir.mkpath(QStringLiteral("folder.bmp")));
    const QString fifo = dir.filePath(QStringLiteral("pipe.bmp"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString locked = dir.filePath(QStringLiteral("locked.bmp"));
    writeBytes(locked, bmp);
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    QVERIFY(dir.mkpath(QStringLiteral("写真 フォルダ")));
    const QString japaneseBmp = dir.filePath(QStringLiteral("写真 フォルダ/夏の 海 1.bmp"));
    const QString japaneseJpeg = dir.filePath(QStringLiteral("写真 フォルダ/夏の　海.jpg")); // ideographic space
    writeBytes(japaneseBmp, bmp);
    writeBytes(japaneseJpeg, jpeg);
    const QString spaced = dir.filePath(QStringLiteral("  leading and trailing  .bmp  "));
    writeBytes(spaced, bmp);
    const QString link = dir.filePath(QStringLiteral("link.bmp"));
    QVERIFY(QFile::link(japaneseBmp, link));

    // The JPEG as this process reads it: the child must read the same.
    const Picture decoded = readBytes(jpeg);

    const bool root = ::geteuid() == 0;
    QTest::newRow("empty file") << dir.filePath(QStringLiteral("empty.bmp")) << Picture() << false;
    QTest::newRow("folder") << dir.filePath(QStringLiteral("folder.bmp")) << Picture() << false;
    QTest::newRow("named pipe, no writer") << fifo << Picture() << false;
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << Picture() << false;
    QTest::newRow("/dev/null") << QStringLiteral("/dev/null") << Picture() << false;
    QTest::newRow("missing file") << dir.filePath(QStringLiteral("missing.bmp")) << Picture() << false;
    QTest::newRow("no read permission") << locked << Picture() << root;
    QTest::newRow("Japanese folder and name, spaces") << japaneseBmp << small << false;
    QTest::newRow("Japanese JPEG name, ideographic space") << japaneseJpeg << decoded << false;
    QTest::newRow("leading and trailing spaces") << spaced << small << false;
    QTest::newRow("symbolic link") << link << small << false;
}

// Files that are no pictures, or cannot be read, fail cleanly and at once;
// names in Japanese or with spaces load like any other.
void tst_HostileFiles::oddNames()
{
    QFETCH(QString, path);
    QFETCH(Picture, expected);
    QFETCH(bool, asNobody);
    if (asNobody && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("no setpriv here to run the child as another user than root");
    if (asNobody) {
        // As root the file would be readable anyway; make sure the other
        // user could reach the child program at all.
        QProcess probe;
        probe.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                 QStringLiteral("--clear-groups"), QStringLiteral("test"),
                                                 QStringLiteral("-x"), QCoreApplication::applicationFilePath()});
        if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("the user nobody cannot run this test program here");
    }
    std::vector<ChildRun> runs{childRun(path, QString::fromUtf8(QTest::currentDataTag()), asNobody)};
    runChildren(runs);
    const std::optional<ChildResult> result = resultOf(runs.front());
    QVERIFY(result);
    QCOMPARE(result->loaded, !expected.isEmpty());
    if (!expected.isEmpty()) {
        QCOMPARE(result->size, QSize(expected.width(), expected.height()));
        QCOMPARE(result->hash, hashText(expected));
    }
}

void tst_HostileFiles::manyMetadataSegments_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loads");
    const QByteArray progressive = encoded(rampImage(545, 7), "jpeg", -1, true);
    const qsizetype secondScan = progressive.indexOf("\xFF\xDA", progressive.indexOf("\xFF\xDA") + 2);
    QVERIFY(secondScan > 0);
    const struct {
        const char *name;
        QByteArray bytes;
        bool loads;
    } rows[] = {
        {"200000 Exif segments before the frame",
         progressive.left(2) + emptySegments(0xE1, 200000) + progressive.mid(2), false},
        {"200000 comments between two scans",
         progressive.left(secondScan) + emptySegments(0xFE, 200000) + progressive.mid(secondScan), false},
        {"1000 colour-profile segments", progressive.left(2) + emptySegments(0xE2, 1000) + progressive.mid(2), true},
    };
    for (const auto &row : rows) {
        const QString path = QDir(dir_->path()).filePath(QString::fromLatin1(row.name) + QStringLiteral(".jpg"));
        writeBytes(path, row.bytes);
        QTest::newRow(row.name) << path << row.loads;
    }
}

// The decoder spends time growing with the square of the number of metadata
// segments; a file with very many is refused before it is decoded, at once.
void tst_HostileFiles::manyMetadataSegments()
{
    QFETCH(QString, path);
    QFETCH(bool, loads);
    std::vector<ChildRun> runs{childRun(path, QString::fromUtf8(QTest::currentDataTag()))};
    runChildren(runs);
    const std::optional<ChildResult> result = resultOf(runs.front());
    QVERIFY(result);
    QCOMPARE(result->loaded, loads);
    if (loads)
        QCOMPARE(result->size, QSize(545, 7));
    QVERIFY2(result->openMs < kHostileReadLimitMs, qPrintable(QStringLiteral("%1 ms").arg(result->openMs)));
}

void tst_HostileFiles::otherKinds_data()
{
    QTest::addColumn<QString>("path");
    for (const auto &[kind, bytes] : otherKindFiles()) {
        const QString path = QDir(dir_->path()).filePath(kind + QStringLiteral(" renamed.jpg"));
        writeBytes(path, bytes);
        QTest::newRow(qPrintable(kind)) << path;
    }
}

// Pictures of the kinds the program does not open, named as JPEGs: each
// Open fails at once, cleanly, and tells why in the user's words.
void tst_HostileFiles::otherKinds()
{
    QFETCH(QString, path);
    std::vector<ChildRun> runs{childRun(path, QString::fromUtf8(QTest::currentDataTag()))};
    runChildren(runs);
    const std::optional<ChildResult> result = resultOf(runs.front());
    QVERIFY(result);
    QVERIFY(!result->loaded);
    QCOMPARE(result->reason, FileProblemSentence(PictureFileError(FileProblem::NotAPicture)));
    QVERIFY2(result->openMs < kHostileReadLimitMs, qPrintable(QStringLiteral("%1 ms").arg(result->openMs)));
}

void tst_HostileFiles::declaredBeyondBytes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("outcome"); // "loaded", "failed", or the sentence of the failure
    QTest::addColumn<QByteArray>("same"); // a file whose picture it must give; empty: not checked
    QTest::addColumn<QByteArray>("unlike"); // a file whose picture it must not give; empty: not checked
    const QString loaded = QStringLiteral("loaded"), failed = QStringLiteral("failed");
    const auto told = [](FileProblem problem) { return FileProblemSentence(PictureFileError(problem)); };

    // TIFF: strips and tiles that the decoder would allocate whole.
    const QByteArray sixteen(16, '\x40');
    const QImage ramp = rampImage(64, 64);
    QByteArray samples;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            samples += char(qRed(ramp.pixel(x, y))) + QByteArray(1, char(qGreen(ramp.pixel(x, y))))
                + char(qBlue(ramp.pixel(x, y)));
    const QByteArray rampBmp = bmpOf(Picture::make(64, 64, [&](ColorRef *out) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                *out++ = rgb(qRed(ramp.pixel(x, y)), qGreen(ramp.pixel(x, y)), qBlue(ramp.pixel(x, y)));
    }));
    // 20,000 strips of one row of one pixel: the offsets, the byte counts,
    // then one pixel that every strip names.
    constexpr quint32 kStrips = 20000;
    const quint32 arraysAt = 8 + 2 + 9 * 12 + 4;
    QByteArray strips;
    for (quint32 i = 0; i < kStrips; ++i)
        strips += le32Bytes(arraysAt + 8 * kStrips);
    strips += le32Bytes(3).repeated(kStrips) + QByteArray("\x10\x80\xF0", 3);

    const QList<TiffField> wideInks{{256, 4, 1, 65536}, {257, 4, 1, 1}, {258, 3, 1, 16}, {259, 3, 1, 1},
                                    {262, 3, 1, 5},     {273, 4, 1, 0}, {277, 3, 1, 65535}, {278, 4, 1, 1},
                                    {279, 4, 1, 16},    {284, 3, 1, 1}};

    // JPEG: a profile in APP2 chunks.
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    const QByteArray jpeg = encoded(rampImage(545, 7), "jpeg");
    const QByteArray jpegP3 = jpegWithIccChunks(jpeg, {p3}, 1);
    QList<QByteArray> oneByteChunks, manyMoreChunks;
    for (int i = 0; i < 1000; ++i)
        oneByteChunks += QByteArray(1, char(i));
    for (int i = 0; i < 5; ++i)
        manyMoreChunks += oneByteChunks;

    // PNG and WebP: a profile behind many chunks, or inflated a byte at a time.
    const QByteArray png = encoded(rampImage(545, 7), "png");
    const QByteArray pngP3 = pngWithChunks(png, iccpChunk(qCompress(p3).mid(4)));
    const QByteArray webp = encoded(rampImage(545, 7), "webp", 100);
    const QByteArray webpP3 = extendedWebp(rampImage(545, 7), {}, p3);

    // CMYK JPEG: scans that each pass over the whole picture; a segment
    // that runs past the end.
    const QByteArray cmyk = progressiveCmykJpeg(1024, 1024);
    const QByteArray smallCmyk = progressiveCmykJpeg(64, 48);
    const qsizetype cmykEnd = smallCmyk.lastIndexOf("\xFF\xD9");
    const QByteArray cmykCutSegment = smallCmyk.left(cmykEnd) + QByteArray("\xFF\xFE\xFF\xFF", 4) + "cut";

    // HEIF: item locations, references and properties counted far beyond
    // their bytes. Counts of four billion with no entries after them.
    const QByteArray hugeCounts = heifOf(
        fullBox("iinf", 1, beBytes(0xFFFFFFFF, 4)) + fullBox("iref", 1, isoBox("dimg", beBytes(1, 4) + beBytes(0xFFFF, 2)))
        + isoBox("iprp", isoBox("ipco", {}) + fullBox("ipma", 1, beBytes(0xFFFFFFFF, 4)))
        + fullBox("iloc", 2, QByteArray(2, '\0') + beBytes(0xFFFFFFFF, 4)));
    QByteArray circles;
    while (circles.size() < (1 << 20))
        for (int id = 1; id <= 64; ++id)
            circles += isoBox("dimg", beBytes(quint64(id), 2) + beBytes(2, 2) + beBytes(quint64(id % 64 + 1), 2)
                                          + beBytes(quint64((id + 31) % 64 + 1), 2));

    // BMP: uncompressed rows of 16,775,682 x 2 pixels, 134 MB as a picture,
    // in a file of 175 bytes; of bit fields (32-bit, masks after a 40-byte
    // header) and plain (24-bit), the same size.
    const auto wideBmp = [](int bits, int compression) {
        const quint32 offset = 54 + (compression == 3 ? 12 : 0);
        QByteArray b = "BM" + le32Bytes(175) + le32Bytes(0) + le32Bytes(offset) + le32Bytes(40) + le32Bytes(16775682)
            + le32Bytes(2) + QByteArray("\x01\0", 2) + char(bits) + char(0) + le32Bytes(quint32(compression))
            + QByteArray(20, '\0');
        if (compression == 3)
            b += le32Bytes(0x00FF0000) + le32Bytes(0x0000FF00) + le32Bytes(0x000000FF);
        return b + QByteArray(175 - b.size(), '\x55');
    };

    const struct {
        const char *name;
        QByteArray bytes;
        QString outcome;
        QByteArray same;
        QByteArray unlike;
    } rows[] = {
        {"BMP, bit fields, 16775682 x 2 in 175 bytes", wideBmp(32, 3), told(FileProblem::Damaged), {}, {}},
        {"BMP, 24-bit, 16775682 x 2 in 175 bytes", wideBmp(24, 0), told(FileProblem::Damaged), {}, {}},
        {"HEIF, 2000 items of 65535 empty extents, 64 grids in a circle", circlingHeif(2000), failed, {}, {}},
        {"HEIF, the same in 1 MB", circlingHeif(100000), failed, {}, {}},
        {"HEIF, counts of four billion with nothing after them", hugeCounts, failed, {}, {}},
        {"HEIF, 1 MB of references in circles", circlingHeif(100, circles), failed, {}, {}},
        {"TIFF, strips of 171 GB",
         rgbTiff(2928, 2928, 20000, {{273, 4, 1, 0}, {278, 4, 1, 2928}, {279, 4, 1, 16}}, sixteen, true),
         told(FileProblem::TooLarge), {}, {}},
        {"TIFF, tiles of 171 GB",
         rgbTiff(16, 16, 40, {{322, 4, 1, 65536}, {323, 4, 1, 65536}, {324, 4, 1, 0}, {325, 4, 1, 16}}, sixteen, true),
         told(FileProblem::TooLarge), {}, {}},
        // One tile far larger than the picture, which TIFF allows, declared
        // under the memory limit with 16 bytes behind it: read through
        // libtiff's RGBA reading (8-bit RGB), tile by tile (16-bit RGB) and
        // as inks (CMYK, whose undecodable rows stay black).
        {"TIFF, one tile of 768 MB over 16 x 16 pixels, 16 bytes stored",
         rgbTiff(16, 16, 3, {{322, 4, 1, 16384}, {323, 4, 1, 16384}, {324, 4, 1, 0}, {325, 4, 1, 16}}, sixteen, true),
         told(FileProblem::Damaged), {}, {}},
        {"TIFF, 16-bit, one tile of 864 MB over 16 x 16 pixels, 16 bytes stored",
         tiffOf({{256, 4, 1, 16}, {257, 4, 1, 16}, {258, 3, 1, 16}, {259, 3, 1, 5}, {262, 3, 1, 2}, {277, 3, 1, 3},
                 {322, 4, 1, 12288}, {323, 4, 1, 12288}, {324, 4, 1, 0}, {325, 4, 1, 16}},
                sixteen),
         told(FileProblem::Damaged), {}, {}},
        {"TIFF, CMYK, one tile of 768 MB over 16 x 16 pixels, 16 bytes stored",
         tiffOf({{256, 4, 1, 16}, {257, 4, 1, 16}, {258, 3, 1, 8}, {259, 3, 1, 5}, {262, 3, 1, 5}, {277, 3, 1, 4},
                 {322, 4, 1, 12288}, {323, 4, 1, 16384}, {324, 4, 1, 0}, {325, 4, 1, 16}},
                sixteen),
         QString(), {}, {}},
        // 65,536 x 1 pixels of 65,535 inks of 16 bits: a row of 8.6 GB.
        {"BigTIFF, 248 bytes, a row of 65,535 16-bit inks", tiffOf(wideInks, sixteen, true),
         told(FileProblem::TooLarge), {}, {}},
        {"TIFF, 150 bytes, a row of 65,535 16-bit inks", tiffOf(wideInks, sixteen), told(FileProblem::TooLarge), {},
         {}},
        {"TIFF, one strip the whole picture", rgbTiff(64, 64, 3, {{273, 4, 1, 0}, {278, 4, 1, 64}, {279, 4, 1, 12288}}, samples),
         loaded, rampBmp, {}},
        {"TIFF, a strip byte count of 4 GB in a small file",
         rgbTiff(64, 64, 3, {{273, 4, 1, 0}, {278, 4, 1, 64}, {279, 4, 1, 0xFFFFFFF0}}, samples), QString(), {}, {}},
        {"TIFF, 65,535 directory entries declared, none there", QByteArray("II\x2A\0\x08\0\0\0\xFF\xFF", 10), QString(),
         {}, {}},
        {"TIFF, 20,000 strips", rgbTiff(1, int(kStrips), 3, {{273, 4, kStrips, arraysAt}, {278, 4, 1, 1},
                                                              {279, 4, kStrips, arraysAt + 4 * kStrips}}, strips),
         loaded, bmpOf(Picture::make(1, int(kStrips), [](ColorRef *out) {
             std::fill(out, out + kStrips, ::rgb(0x10, 0x80, 0xF0));
         })), {}},
        {"JPEG, profile in 255 chunks", jpegWithIccChunks(jpeg, split(p3, 255), 255), loaded, jpegP3, jpeg},
        {"JPEG, 1000 one-byte profile chunks numbered round", jpegWithIccChunks(jpeg, oneByteChunks, 255), loaded, jpeg,
         {}},
        {"JPEG, 5000 one-byte profile chunks", jpegWithIccChunks(jpeg, manyMoreChunks, 255),
         told(FileProblem::TooManyMetadataSegments), {}, {}},
        {"PNG, profile after 100000 empty chunks",
         pngWithChunks(png, pngChunk("prVt", {}).repeated(100000) + iccpChunk(qCompress(p3).mid(4))), loaded, pngP3, png},
        {"PNG, profile deflated in one-byte blocks", pngWithChunks(png, iccpChunk(zlibInOneByteBlocks(p3))), loaded, pngP3,
         png},
        {"CMYK JPEG, 1024 x 1024, as written", cmyk, loaded, {}, {}},
        {"CMYK JPEG, 1024 x 1024, its last scan repeated to 1 MB", withLastScanRepeated(cmyk, 0, 1 << 20),
         told(FileProblem::Damaged), {}, {}},
        {"CMYK JPEG, 1024 x 1024, 61 scans in order", progressiveCmykJpeg(1024, 1024, 15), loaded, {}, {}},
        {"CMYK JPEG, 1024 x 1024, 253 scans in order", progressiveCmykJpeg(1024, 1024, 63), told(FileProblem::Damaged),
         {}, {}},
        {"CMYK JPEG, its last scan twice", withLastScanRepeated(smallCmyk, 2), told(FileProblem::Damaged), {}, {}},
        {"CMYK JPEG, its last segment running past the end", cmykCutSegment, loaded, smallCmyk, {}},
        {"WebP, profile after 100000 empty chunks",
         extendedWebp(rampImage(545, 7), riffChunk("XTRA", {}).repeated(100000), p3), loaded, webpP3, webp},
    };
    for (const auto &row : rows) {
        const QString path = QDir(dir_->path()).filePath(QString::fromLatin1(row.name));
        writeBytes(path, row.bytes);
        QTest::newRow(row.name) << path << row.outcome << row.same << row.unlike;
    }
}

// Files whose counts, sizes and chunks declare far more than their bytes
// hold: each is read in time in proportion to its bytes, and what it
// declares is held to the loader's memory limit before any decoder asks
// for it: the child may map no more than that limit beyond what it had
// at its start, so that a request for more is told as memory running out
// where the row expects another outcome.
void tst_HostileFiles::declaredBeyondBytes()
{
    QFETCH(QString, path);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, same);
    QFETCH(QByteArray, unlike);
    std::vector<ChildRun> runs{childRun(path, QString::fromUtf8(QTest::currentDataTag()))};
    runs.front().addressCapped = true;
    runChildren(runs);
    const std::optional<ChildResult> result = resultOf(runs.front());
    QVERIFY(result);
    qInfo("%s: %lld ms, %lld MB of address space mapped", QTest::currentDataTag(),
          static_cast<long long>(result->openMs), static_cast<long long>(result->addressMb));
    if (outcome == QLatin1String("loaded"))
        QVERIFY2(result->loaded, qPrintable(result->reason));
    else if (outcome == QLatin1String("failed"))
        QVERIFY(!result->loaded);
    else if (!outcome.isEmpty())
        QCOMPARE(result->reason, outcome);
    if (!same.isEmpty())
        QCOMPARE(result->hash, hashText(readBytes(same)));
    if (!unlike.isEmpty())
        QVERIFY(result->hash != hashText(readBytes(unlike)));
    QVERIFY2(result->openMs < kHostileReadLimitMs, qPrintable(QStringLiteral("%1 ms").arg(result->openMs)));
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) {
        QCoreApplication app(argc, argv);
        return openChild(QCoreApplication::arguments().at(2));
    }
    return execChildStartingTests<tst_HostileFiles>(argc, argv);
}

#include "tst_hostilefiles.moc"
