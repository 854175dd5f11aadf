// Speed of the effects on a 6000 x 4000 picture, through the program's own
// code paths, against memcpy of the same 96 MB in the same run.
//
//   build/bench/lumivex-bench
//
// prints Google Benchmark's table, then each pass as a ratio to memcpy with
// its target, the colour conversions, the pipeline against decoding, the
// peak memory of the window, the HEIC's Open against libheif's decode and
// its peak memory, and the peak memory of the process. With
// --benchmark_filter=none the run does only the HEIC's figures and the peak
// memory of the window with a JPEG.
//
//   build/bench/lumivex-bench --open-to-shown PHOTO.jpg
//
// times, on the same screen, reading the photo alone and the program's Open
// of it up to the shrunk picture painted.
//
// Each subject has its file: the effects (effectsbench), colour
// (colourbench), reading (readingbench) and the pipeline (pipelinebench),
// with what they share in benchcommon. This file runs them in one order on
// a 1920 x 1080 screen and prints the summary.

#include "benchcommon.h"
#include "colourbench.h"
#include "effectsbench.h"
#include "pipelinebench.h"
#include "readingbench.h"
#include "files/pictureloader.h"
#include "picture/passes.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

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

// memcpy, each effect's pass under its key, the fitted view's refresh and
// Qt's smooth scaling, decoding, the pipeline, then each effect's command
// under cmd_ and its key.
void registerBenchmarks()
{
    registerEffectPasses();
    registerReadingBenchmarks();
    registerColourBenchmarks();
    registerPipelineBenchmarks();
    registerEffectCommands();
}

} // namespace

int main(int argc, char **argv)
{
    useFullHdScreen();
    SetPictureAllocationLimit();
    QApplication app(argc, argv);
    SetPendingEventsHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    if (argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemoryRun();
    if (argc > 2 && std::strcmp(argv[1], "--open-to-shown") == 0)
        return openToShownRun(QString::fromLocal8Bit(argv[2]));
    if (argc > 2 && std::strcmp(argv[1], "--write-heic") == 0)
        return writeHeic(argv[2]);
    if (argc > 2 && std::strcmp(argv[1], "--heic-peak-memory") == 0)
        return heicPeakMemoryRun(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : 0);

    // Peak memory of the program's own window, then the HEIC written and the
    // window's memory while it opens it, each in processes of their own,
    // started before this one grows.
    runPeakMemoryChild();
    runHeicChildren();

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
        printEffectRatios(reporter.nanos, memcpyTime->second);
        printColourRatios(reporter.nanos, memcpyTime->second);
        printSmoothScaledRatio(reporter.nanos, memcpyTime->second);
        printFittedRatios(reporter.nanos, memcpyTime->second);
    }
    printProfiledDecodeRatios(reporter.nanos);
    printPipelineRatios(reporter.nanos);

    printPeakMemory();
    printHeicResults();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("benchmark process peak memory: %.0f MB (the picture: %.0f MB)\n", double(usage.ru_maxrss) * 1024.0 / 1e6,
                double(kPixels) * sizeof(ColorRef) / 1e6);
    return 0;
}
