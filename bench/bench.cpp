// Speed of the effects on a 6000 x 4000 picture, through the program's own
// code paths, against memcpy of the same 96 MB in the same run.
//
//   build/bench/lumivex-bench
//
// prints Google Benchmark's table, then each pass as a ratio to memcpy with
// its target, and the peak memory of the process. Every effect of the table
// of effects is measured three times: its pass alone, under its key
// ("mono"), its whole command, under cmd_ and its key, and the command in
// the program's window showing the picture whole, shrunk for a 1920 x 1080
// screen, under fitted_cmd_ and its key; fitted_redraw is one redraw of
// that window's view after the whole picture changed, fitted_sin the
// vibration pass alone in that window. fitted_refresh is the shrink alone,
// the picture to 1500 x 1000 (what fits a 1920 x 1080 screen);
// qt_smooth_scaled is Qt's smooth scaling of the same picture to the same
// size, for comparison.
//
//   build/bench/lumivex-bench --open-to-shown PHOTO.jpg
//
// times, on the same screen, reading the photo alone and the program's Open
// of it up to the shrunk picture painted.
//
// A 12-megapixel HEIC (4032 x 3024, the size phones write) is encoded once
// a run by libheif. After the table, heic_open, the loader's Open of it, is
// timed against libheif_decode, libheif's own decode of the same file to
// 8-bit interleaved RGB; and the window's peak memory while it opens the
// HEIC is measured above the idle window, in a process of its own. With
// --benchmark_filter=none the run does only these and the peak memory of
// the window with a JPEG.
//
// pipeline_open, pipeline_mono, bmp_write and pipeline_save split the
// pipeline into its steps; point_pass_floor is the point pass with a kernel
// that does nothing, sin_no_events the vibration pass without its hook;
// kernel_mono, kernel_sepia and kernel_up are the row kernels alone in one
// thread, from buffer to buffer, and their _plain rows the plain C++ kernels
// that run where the processor has no AVX2.
//
// Colour profiles: decode_srgb and decode_p3 open the JPEG with an sRGB
// and a Display P3 profile (against decode, the same JPEG with none);
// p3_to_srgb is the conversion of the 24-megapixel picture from Display P3
// as the loader makes it, p3_to_srgb_1t the same in one thread, and
// p3_littlecms LittleCMS's own 8-bit conversion, for comparison;
// pq_to_srgb and hlg_to_srgb tone-map a 10-bit HDR picture of the same
// size, as decoded, into the sRGB picture, against p3_to_srgb (target 2x).

#include "picture/effecttable.h"
#include "picture/filecommands.h"
#include "picture/passes.h"
#include "effects/bright.h"
#include "effects/mono.h"
#include "effects/sepia.h"
#include "picture/picture.h"
#include "view/areascale.h"
#include "picture/commondialog.h"
#include "view/pictureboxwidget.h"
#include "colour/hdrtosrgb.h"
#include "colour/srgbconversion.h"
#include "files/hdrraster.h"
#include "files/pictureloader.h"
#include "files/picturesaver.h"
#include "pixels/qrgb.h"
#include "pixels/surfaces.h"
#include "ui/commands.h"
#include "ui/main_window.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <QAction>
#include <QApplication>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolBar>

#include <libheif/heif.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kWidth = 6000;
constexpr std::int32_t kHeight = 4000;
constexpr std::int64_t kPixels = std::int64_t(kWidth) * kHeight;

// A photo-like test picture: smooth gradients with some texture, so that no
// effect meets only one colour.
Picture testPicture()
{
    return Picture::make(kWidth, kHeight, [](ColorRef *out) {
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const int r = (x * 255) / kWidth;
                const int g = (y * 255) / kHeight;
                const int b = ((x ^ y) * 7) & 0xFF;
                *out++ = r | g << 8 | b << 16;
            }
    });
}

// The working picture as the main window holds it: the view state and its widget.
struct View {
    PictureBox box;
    PictureBoxWidget widget{box};
    UndoCopy undo;
    View() { box.setPicture(testPicture()); }
};

View &view()
{
    static View v;
    return v;
}

void setItems(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kPixels * std::int64_t(sizeof(ColorRef)));
}

void BM_memcpy(benchmark::State &state)
{
    const std::size_t bytes = std::size_t(kPixels) * sizeof(ColorRef);
    std::vector<char> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    setItems(state);
}

