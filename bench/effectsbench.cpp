#include "effectsbench.h"

#include "benchcommon.h"
#include "effects/bright.h"
#include "effects/mono.h"
#include "effects/sepia.h"
#include "picture/effecttable.h"
#include "picture/passes.h"
#include "pixels/surfaces.h"
#include "ui/commands.h"
#include "ui/main_window.h"
#include "view/areascale.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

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

} // namespace

void registerEffectPasses()
{
    timedBenchmark(benchmark::RegisterBenchmark("memcpy", BM_memcpy));
    for (const EffectInfo &effect : kEffects)
        timedBenchmark(benchmark::RegisterBenchmark(effect.key, effectPass, &effect));
    timedBenchmark(benchmark::RegisterBenchmark("fitted_refresh", BM_fittedRefresh));
    timedBenchmark(benchmark::RegisterBenchmark("qt_smooth_scaled", BM_qtSmoothScaled));
}

void registerEffectCommands()
{
    timedBenchmark(benchmark::RegisterBenchmark("point_pass_floor", BM_pointPassFloor));
    timedBenchmark(benchmark::RegisterBenchmark("kernel_mono", kernelAlone, MonoRow));
    timedBenchmark(benchmark::RegisterBenchmark("kernel_mono_plain", kernelAlone, PlainMonoRow));
    timedBenchmark(benchmark::RegisterBenchmark("kernel_sepia", kernelAlone, SepiaRow));
    timedBenchmark(benchmark::RegisterBenchmark("kernel_sepia_plain", kernelAlone, PlainSepiaRow));
    timedBenchmark(benchmark::RegisterBenchmark("kernel_up", kernelAlone,
                                                [](const ColorRef *in, ColorRef *out, std::size_t n) {
                                                    BrightRow(in, out, n, kBrighten);
                                                }));
    timedBenchmark(benchmark::RegisterBenchmark("kernel_up_plain", kernelAlone,
                                                [](const ColorRef *in, ColorRef *out, std::size_t n) {
                                                    PlainBrightRow(in, out, n, kBrighten);
                                                }));
    timedBenchmark(benchmark::RegisterBenchmark("sin_no_events", BM_shakeWithoutEvents));

    for (const EffectButton &button : EffectButtons())
        timedBenchmark(
            benchmark::RegisterBenchmark(("cmd_" + std::string(button.key)).c_str(), effectCommand, &button));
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

void printEffectRatios(const std::map<std::string, double> &nanos, double memcpyNanos)
{
    for (const EffectInfo &effect : kEffects)
        printRatioRow(nanos, memcpyNanos, effect.key, passTarget(effect.id), effect.name);
    for (const EffectInfo &effect : kEffects)
        printRatioRow(nanos, memcpyNanos, "cmd_" + std::string(effect.key), kCommandTarget, effect.name);
    printRatioRow(nanos, memcpyNanos, "point_pass_floor", 1.5, "the point pass's two copies, no kernel");
    printRatioRow(nanos, memcpyNanos, "sin_no_events", 2, "the vibration pass without the hook");
    printRatioRow(nanos, memcpyNanos, "fitted_refresh", kFittedTarget, "fitted view, 1500 x 1000");
}

void printSmoothScaledRatio(const std::map<std::string, double> &nanos, double memcpyNanos)
{
    const auto smooth = nanos.find("qt_smooth_scaled");
    if (smooth != nanos.end())
        std::printf("%-16s %10.1f %12.0f %8.1f %8s      %s\n", "qt_smooth_scaled", smooth->second / 1e6,
                    double(kPixels) / smooth->second * 1e3, smooth->second / memcpyNanos, "",
                    "QImage::scaled, smooth, for comparison");
}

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
