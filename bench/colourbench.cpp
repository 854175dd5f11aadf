/*
 * Measures colour handling on the test picture: decoding JPEGs that carry an sRGB or Display P3
 * profile, converting Display P3 to sRGB with the program's SrgbConversion in one or more threads
 * and with LittleCMS, and tone-mapping a generated 10-bit HDR raster to sRGB. Each benchmark is
 * registered under the name that printColourRatios and printProfiledDecodeRatios later look up in
 * the collected times, so renaming one drops its row without a word.
 */
#include "colourbench.h"

#include "benchcommon.h"
#include "colour/hdrtosrgb.h"
#include "colour/srgbconversion.h"
#include "files/hdrraster.h"
#include "files/pictureloader.h"

#include <lcms2.h>

#include <QColorSpace>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A 6000 x 4000 JPEG of the test picture with the profile of the colour
// space given, written once per run.
QString writtenJpeg(const QString &name, const QColorSpace &colours)
{
    // One directory for every call, so each written file stays until exit; the test image is built
    // anew on each call.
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
    // The static writes the file on the first call only, outside the timed loop, however often the
    // library reruns this function.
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
    // The conversion is made once, from the Display P3 ICC profile, so the loop times only the
    // pixels.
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

// LittleCMS's 8-bit conversion of the same, one thread.
void BM_p3LittleCms(benchmark::State &state)
{
    const Picture from = testPicture();
    std::vector<ColorRef> to(static_cast<std::size_t>(kPixels));
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    cmsHPROFILE p3 = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // TYPE_RGBA_8 reads four bytes per pixel, which match the 32-bit ColorRef with red first in
    // memory on a little-endian machine; cmsFLAGS_NOCACHE turns off LittleCMS's one-pixel cache.
    cmsHTRANSFORM transform =
        cmsCreateTransform(p3, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    for (auto _ : state) {
        cmsDoTransform(transform, from.bits(), to.data(), cmsUInt32Number(to.size()));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    // The transform is deleted before the profiles it was made from.
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(p3);
    setItems(state);
}

// An HDR picture of the same size as its decoder leaves it, 10-bit values
// in 16-bit interleaved RGB, tone-mapped into the 8-bit sRGB picture as the
// loader makes it (banded, every core): PQ of BT.2020 with MaxCLL 4000 and
// HLG of Display P3, against p3_to_srgb.
void hdrToSrgb(benchmark::State &state, int primaries, int transfer)
{
    // Three samples a pixel: 72 million 16-bit values, 144 MB.
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(kPixels) * 3);
    std::uint32_t grain = 12345;
    for (std::uint16_t &v : samples) {
        // A fixed-seed linear congruential step, so every run sees the same noise; the top 10 bits
        // of its state give the sample.
        grain = grain * 1103515245u + 12345u;
        v = std::uint16_t(grain >> 22); // 0..1023
    }
    const HdrToSrgb tone(NclxColour{primaries, transfer}, ContentLight{4000, 0}, 10);
    // A row is kWidth * 6 bytes, three 2-byte samples a pixel: 36000 bytes.
    const HdrRaster raster{reinterpret_cast<const std::uint8_t *>(samples.data()), std::size_t(kWidth) * 6, kWidth,
                           kHeight, 10, false, false};
    for (auto _ : state) {
        // A new Picture each iteration, so its allocation is timed along with the tone map.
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

} // namespace

void registerColourBenchmarks()
{
    // These names are the keys the print functions look up in the reporter's times.
    timedBenchmark(benchmark::RegisterBenchmark("decode_srgb", BM_decodeSrgb));
    timedBenchmark(benchmark::RegisterBenchmark("decode_p3", BM_decodeP3));
    timedBenchmark(benchmark::RegisterBenchmark("p3_to_srgb", BM_p3ToSrgb));
    timedBenchmark(benchmark::RegisterBenchmark("p3_to_srgb_1t", BM_p3ToSrgbOneThread));
    timedBenchmark(benchmark::RegisterBenchmark("p3_littlecms", BM_p3LittleCms));
    timedBenchmark(benchmark::RegisterBenchmark("pq_to_srgb", BM_pqToSrgb));
    timedBenchmark(benchmark::RegisterBenchmark("hlg_to_srgb", BM_hlgToSrgb));
}

void printColourRatios(const std::map<std::string, double> &nanos, double memcpyNanos)
{
    printRatioRow(nanos, memcpyNanos, "p3_to_srgb", 2, "Display P3 to sRGB, as opened");
    printRatioRow(nanos, memcpyNanos, "p3_to_srgb_1t", 2, "the same, one thread");
    printRatioRow(nanos, memcpyNanos, "p3_littlecms", 2, "LittleCMS's 8-bit conversion, for comparison");
    // The HDR tone maps against the Display P3 conversion of the same size.
    const auto p3 = nanos.find("p3_to_srgb");
    // Either time missing, as under a benchmark filter, skips the row.
    for (const char *name : {"pq_to_srgb", "hlg_to_srgb"}) {
        const auto found = nanos.find(name);
        if (p3 == nanos.end() || found == nanos.end())
            continue;
        // 300 ms against 200 ms for p3_to_srgb gives 1.50, within the 2x target.
        const double ratio = found->second / p3->second;
        std::printf("%-16s %10.1f %12s %8.2f x p3_to_srgb, target 2x %s\n", name, found->second / 1e6, "", ratio,
                    ratio <= 2 ? "ok" : "OVER");
    }
}

void printProfiledDecodeRatios(const std::map<std::string, double> &nanos)
{
    // decode is the same JPEG without a profile; without its time no row prints.
    const auto decode = nanos.find("decode");
    for (const char *tagged : {"decode_srgb", "decode_p3"}) {
        const auto found = nanos.find(tagged);
        if (decode == nanos.end() || found == nanos.end())
            continue;
        const double ratio = found->second / decode->second;
        // Only decode_srgb is held to 1.03x: 103.5 ms against 100 ms gives 1.035, OVER; decode_p3
        // is printed without a target.
        std::printf("%-16s %10.1f %12s %8.3f x decode%s\n", tagged, found->second / 1e6, "", ratio,
                    std::strcmp(tagged, "decode_srgb") == 0 ? (ratio <= 1.03 ? ", target 1.03x ok" : ", target 1.03x OVER")
                                                            : "");
    }
}
