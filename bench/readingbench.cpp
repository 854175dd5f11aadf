/*
 * Times reading pictures: the loader's decode of the test JPEG as a registered benchmark, and a
 * synthetic HEIC that one child process writes and another opens in the window. Each child is this
 * executable started with a flag, and it reports back on its standard output. runHeicChildren sets
 * heicPath and heicMemory, which printHeicResults then reads, so it must run first. heicOpen and
 * libheifDecode are timed in alternate rounds, and openToShownRun times the window's Open of a
 * photo against a bare read of it.
 */
#include "readingbench.h"

#include "benchcommon.h"
#include "files/pictureloader.h"
#include "picture/commondialog.h"
#include "ui/main_window.h"

#include <libheif/heif.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Each iteration decodes the whole file anew, and DoNotOptimize on its pixels keeps the decode
// from being dropped as unused.
void BM_decode(benchmark::State &state)
{
    const QString &file = testJpeg();
    for (auto _ : state) {
        const Picture p = LoadPicture(file);
        benchmark::DoNotOptimize(p.bits());
    }
    setItems(state);
}

// The 12-megapixel HEIC, photo-like: smooth gradients, broad shading and a
// little grain (-4 to 3), coded lossy (quality 85) with libheif's HEVC encoder. Its
// path is set once the child that writes it has run.
constexpr int kHeicWidth = 4032;
constexpr int kHeicHeight = 3024;
// 4032 × 3024 = 12192768 pixels.
constexpr std::int64_t kHeicPixels = std::int64_t(kHeicWidth) * kHeicHeight;
// Empty until the writer child has succeeded, and an empty path makes printHeicResults skip the
// timings.
QString heicPath;

// The loader's Open of the HEIC, into a picture of ColorRefs.
void heicOpen()
{
    const Picture p = LoadPicture(heicPath);
    benchmark::DoNotOptimize(p.bits());
}

// libheif's own decode of the same file, to 8-bit interleaved RGB, with its
// default decoding threads.
void libheifDecode()
{
    const QByteArray path = QFile::encodeName(heicPath);
    heif_context *context = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    heif_image *image = nullptr;
    // Any failing step ends the run, so no timing is ever taken of a decode that did not happen.
    if (heif_context_read_from_file(context, path.constData(), nullptr).code != heif_error_Ok
        || heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok
        || heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
            != heif_error_Ok)
        qFatal("libheif cannot decode the HEIC");
    // Asking for the plane keeps the decoded image in use, and the stride is not needed.
    benchmark::DoNotOptimize(heif_image_get_plane_readonly(image, heif_channel_interleaved, nullptr));
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
}

// Milliseconds of the wall clock and of processor time (this process's,
// every thread) that f takes.
std::pair<double, double> timed(void (*f)())
{
    timespec cpu0{}, cpu1{};
    // Process CPU time sums every thread, so libheif's decoding threads count in processor time,
    // while the wall clock shows how far they overlap.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    QElapsedTimer wall;
    wall.start();
    f();
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    return {wallMs, double(cpu1.tv_sec - cpu0.tv_sec) * 1e3 + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6};
}

// The loader's Open of the HEIC against libheif's own decode, in alternate
// rounds so that a busy machine weighs on both alike; the medians of each,
// wall clock and processor time, and their ratios.
void printHeicTimings()
{
    constexpr int kRounds = 9;
    std::vector<double> openWall, openCpu, decodeWall, decodeCpu;
    for (int i = 0; i < kRounds; ++i) {
        const auto [dw, dc] = timed(libheifDecode);
        const auto [ow, oc] = timed(heicOpen);
        decodeWall.push_back(dw);
        decodeCpu.push_back(dc);
        openWall.push_back(ow);
        openCpu.push_back(oc);
    }
    // A ratio above 1 means the loader is slower. For example, medians of 230 ms and 200 ms give
    // 1.150, which is still ok, and anything larger prints OVER.
    const double wallRatio = median(openWall) / median(decodeWall);
    const double cpuRatio = median(openCpu) / median(decodeCpu);
    std::printf("\nthe %d x %d HEIC (%lld bytes), medians of %d alternate rounds:\n"
                "%-16s %10s %10s\n%-16s %10.1f %10.1f\n%-16s %10.1f %10.1f\n"
                "heic_open / libheif_decode: %.3f wall clock, %.3f processor time, target 1.15x %s\n",
                kHeicWidth, kHeicHeight, static_cast<long long>(QFileInfo(heicPath).size()), kRounds, "", "wall ms",
                "cpu ms", "libheif_decode", median(decodeWall), median(decodeCpu), "heic_open", median(openWall),
                median(openCpu), wallRatio, cpuRatio, wallRatio <= 1.15 ? "ok" : "OVER");
}

