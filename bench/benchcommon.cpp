/*
 * Builds the data every benchmark shares: a 6000 x 4000 gradient picture, its QImage copy, a JPEG
 * of it written once, one shared working view, the units each benchmark reports in, and the
 * printing of one ratio row.
 */
#include "benchcommon.h"

#include "pixels/qrgb.h"

#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>

Picture testPicture()
{
    // The lambda fills all kWidth x kHeight pixels in one row-major run through out, red in the
    // low byte; at x = 3000, r = 3000 * 255 / 6000 = 127.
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

QImage testImage()
{
    const Picture p = testPicture();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (std::int32_t y = 0; y < kHeight; ++y)
        ToQRgbRow(p.row(y), reinterpret_cast<QRgb *>(image.scanLine(y)), kWidth);
    return image;
}

const QString &testJpeg()
{
    static QTemporaryDir dir;
    // Both statics are made on the first call only, so every caller gets the same file, which
    // lives until the directory is removed at exit.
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

View::View()
{
    box.setPicture(testPicture());
}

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

void timedBenchmark(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void printRatioRow(const std::map<std::string, double> &nanos, double memcpyNanos, const std::string &name,
                   double target, const char *label)
{
    const auto found = nanos.find(name);
    if (found == nanos.end())
        return;
    // Above 1 means slower than memcpy; 48 ms against 12 ms gives 4.0.
    const double ratio = found->second / memcpyNanos;
    std::printf("%-16s %10.1f %12.0f %8.1f %7.0fx %-4s %s\n", name.c_str(), found->second / 1e6,
                double(kPixels) / found->second * 1e3, ratio, target, ratio <= target ? "ok" : "OVER", label);
}