// An effect's pass alone, as its command runs it.
void effectPass(benchmark::State &state, const EffectInfo *effect)
{
    View &v = view();
    v.box.setScaleMode(ScaleMode::Pixels);
    for (auto _ : state)
        effect->pass(v.box);
    v.box.setScaleMode(ScaleMode::Twips);
    setItems(state);
}

// A toolbar button's whole command: undo copy, pointer, pass, redraw.
void effectCommand(benchmark::State &state, const EffectButton *button)
{
    View &v = view();
    for (auto _ : state)
        button->command(v.box, v.undo);
    setItems(state);
}

// What each pass may take against memcpy.
double passTarget(EffectId id)
{
    switch (id) {
    case EffectId::Invert:
        return 2;
    case EffectId::Shake:
        return 12;
    default:
        return 8;
    }
}
constexpr double kCommandTarget = 25;

// The test picture as a QImage.
QImage testImage()
{
    const Picture p = testPicture();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (std::int32_t y = 0; y < kHeight; ++y)
        ToQRgbRow(p.row(y), reinterpret_cast<QRgb *>(image.scanLine(y)), kWidth);
    return image;
}

// The fitted view of a 1920 x 1080 screen: the picture shrunk to 1500 x 1000.
constexpr int kFittedWidth = 1500;
constexpr int kFittedHeight = 1000;
constexpr double kFittedTarget = 2;