// The resident set of this process now and at its highest, in kB, from
// /proc/self/status.
std::pair<long, long> residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    long now = -1, peak = -1;
    // If the file cannot be opened or a line is absent, that value stays -1. A line reads like
    // "VmRSS:   12345 kB", so dropping the six-character tag, trimming and taking the first word
    // leaves the number in kB.
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                now = line.mid(6).trimmed().split(' ').value(0).toLong();
            else if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    return {now, peak};
}

// The window's memory opening the HEIC, as its child printed it: idle, then
// the peak, in kB.
QList<QByteArray> heicMemory;

} // namespace

void registerReadingBenchmarks()
{
    timedBenchmark(benchmark::RegisterBenchmark("decode", BM_decode));
}

int writeHeic(const char *path)
{
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok)
        return 1;
    heif_encoder_set_logging_level(encoder, 0);
    heif_encoder_set_lossy_quality(encoder, 85);
    heif_image *image = nullptr;
    heif_image_create(kHeicWidth, kHeicHeight, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, kHeicWidth, kHeicHeight, 8);
    int stride = 0;
    std::uint8_t *bits = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // A fixed seed makes every run write the same picture. Each pixel steps a linear congruential
    // generator, and its top three bits (0..7) less 4 give grain from -4 to 3.
    std::uint32_t grain = 12345;
    for (int y = 0; y < kHeicHeight; ++y)
        for (int x = 0; x < kHeicWidth; ++x) {
            grain = grain * 1103515245u + 12345u;
            const int noise = int(grain >> 29) - 4;
            // shade runs from 0 to 1, and at x = 0 it is 0.5 on every row, so green there is 120
            // plus grain. Red rises with x (x = 4031 gives 254) and blue with y, each clamped to a
            // byte after the grain.
            const double shade = 0.5 + 0.5 * std::sin(x / 97.0) * std::cos(y / 131.0);
            std::uint8_t *p = bits + std::ptrdiff_t(y) * stride + x * 3;
            p[0] = std::uint8_t(std::clamp(x * 255 / kHeicWidth + noise, 0, 255));
            p[1] = std::uint8_t(std::clamp(int(shade * 200) + 20 + noise, 0, 255));
            p[2] = std::uint8_t(std::clamp(y * 255 / kHeicHeight + noise, 0, 255));
        }
    heif_image_handle *handle = nullptr;
    // Both results are kept and checked only after every handle is released, so a failed encode or
    // write still releases them before returning 1.
    const heif_error encoded = heif_context_encode_image(context, image, encoder, nullptr, &handle);
    const heif_error written = heif_context_write_to_file(context, path);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return encoded.code == heif_error_Ok && written.code == heif_error_Ok ? 0 : 1;
}

int heicPeakMemoryRun(const QString &path, int width)
{
    heicPath = path;
    MainWindow window;
    window.endProgram = [] {};
    window.show();
    QCoreApplication::processEvents();
    // The dialog's presenter answers every request with heicPath, so openFile opens the HEIC
    // without a dialog being shown.
    window.CommonDialog1().setPresenter(
        [](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(heicPath); });
    // Idle is read before the peak is reset and the file opened, so the parent's difference covers
    // only the open.
    const long idle = residentKb().first;
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets VmHWM to the current resident set. The peak read after
    // openFile is then the highest during the open, not one left over from building the window.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 1;
    clear.close();
    window.openFile();
    QCoreApplication::processEvents();
    // The output is printed in the order the parent splits it: idle kB, peak kB, then the size
    // opened.
    std::printf("%ld\n%ld\n%d x %d opened\n", idle, residentKb().second, window.PictMain().pixelWidth(),
                window.PictMain().pixelHeight());
    // A width of 0 stands for the written HEIC's 4032. Any other width opened returns 1.
    return window.PictMain().pixelWidth() == (width > 0 ? width : kHeicWidth) ? 0 : 1;
}

