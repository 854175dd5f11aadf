// Speed of the effects on a 6000 x 4000 picture, through the program's own
// code paths, against memcpy of the same 96 MB in the same run.
//
//   build/bench/lumivex-bench
//
// prints Google Benchmark's table, then each pass as a ratio to memcpy with
// its target, and the peak memory of the process. Every effect of the table
// of effects is measured twice: its pass alone, under its key ("mono"), and
// its whole command, under cmd_ and its key. fitted_refresh is the fitted
// view's refresh, the picture shrunk to 1500 x 1000 (what fits a 1920 x 1080
// screen); qt_smooth_scaled is Qt's smooth scaling of the same picture to the
// same size, for comparison.

#include "effects/shake.h"
#include "picture/effecttable.h"
#include "picture/filecommands.h"
#include "picture/picture.h"
#include "platform/areascale.h"
#include "platform/commondialog.h"
#include "platform/pictureboxwidget.h"
#include "platform/pictureloader.h"
#include "platform/qrgb.h"
#include "platform/surfaces.h"
#include "ui/commands.h"
#include "ui/main_window.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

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
    PictureHolder undo;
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
    timed(benchmark::RegisterBenchmark("pipeline", BM_pipeline));
    for (const EffectButton &button : EffectButtons())
        timed(benchmark::RegisterBenchmark(("cmd_" + std::string(button.key)).c_str(), effectCommand, &button));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetPendingEventsHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    if (argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemoryRun();

    registerBenchmarks();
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
        ratioRow("fitted_refresh", kFittedTarget, "fitted view, 1500 x 1000");
        const auto smooth = reporter.nanos.find("qt_smooth_scaled");
        if (smooth != reporter.nanos.end())
            std::printf("%-16s %10.1f %12.0f %8.1f %8s      %s\n", "qt_smooth_scaled", smooth->second / 1e6,
                        double(kPixels) / smooth->second * 1e3, smooth->second / memcpyTime->second, "",
                        "QImage::scaled, smooth, for comparison");
    }
    const auto decode = reporter.nanos.find("decode");
    const auto pipeline = reporter.nanos.find("pipeline");
    if (decode != reporter.nanos.end() && pipeline != reporter.nanos.end()) {
        const double ratio = pipeline->second / decode->second;
        std::printf("%-16s %10.1f %12s %8s\n", "decode", decode->second / 1e6, "", "");
        std::printf("%-16s %10.1f %12s %8.2f x decode, target 2x %s\n", "pipeline", pipeline->second / 1e6, "",
                    ratio, ratio <= 2 ? "ok" : "OVER");
    }

    // Peak memory of the program's own window in a process of its own.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak-memory")});
    const QList<QByteArray> peaks = child.waitForFinished(300000) && child.exitCode() == 0
        ? child.readAllStandardOutput().trimmed().split('\n')
        : QList<QByteArray>();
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
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("benchmark process peak memory: %.0f MB (the picture: %.0f MB)\n", double(usage.ru_maxrss) * 1024.0 / 1e6,
                double(kPixels) * sizeof(ColorRef) / 1e6);
    return 0;
}