// The fitted view's refresh: the view's persistent image, area-averaged into
// the image the view paints.
void BM_fittedRefresh(benchmark::State &state)
{
    View &v = view();
    const RasterView source = SurfacePixels(v.box.hDC());
    const AreaScaler scaler(QSize(source.width, source.height), QSize(kFittedWidth, kFittedHeight));
    QImage shown(kFittedWidth, kFittedHeight, QImage::Format_RGB32);
    auto *out = reinterpret_cast<QRgb *>(shown.bits());
    const std::ptrdiff_t stride = shown.bytesPerLine() / std::ptrdiff_t(sizeof(QRgb));
    for (auto _ : state) {
        scaler.scaleRows(source, out, stride, 0, kFittedHeight);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    setItems(state);
}

// Qt's smooth scaling of the same picture to the same size.
void BM_qtSmoothScaled(benchmark::State &state)
{
    const QImage picture = testImage();
    for (auto _ : state) {
        const QImage shown =
            picture.scaled(kFittedWidth, kFittedHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(shown.constBits());
    }
    setItems(state);
}

// A 6000 x 4000 JPEG of the test picture with the profile of the colour
// space given, written once per run.
QString writtenJpeg(const QString &name, const QColorSpace &colours)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(name);
    QImage image = testImage();
    image.setColorSpace(colours);
    QImageWriter writer(file, "jpeg");
    writer.setQuality(90);
    if (!writer.write(image))
        qFatal("cannot write the test JPEG: %s", qPrintable(writer.errorString()));
    return file;
}

void decodeJpeg(benchmark::State &state, const QString &file)
{
    for (auto _ : state) {
        const Picture p = LoadPicture(file);
        benchmark::DoNotOptimize(p.bits());
    }
    setItems(state);
}

void BM_decodeSrgb(benchmark::State &state)
{
    static const QString file = writtenJpeg(QStringLiteral("srgb.jpg"), QColorSpace(QColorSpace::SRgb));
    decodeJpeg(state, file);
}

void BM_decodeP3(benchmark::State &state)
{
    static const QString file = writtenJpeg(QStringLiteral("p3.jpg"), QColorSpace(QColorSpace::DisplayP3));
    decodeJpeg(state, file);
}

// The test picture taken as Display P3, converted to sRGB into another
// buffer, as memcpy copies it.
void p3ToSrgb(benchmark::State &state, bool twoThreads)
{
    const Picture from = testPicture();
    std::vector<ColorRef> to(static_cast<std::size_t>(kPixels));
    const SrgbConversion conversion(ColourDescription{QColorSpace(QColorSpace::DisplayP3).iccProfile(), std::nullopt});
    for (auto _ : state) {
        if (twoThreads)
            conversion.convertAll(from.bits(), to.data(), to.size());
        else
            conversion.convert(from.bits(), to.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    setItems(state);
}

void BM_p3ToSrgb(benchmark::State &state)
{
    p3ToSrgb(state, true);
}

void BM_p3ToSrgbOneThread(benchmark::State &state)
{
    p3ToSrgb(state, false);
}

// An HDR picture of the same size as its decoder leaves it, 10-bit values
// in 16-bit interleaved RGB, tone-mapped into the 8-bit sRGB picture as the
// loader makes it (banded, every core): PQ of BT.2020 with MaxCLL 4000 and
// HLG of Display P3, against p3_to_srgb.
void hdrToSrgb(benchmark::State &state, int primaries, int transfer)
{
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(kPixels) * 3);
    std::uint32_t grain = 12345;
    for (std::uint16_t &v : samples) {
        grain = grain * 1103515245u + 12345u;
        v = std::uint16_t(grain >> 22); // 0..1023
    }
    const HdrToSrgb tone(NclxColour{primaries, transfer}, ContentLight{4000, 0}, 10);
    const HdrRaster raster{reinterpret_cast<const std::uint8_t *>(samples.data()), std::size_t(kWidth) * 6, kWidth,
                           kHeight, 10, false, false};
    for (auto _ : state) {
        const Picture picture = ToneMappedPicture(raster, tone);
        benchmark::DoNotOptimize(picture.bits());
    }
    setItems(state);
}

void BM_pqToSrgb(benchmark::State &state)
{
    hdrToSrgb(state, 9, 16);
}

void BM_hlgToSrgb(benchmark::State &state)
{
    hdrToSrgb(state, 12, 18);
}

// LittleCMS's 8-bit conversion of the same, one thread.
void BM_p3LittleCms(benchmark::State &state)
{
    const Picture from = testPicture();
    std::vector<ColorRef> to(static_cast<std::size_t>(kPixels));
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    cmsHPROFILE p3 = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(p3, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    for (auto _ : state) {
        cmsDoTransform(transform, from.bits(), to.data(), cmsUInt32Number(to.size()));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(p3);
    setItems(state);
}

// A 6000 x 4000 JPEG of the test picture, written once per run.
const QString &testJpeg()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("photo.jpg"));
        const QImage image = testImage();
        QImageWriter writer(file, "jpeg");
        writer.setQuality(90);
        if (!writer.write(image))
            qFatal("cannot write the test JPEG: %s", qPrintable(writer.errorString()));
        return file;
    }();
    return path;
}

void BM_decode(benchmark::State &state)
{
    const QString &file = testJpeg();
    for (auto _ : state) {
        const Picture p = LoadPicture(file);
        benchmark::DoNotOptimize(p.bits());
    }
    setItems(state);
}

// Open the JPEG, turn it monochrome, save it as BMP: the program's own
// Open, MonoCommand and Save As, with dialogs that answer at once.
void BM_pipeline(benchmark::State &state)
{
    const QString &input = testJpeg();
    QTemporaryDir out;
    const QString output = out.filePath(QStringLiteral("result.bmp"));
    View &v = view();
    CommonDialog dialog;
    QString openedPath;
    QString answer;
    dialog.setPresenter([&](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(answer); });
    const PictureFiles files{v.box, v.undo, dialog, openedPath};
    for (auto _ : state) {
        answer = input;
        OpenCommand(files);
        MonoCommand(v.box, v.undo);
        answer = output;
        if (SaveAsCommand(files))
            state.SkipWithError("save failed");
    }
    setItems(state);
}

// The pipeline's steps one by one, to say where its time goes: the Open
// (decode, the picture assigned, the undo copy), the monochrome command, the
// BMP written to a file without a sync, and Save As whole (the same write,
// then the sync and rename of its commit); what Save As takes beyond the
// write is the flush to the disk.
struct PipelineSteps {
    View &v = view();
    CommonDialog dialog;
    QString openedPath;
    QString answer;
    QTemporaryDir out;
    PictureFiles files{v.box, v.undo, dialog, openedPath};
    PipelineSteps()
    {
        dialog.setPresenter([this](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(answer); });
        answer = testJpeg();
        OpenCommand(files);
    }
};

void BM_pipelineOpen(benchmark::State &state)
{
    PipelineSteps steps;
    for (auto _ : state)
        OpenCommand(steps.files);
    setItems(state);
}

void BM_pipelineMono(benchmark::State &state)
{
    PipelineSteps steps;
    for (auto _ : state)
        MonoCommand(steps.v.box, steps.v.undo);
    setItems(state);
}

void BM_bmpWrite(benchmark::State &state)
{
    PipelineSteps steps;
    const Picture picture = steps.v.box.image();
    QFile file(steps.out.filePath(QStringLiteral("unsynced.bmp")));
    for (auto _ : state) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            state.SkipWithError("cannot open the BMP file");
        WriteBmp(picture, file);
        file.close();
    }
    setItems(state);
}