void runHeicChildren()
{
    // Static, so the directory and the file in it last until the program ends, because
    // printHeicTimings reads the file after this returns.
    static QTemporaryDir heicDir;
    const QString path = heicDir.filePath(QStringLiteral("photo.heic"));
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-heic"), path});
    // The writer gets ten minutes. On a timeout or failure heicPath stays empty and the opener is
    // never started.
    if (writer.waitForFinished(600000) && writer.exitCode() == 0)
        heicPath = path;
    QProcess opener;
    if (!heicPath.isEmpty())
        opener.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--heic-peak-memory"), path});
    // Only a clean exit within five minutes keeps the output, split into lines. A failed opener
    // leaves heicMemory with fewer than two lines, and the report then says the run failed.
    if (!heicPath.isEmpty() && opener.waitForFinished(300000) && opener.exitCode() == 0)
        heicMemory = opener.readAllStandardOutput().trimmed().split('\n');
}

void printHeicResults()
{
    if (!heicPath.isEmpty())
        printHeicTimings();
    else
        std::printf("\nthe HEIC was not written\n");
    if (heicMemory.size() >= 2) {
        // This is one copy of the pixels in decimal MB. With four-byte ColorRefs that is 12192768
        // × 4 bytes, about 48.8 MB, so three copies is about 146 MB.
        const double copy = double(kHeicPixels) * sizeof(ColorRef) / 1e6;
        // The child's kB become decimal MB the same way, and above is the peak less the idle
        // window.
        const double idle = heicMemory[0].toDouble() * 1024.0 / 1e6;
        const double above = heicMemory[1].toDouble() * 1024.0 / 1e6 - idle;
        std::printf("the window opening the HEIC, peak memory: %.0f MB above the idle window (%.0f MB), "
                    "%.2f copies of its 32-bit pixels, target 3 (%.0f MB) %s\n",
                    above, idle, above / copy, 3 * copy, above <= 3 * copy ? "ok" : "OVER");
    } else {
        std::printf("the HEIC peak-memory run failed\n");
    }
}

int openToShownRun(const QString &photo)
{
    constexpr int kRuns = 5;
    MainWindow window;
    window.endProgram = [] {};
    window.show();
    QCoreApplication::processEvents();
    // Putting the start picture back before each Open makes every round start from the same
    // window.
    const Picture start = window.PictMain().image();
    std::vector<double> load, open;
    QElapsedTimer timer;
    for (int i = 0; i < kRuns; ++i) {
        // The bare read is timed first, and its picture p is kept for the width check after the
        // Open.
        timer.start();
        const Picture p = LoadPicture(photo);
        load.push_back(double(timer.nsecsElapsed()) / 1e6);
        window.PictMain().setPicture(start);
        QCoreApplication::processEvents();
        timer.start();
        window.openPath(photo);
        // processEvents falls inside the timed span, so the Open's time includes painting the
        // shrunk picture and handling the events that follow.
        QCoreApplication::processEvents();
        open.push_back(double(timer.nsecsElapsed()) / 1e6);
        // A width other than the photo's ends the run with 1 and prints nothing.
        if (window.PictMain().pixelWidth() != p.width())
            return 1;
    }
    std::vector<double> redraw;
    for (int i = 0; i < kRuns; ++i) {
        timer.start();
        window.PictMain().refresh();
        redraw.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const WindowFit fit = window.fit();
    std::printf("%s, %d x %d, shown %d x %d (scale %.3f) on a 1920 x 1080 screen, medians of %d\n"
                "reading alone:                  %8.1f ms\n"
                "Open up to the picture shown:   %8.1f ms\n"
                "one redraw of the shrunk view:  %8.1f ms\n",
                qPrintable(photo), window.PictMain().pixelWidth(), window.PictMain().pixelHeight(),
                fit.view.width() - 4, fit.view.height() - 4, fit.scale, kRuns, median(load), median(open),
                median(redraw));
    return 0;
}
