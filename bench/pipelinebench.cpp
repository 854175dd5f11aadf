/*
 * Times the program's own Open, monochrome and Save As path on the test JPEG, whole and step by
 * step, and measures the main window's peak memory in a child process. Dialogs get presenters that
 * return a prepared path at once, so each command runs without waiting for a person. The child is
 * this same executable run with --peak-memory; it prints two peak sizes that runPeakMemoryChild
 * keeps in peaks for printPeakMemory.
 */
#include "pipelinebench.h"

#include "benchcommon.h"
#include "files/picturesaver.h"
#include "picture/commondialog.h"
#include "picture/effecttable.h"
#include "picture/filecommands.h"
#include "ui/commands.h"
#include "ui/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolBar>

#include <sys/resource.h>

#include <cstdio>

namespace {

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
    // The presenter reads answer when the dialog is shown, not when it is set, so setting answer
    // before each command picks the file Open reads or Save As writes.
    dialog.setPresenter([&](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(answer); });
    const PictureFiles files{v.box, v.undo, dialog, openedPath};
    for (auto _ : state) {
        answer = input;
        OpenCommand(files);
        MonoCommand(v.box, v.undo);
        answer = output;
        // A true result is taken as failure and marks the benchmark with an error.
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
    // Members are built in declaration order, so v, dialog, openedPath and answer exist before
    // files is made from them; reordering would hand files unbuilt members.
    View &v = view();
    CommonDialog dialog;
    QString openedPath;
    QString answer;
    QTemporaryDir out;
    PictureFiles files{v.box, v.undo, dialog, openedPath};
    PipelineSteps()
    {
        // The presenter reaches answer through this, so the object must stay where it was built.
        dialog.setPresenter([this](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(answer); });
        answer = testJpeg();
        // One Open here leaves the photo in the view before any step's timed loop.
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
    // The picture is taken once, so the loop times only the write.
    const Picture picture = steps.v.box.image();
    QFile file(steps.out.filePath(QStringLiteral("unsynced.bmp")));
    for (auto _ : state) {
        // Truncate starts each iteration from an empty file; Unbuffered passes writes straight to
        // the file.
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

// The window's peak memory as its child printed it, in kB.
QList<QByteArray> peaks;

} // namespace

void registerPipelineBenchmarks()
{
    timedBenchmark(benchmark::RegisterBenchmark("pipeline", BM_pipeline));
    timedBenchmark(benchmark::RegisterBenchmark("pipeline_open", BM_pipelineOpen));
    timedBenchmark(benchmark::RegisterBenchmark("pipeline_mono", BM_pipelineMono));
    timedBenchmark(benchmark::RegisterBenchmark("bmp_write", BM_bmpWrite));
    timedBenchmark(benchmark::RegisterBenchmark("pipeline_save", BM_pipelineSave));
}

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
    // Triggers every toolbar action whose text equals the button's caption, then lets the queued
    // events, such as the redraw, run.
    auto click = [&](const EffectButton &button) {
        for (QAction *a : window.Toolbar1()->actions())
            if (a->text() == QString::fromUtf16(button.caption))
                a->trigger();
        QCoreApplication::processEvents();
    };
    // ru_maxrss is the process's peak so far, which the code reads as kilobytes, so it never falls
    // between the two readings.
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
    // A width other than 6000 means the Open did not take; the exit code of 1 makes the parent
    // drop both readings.
    return window.PictMain().pixelWidth() == kWidth ? 0 : 1;
}

void runPeakMemoryChild()
{
    QProcess child;
    // main sees --peak-memory and runs peakMemoryRun; the parent waits up to 300000 ms, five
    // minutes, and keeps the output only on exit code 0.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak-memory")});
    peaks = child.waitForFinished(300000) && child.exitCode() == 0
        ? child.readAllStandardOutput().trimmed().split('\n')
        : QList<QByteArray>();
}

void printPipelineRatios(const std::map<std::string, double> &nanos)
{
    const auto decode = nanos.find("decode");
    const auto pipeline = nanos.find("pipeline");
    if (decode != nanos.end() && pipeline != nanos.end()) {
        // 500 ms against a 300 ms decode gives 1.67, within the 2x target.
        const double ratio = pipeline->second / decode->second;
        std::printf("%-16s %10.1f %12s %8s\n", "decode", decode->second / 1e6, "", "");
        std::printf("%-16s %10.1f %12s %8.2f x decode, target 2x %s\n", "pipeline", pipeline->second / 1e6, "",
                    ratio, ratio <= 2 ? "ok" : "OVER");
        for (const char *step : {"pipeline_open", "pipeline_mono", "bmp_write", "pipeline_save"}) {
            const auto found = nanos.find(step);
            if (found != nanos.end())
                std::printf("%-16s %10.1f %12s %8.2f x decode\n", step, found->second / 1e6, "",
                            found->second / decode->second);
        }
    }
}

void printPeakMemory()
{
    if (peaks.size() == 2) {
        // Four pictures' worth plus 100: 4 x 96 MB + 100 = 484 MB.
        const double limit = 4 * double(kPixels) * sizeof(ColorRef) / 1e6 + 100;
        // Kilobytes to megabytes: 400000 kB x 1024 / 1e6 = 409.6 MB.
        const double points = peaks[0].toDouble() * 1024.0 / 1e6;
        const double shake = peaks[1].toDouble() * 1024.0 / 1e6;
        std::printf("\nthe window with a 6000 x 4000 picture, peak memory:\n"
                    "  after open and the point and invert effects: %.0f MB (limit %.0f MB) %s\n"
                    "  after the vibration effect too:              %.0f MB\n",
                    points, limit, points <= limit ? "ok" : "OVER", shake);
    } else {
        // A timeout, a failing child or other than two lines of output all land here.
        std::printf("\npeak-memory run failed\n");
    }
}