void BM_pipelineSave(benchmark::State &state)
{
    PipelineSteps steps;
    steps.answer = steps.out.filePath(QStringLiteral("result.bmp"));
    for (auto _ : state)
        if (SaveAsCommand(steps.files))
            state.SkipWithError("save failed");
    setItems(state);
}

// The point pass with a row kernel that does nothing: its two block copies
// and its scratch raster, the floor under every point effect's pass.
struct NoChange {
    ColorRef operator()(ColorRef c) const { return c; }
    void row(const ColorRef *, ColorRef *, std::size_t) const {}
};

void BM_pointPassFloor(benchmark::State &state)
{
    View &v = view();
    v.box.setScaleMode(ScaleMode::Pixels);
    for (auto _ : state)
        PointPass(v.box, NoChange{});
    v.box.setScaleMode(ScaleMode::Twips);
    setItems(state);
}

// A point effect's row kernel alone, one thread, from one 96 MB buffer into
// another, as memcpy copies them: the kernel's own cost without the pass.
void kernelAlone(benchmark::State &state, void (*kernel)(const ColorRef *, ColorRef *, std::size_t))
{
    const Picture from = testPicture();
    std::vector<ColorRef> to(static_cast<std::size_t>(kPixels));
    for (auto _ : state) {
        kernel(from.bits(), to.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    setItems(state);
}

// The vibration pass without the pending-events hook: the blend and its
// copies alone, against the pass as the program runs it (sin).
void BM_shakeWithoutEvents(benchmark::State &state)
{
    View &v = view();
    v.box.setScaleMode(ScaleMode::Pixels);
    SetPendingEventsHook(nullptr);
    for (auto _ : state)
        ShakePass(v.box);
    SetPendingEventsHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    v.box.setScaleMode(ScaleMode::Twips);
    setItems(state);
}

// The program's own window, shown (offscreen), with a 6000 x 4000 JPEG
// opened and each effect clicked on its toolbar: prints the peak memory
// after the point and invert effects, then after the vibration effect,
// whose pass holds two scratch rasters.
int peakMemoryRun()
{
    MainWindow window;
    window.endProgram = [] {};
    window.show();
    QCoreApplication::processEvents();
    const QString input = testJpeg();
    window.CommonDialog1().setPresenter(
        [&](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(input); });
    window.openFile();
    QCoreApplication::processEvents();
    auto click = [&](const EffectButton &button) {
        for (QAction *a : window.Toolbar1()->actions())
            if (a->text() == QString::fromUtf16(button.caption))
                a->trigger();
        QCoreApplication::processEvents();
    };
    auto peak = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    for (const EffectButton &button : EffectButtons())
        if (button.id != EffectId::Shake)
            click(button);
    std::printf("%ld\n", peak());
    for (const EffectButton &button : EffectButtons())
        if (button.id == EffectId::Shake)
            click(button);
    std::printf("%ld\n", peak());
    return window.PictMain().pixelWidth() == kWidth ? 0 : 1;
}

// The 12-megapixel HEIC, photo-like: smooth gradients, broad shading and a
// little grain (-4 to 3), coded lossy (quality 85) with libheif's HEVC encoder. Its
// path is set once the child that writes it has run.
constexpr int kHeicWidth = 4032;
constexpr int kHeicHeight = 3024;
constexpr std::int64_t kHeicPixels = std::int64_t(kHeicWidth) * kHeicHeight;
QString heicPath;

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
    std::uint32_t grain = 12345;
    for (int y = 0; y < kHeicHeight; ++y)
        for (int x = 0; x < kHeicWidth; ++x) {
            grain = grain * 1103515245u + 12345u;
            const int noise = int(grain >> 29) - 4;
            const double shade = 0.5 + 0.5 * std::sin(x / 97.0) * std::cos(y / 131.0);
            std::uint8_t *p = bits + std::ptrdiff_t(y) * stride + x * 3;
            p[0] = std::uint8_t(std::clamp(x * 255 / kHeicWidth + noise, 0, 255));
            p[1] = std::uint8_t(std::clamp(int(shade * 200) + 20 + noise, 0, 255));
            p[2] = std::uint8_t(std::clamp(y * 255 / kHeicHeight + noise, 0, 255));
        }
    heif_image_handle *handle = nullptr;
    const heif_error encoded = heif_context_encode_image(context, image, encoder, nullptr, &handle);
    const heif_error written = heif_context_write_to_file(context, path);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return encoded.code == heif_error_Ok && written.code == heif_error_Ok ? 0 : 1;
}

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
    if (heif_context_read_from_file(context, path.constData(), nullptr).code != heif_error_Ok
        || heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok
        || heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
            != heif_error_Ok)
        qFatal("libheif cannot decode the HEIC");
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
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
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
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                now = line.mid(6).trimmed().split(' ').value(0).toLong();
            else if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    return {now, peak};
}

