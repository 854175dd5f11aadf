// What every subject of the benchmark shares: the 6000 x 4000 photo-like
// test picture (as a Picture, as a QImage and as a JPEG written once a run),
// the working picture as the main window holds it, the units each benchmark
// reports in, and one row of the table of passes against memcpy.
//
// Every time is real (wall-clock) time in milliseconds; items are pixels and
// bytes are the picture's 32-bit pixels, so that each row reads as a speed
// over the same 96 MB.

#pragma once

#include "picture/picture.h"
#include "picture/undo.h"
#include "view/pictureboxwidget.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr std::int32_t kWidth = 6000;
constexpr std::int32_t kHeight = 4000;
constexpr std::int64_t kPixels = std::int64_t(kWidth) * kHeight;

// A photo-like test picture: smooth gradients with some texture, so that no
// effect meets only one colour.
Picture testPicture();

// The test picture as a QImage.
QImage testImage();

// A 6000 x 4000 JPEG of the test picture (quality 90, no profile), written
// once per run.
const QString &testJpeg();

// The working picture as the main window holds it: the view state and its widget.
struct View {
    PictureBox box;
    PictureBoxWidget widget{box};
    UndoCopy undo;
    View();
};

// The one working picture every benchmark shares, made on first use.
View &view();

// Items and bytes processed: the test picture's pixels, once an iteration.
void setItems(benchmark::State &state);

// Registers b in milliseconds of real time.
void timedBenchmark(benchmark::internal::Benchmark *b);

// One row of the table of passes against memcpy: name's time, its speed, its
// ratio to memcpy and whether that is within target; nothing if name did
// not run.
void printRatioRow(const std::map<std::string, double> &nanos, double memcpyNanos, const std::string &name,
                   double target, const char *label);

// The median of v (the upper one of an even count).
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