// The program's own window, shown (offscreen) with its start picture: prints
// its resident memory idle, then the peak while File > Open opens the HEIC
// (the peak count started afresh just before), in kB.
int heicPeakMemoryRun()
{
    MainWindow window;
    window.endProgram = [] {};
    window.show();
    QCoreApplication::processEvents();
    window.CommonDialog1().setPresenter(
        [](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(heicPath); });
    const long idle = residentKb().first;
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 1;
    clear.close();
    window.openFile();
    QCoreApplication::processEvents();
    std::printf("%ld\n%ld\n", idle, residentKb().second);
    return window.PictMain().pixelWidth() == kHeicWidth ? 0 : 1;
}

// The program's window on the 1920 x 1080 screen that the benchmark runs on
// (useFullHdScreen), showing the test picture whole, shrunk; one command
// has run in it, so that its undo copy and scratch memory are in use, as
// they are for the commands at 1:1 after their first round.
MainWindow &fittedWindow()
{
    static MainWindow *const window = [] {
        auto *w = new MainWindow;
        w->endProgram = [] {};
        w->PictMain().setPicture(testPicture());
        w->show();
        QCoreApplication::processEvents();
        MonoCommand(w->PictMain(), w->PictSub());
        return w;
    }();
    return *window;
}

// One redraw of the shrunk view after the whole picture changed: what a
// command adds to its pass when the picture is shown whole.
void fittedRedraw(benchmark::State &state)
{
    MainWindow &w = fittedWindow();
    for (auto _ : state)
        w.PictMain().refresh();
    setItems(state);
}

// An effect's pass alone in the window showing the picture shrunk: for the
// vibration pass, which lets the window's events run after every row.
void fittedPass(benchmark::State &state, const EffectInfo *effect)
{
    MainWindow &w = fittedWindow();
    w.PictMain().setScaleMode(ScaleMode::Pixels);
    for (auto _ : state)
        effect->pass(w.PictMain());
    w.PictMain().setScaleMode(ScaleMode::Twips);
    setItems(state);
}

// A toolbar button's whole command in the window showing the picture shrunk.
void fittedCommand(benchmark::State &state, const EffectButton *button)
{
    MainWindow &w = fittedWindow();
    for (auto _ : state)
        button->command(w.PictMain(), w.PictSub());
    setItems(state);
}

// At least two seconds each: a command here takes a quarter of one.
void registerFittedBenchmarks()
{
    auto timed = [](benchmark::internal::Benchmark *b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
    };
    timed(benchmark::RegisterBenchmark("fitted_redraw", fittedRedraw));
    for (const EffectInfo &effect : kEffects)
        if (effect.id == EffectId::Shake)
            timed(benchmark::RegisterBenchmark(("fitted_" + std::string(effect.key)).c_str(), fittedPass, &effect));
    for (const EffectButton &button : EffectButtons())
        timed(benchmark::RegisterBenchmark(("fitted_cmd_" + std::string(button.key)).c_str(), fittedCommand,
                                           &button));
}

// Each command with the picture shown whole against the same command at 1:1
// plus one redraw; the vibration pass against the same pass at 1:1.
void printFittedRatios(const std::map<std::string, double> &nanos, double memcpyNanos)
{
    const auto redraw = nanos.find("fitted_redraw");
    if (redraw == nanos.end())
        return;
    const QSize image = fittedWindow().fit().image;
    std::printf("\nthe picture shown whole, shrunk to %d x %d for a 1920 x 1080 screen:\n", image.width(),
                image.height());
    std::printf("%-16s %10.1f ms %6.2f x memcpy\n", "fitted_redraw", redraw->second / 1e6,
                redraw->second / memcpyNanos);
    std::printf("%-16s %10s %10s %10s\n", "command", "fitted ms", "1:1 ms", "limit ms");
    for (const EffectButton &button : EffectButtons()) {
        const auto fitted = nanos.find("fitted_cmd_" + std::string(button.key));
        const auto actual = nanos.find("cmd_" + std::string(button.key));
        if (fitted == nanos.end() || actual == nanos.end())
            continue;
        const double limit = actual->second + redraw->second;
        std::printf("%-16s %10.1f %10.1f %10.1f %-4s %5.2f x memcpy\n",
                    ("fitted_cmd_" + std::string(button.key)).c_str(), fitted->second / 1e6, actual->second / 1e6,
                    limit / 1e6, fitted->second <= limit ? "ok" : "OVER", fitted->second / memcpyNanos);
    }
    for (const EffectInfo &effect : kEffects) {
        const auto fitted = nanos.find("fitted_" + std::string(effect.key));
        const auto actual = nanos.find(effect.key);
        if (fitted == nanos.end() || actual == nanos.end())
            continue;
        const double ratio = fitted->second / actual->second;
        std::printf("%-16s %10.1f %10.1f %10.2f x the 1:1 pass, target 1.3x %s\n",
                    ("fitted_" + std::string(effect.key)).c_str(), fitted->second / 1e6, actual->second / 1e6, ratio,
                    ratio <= 1.3 ? "ok" : "OVER");
    }
}

// Reads photo alone, then opens it in the program's window holding the
// start picture, up to its shrunk picture painted and the events that
// follow handled, then redraws the shrunk view alone; prints the median of
// five of each, in ms.
int openToShownRun(const QString &photo)
{
    constexpr int kRuns = 5;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    MainWindow window;
    window.endProgram = [] {};
    window.show();
    QCoreApplication::processEvents();
    const Picture start = window.PictMain().image();
    std::vector<double> load, open;
    QElapsedTimer timer;
    for (int i = 0; i < kRuns; ++i) {
        timer.start();
        const Picture p = LoadPicture(photo);
        load.push_back(double(timer.nsecsElapsed()) / 1e6);
        window.PictMain().setPicture(start);
        QCoreApplication::processEvents();
        timer.start();
        window.openPath(photo);
        QCoreApplication::processEvents();
        open.push_back(double(timer.nsecsElapsed()) / 1e6);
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

// Points the offscreen platform at a 1920 x 1080 screen, unless the caller
// chose one; the configuration file lives as long as the process.
void useFullHdScreen()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the screen configuration");
    file.write(R"({"screens": [{"name": "fullhd", "x": 0, "y": 0, "width": 1920, "height": 1080,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit());
}

// Collects each benchmark's real time per iteration, in nanoseconds.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nanos;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                nanos[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
        ConsoleReporter::ReportRuns(runs);
    }
};

// The HDR tone maps against the Display P3 conversion of the same size.
void printHdrRatios(const std::map<std::string, double> &nanos)
{
    const auto p3 = nanos.find("p3_to_srgb");
    for (const char *name : {"pq_to_srgb", "hlg_to_srgb"}) {
        const auto found = nanos.find(name);
        if (p3 == nanos.end() || found == nanos.end())
            continue;
        const double ratio = found->second / p3->second;
        std::printf("%-16s %10.1f %12s %8.2f x p3_to_srgb, target 2x %s\n", name, found->second / 1e6, "", ratio,
                    ratio <= 2 ? "ok" : "OVER");
    }
}

// memcpy, each effect's pass under its key, the fitted view's refresh and
// Qt's smooth scaling, decoding, the pipeline, then each effect's command
// under cmd_ and its key.
void registerBenchmarks()
{
    auto timed = [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
    timed(benchmark::RegisterBenchmark("memcpy", BM_memcpy));
    for (const EffectInfo &effect : kEffects)
        timed(benchmark::RegisterBenchmark(effect.key, effectPass, &effect));
    timed(benchmark::RegisterBenchmark("fitted_refresh", BM_fittedRefresh));
    timed(benchmark::RegisterBenchmark("qt_smooth_scaled", BM_qtSmoothScaled));
    timed(benchmark::RegisterBenchmark("decode", BM_decode));
    timed(benchmark::RegisterBenchmark("decode_srgb", BM_decodeSrgb));
    timed(benchmark::RegisterBenchmark("decode_p3", BM_decodeP3));
    timed(benchmark::RegisterBenchmark("p3_to_srgb", BM_p3ToSrgb));
    timed(benchmark::RegisterBenchmark("p3_to_srgb_1t", BM_p3ToSrgbOneThread));
    timed(benchmark::RegisterBenchmark("p3_littlecms", BM_p3LittleCms));
    timed(benchmark::RegisterBenchmark("pq_to_srgb", BM_pqToSrgb));
    timed(benchmark::RegisterBenchmark("hlg_to_srgb", BM_hlgToSrgb));
    timed(benchmark::RegisterBenchmark("pipeline", BM_pipeline));
    timed(benchmark::RegisterBenchmark("pipeline_open", BM_pipelineOpen));
    timed(benchmark::RegisterBenchmark("pipeline_mono", BM_pipelineMono));
    timed(benchmark::RegisterBenchmark("bmp_write", BM_bmpWrite));
    timed(benchmark::RegisterBenchmark("pipeline_save", BM_pipelineSave));
    timed(benchmark::RegisterBenchmark("point_pass_floor", BM_pointPassFloor));
    timed(benchmark::RegisterBenchmark("kernel_mono", kernelAlone, MonoRow));
    timed(benchmark::RegisterBenchmark("kernel_mono_plain", kernelAlone, PlainMonoRow));
    timed(benchmark::RegisterBenchmark("kernel_sepia", kernelAlone, SepiaRow));
    timed(benchmark::RegisterBenchmark("kernel_sepia_plain", kernelAlone, PlainSepiaRow));
    timed(benchmark::RegisterBenchmark("kernel_up", kernelAlone, [](const ColorRef *in, ColorRef *out, std::size_t n) {
        BrightRow(in, out, n, kBrighten);
    }));
    timed(benchmark::RegisterBenchmark("kernel_up_plain", kernelAlone,
                                       [](const ColorRef *in, ColorRef *out, std::size_t n) {
                                           PlainBrightRow(in, out, n, kBrighten);
                                       }));
    timed(benchmark::RegisterBenchmark("sin_no_events", BM_shakeWithoutEvents));

    for (const EffectButton &button : EffectButtons())
        timed(benchmark::RegisterBenchmark(("cmd_" + std::string(button.key)).c_str(), effectCommand, &button));
}

} // namespace

int main(int argc, char **argv)
{
    useFullHdScreen();
    QApplication app(argc, argv);
    SetPendingEventsHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    if (argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemoryRun();
    if (argc > 2 && std::strcmp(argv[1], "--open-to-shown") == 0)
        return openToShownRun(QString::fromLocal8Bit(argv[2]));
    if (argc > 2 && std::strcmp(argv[1], "--write-heic") == 0)
        return writeHeic(argv[2]);
    if (argc > 2 && std::strcmp(argv[1], "--heic-peak-memory") == 0) {
        heicPath = QString::fromLocal8Bit(argv[2]);
        return heicPeakMemoryRun();
    }

    // Peak memory of the program's own window in a process of its own,
    // started before this one grows: a child's peak starts at the size its
    // parent had when it started it.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak-memory")});
    const QList<QByteArray> peaks = child.waitForFinished(300000) && child.exitCode() == 0
        ? child.readAllStandardOutput().trimmed().split('\n')
        : QList<QByteArray>();
    // The HEIC, written by a child, then the window's memory while it opens
    // it, in another.
    QTemporaryDir heicDir;
    QList<QByteArray> heicMemory;
    {
        const QString path = heicDir.filePath(QStringLiteral("photo.heic"));
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-heic"), path});
        if (writer.waitForFinished(600000) && writer.exitCode() == 0)
            heicPath = path;
        QProcess opener;
        if (!heicPath.isEmpty())
            opener.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--heic-peak-memory"), path});
        if (!heicPath.isEmpty() && opener.waitForFinished(300000) && opener.exitCode() == 0)
            heicMemory = opener.readAllStandardOutput().trimmed().split('\n');
    }

    registerBenchmarks();
    registerFittedBenchmarks();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto memcpyTime = reporter.nanos.find("memcpy");
    if (memcpyTime != reporter.nanos.end()) {
        std::printf("\n%-16s %10s %12s %8s %8s\n", "pass", "ms", "Mpixel/s", "x memcpy", "target");
        std::printf("%-16s %10.1f %12.0f %8s %8s\n", "memcpy", memcpyTime->second / 1e6,
                    double(kPixels) / memcpyTime->second * 1e3, "1.0", "");
        auto ratioRow = [&](const std::string &name, double target, const char *effect) {
            const auto found = reporter.nanos.find(name);
            if (found == reporter.nanos.end())
                return;
            const double ratio = found->second / memcpyTime->second;
            std::printf("%-16s %10.1f %12.0f %8.1f %7.0fx %-4s %s\n", name.c_str(), found->second / 1e6,
                        double(kPixels) / found->second * 1e3, ratio, target, ratio <= target ? "ok" : "OVER",
                        effect);
        };
        for (const EffectInfo &effect : kEffects)
            ratioRow(effect.key, passTarget(effect.id), effect.name);
        for (const EffectInfo &effect : kEffects)
            ratioRow("cmd_" + std::string(effect.key), kCommandTarget, effect.name);
        ratioRow("point_pass_floor", 1.5, "the point pass's two copies, no kernel");
        ratioRow("sin_no_events", 2, "the vibration pass without the hook");
        ratioRow("fitted_refresh", kFittedTarget, "fitted view, 1500 x 1000");
        ratioRow("p3_to_srgb", 2, "Display P3 to sRGB, as opened");
        ratioRow("p3_to_srgb_1t", 2, "the same, one thread");
        ratioRow("p3_littlecms", 2, "LittleCMS's 8-bit conversion, for comparison");
        const auto smooth = reporter.nanos.find("qt_smooth_scaled");
        if (smooth != reporter.nanos.end())
            std::printf("%-16s %10.1f %12.0f %8.1f %8s      %s\n", "qt_smooth_scaled", smooth->second / 1e6,
                        double(kPixels) / smooth->second * 1e3, smooth->second / memcpyTime->second, "",
                        "QImage::scaled, smooth, for comparison");
        printFittedRatios(reporter.nanos, memcpyTime->second);
    }
    printHdrRatios(reporter.nanos);
    const auto decode = reporter.nanos.find("decode");
    const auto pipeline = reporter.nanos.find("pipeline");
    for (const char *tagged : {"decode_srgb", "decode_p3"}) {
        const auto found = reporter.nanos.find(tagged);
        if (decode == reporter.nanos.end() || found == reporter.nanos.end())
            continue;
        const double ratio = found->second / decode->second;
        std::printf("%-16s %10.1f %12s %8.3f x decode%s\n", tagged, found->second / 1e6, "", ratio,
                    std::strcmp(tagged, "decode_srgb") == 0 ? (ratio <= 1.03 ? ", target 1.03x ok" : ", target 1.03x OVER")
                                                            : "");
    }
    if (decode != reporter.nanos.end() && pipeline != reporter.nanos.end()) {
        const double ratio = pipeline->second / decode->second;
        std::printf("%-16s %10.1f %12s %8s\n", "decode", decode->second / 1e6, "", "");
        std::printf("%-16s %10.1f %12s %8.2f x decode, target 2x %s\n", "pipeline", pipeline->second / 1e6, "",
                    ratio, ratio <= 2 ? "ok" : "OVER");
        for (const char *step : {"pipeline_open", "pipeline_mono", "bmp_write", "pipeline_save"}) {
            const auto found = reporter.nanos.find(step);
            if (found != reporter.nanos.end())
                std::printf("%-16s %10.1f %12s %8.2f x decode\n", step, found->second / 1e6, "",
                            found->second / decode->second);
        }
    }

    if (peaks.size() == 2) {
        const double limit = 4 * double(kPixels) * sizeof(ColorRef) / 1e6 + 100;
        const double points = peaks[0].toDouble() * 1024.0 / 1e6;
        const double shake = peaks[1].toDouble() * 1024.0 / 1e6;
        std::printf("\nthe window with a 6000 x 4000 picture, peak memory:\n"
                    "  after open and the point and invert effects: %.0f MB (limit %.0f MB) %s\n"
                    "  after the vibration effect too:              %.0f MB\n",
                    points, limit, points <= limit ? "ok" : "OVER", shake);
    } else {
        std::printf("\npeak-memory run failed\n");
    }
    if (!heicPath.isEmpty())
        printHeicTimings();
    else
        std::printf("\nthe HEIC was not written\n");
    if (heicMemory.size() == 2) {
        const double copy = double(kHeicPixels) * sizeof(ColorRef) / 1e6;
        const double idle = heicMemory[0].toDouble() * 1024.0 / 1e6;
        const double above = heicMemory[1].toDouble() * 1024.0 / 1e6 - idle;
        std::printf("the window opening the HEIC, peak memory: %.0f MB above the idle window (%.0f MB), "
                    "%.2f copies of its 32-bit pixels, target 3 (%.0f MB) %s\n",
                    above, idle, above / copy, 3 * copy, above <= 3 * copy ? "ok" : "OVER");
    } else {
        std::printf("the HEIC peak-memory run failed\n");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("benchmark process peak memory: %.0f MB (the picture: %.0f MB)\n", double(usage.ru_maxrss) * 1024.0 / 1e6,
                double(kPixels) * sizeof(ColorRef) / 1e6);
    return 0;
}
