#include "colour/hdrtosrgb.h"

#include "colour/curvetables.h"
#include "colour/nclxprimaries.h"
#include "pixels/rowkernel.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int kPq = 16;
constexpr int kHlg = 18;
constexpr double kReferenceWhite = 203; // cd/m2, BT.2408
constexpr double kDefaultPeak = 1000;   // cd/m2
constexpr double kPqTop = 10000;        // cd/m2, PQ's largest
constexpr int kGainSteps = 65536;

// ST 2084: the signal e in 0..1 to cd/m2.
double pqToLight(double e)
{
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(e, 1 / m2);
    return kPqTop * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

// ARIB STD-B67: the signal e in 0..1 to scene light in 0..1.
double hlgToScene(double e)
{
    constexpr double a = 0.17883277, b = 1 - 4 * a;
    const double c = 0.5 - a * std::log(4 * a);
    return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

bool given(double light)
{
    return light > 0 && light <= kPqTop;
}

std::array<float, 9> asFloats(const Matrix &m)
{
    std::array<float, 9> f{};
    std::transform(m.begin(), m.end(), f.begin(), [](double v) { return float(v); });
    return f;
}

// Linear RGB of from to linear RGB of to, both through D65 XYZ.
Matrix between(const Chromaticities &from, const Chromaticities &to)
{
    const std::optional<Matrix> a = ToD65Xyz(from), b = ToD65Xyz(to);
    const std::optional<Matrix> back = b ? Inverse(*b) : std::nullopt;
    if (!a || !back)
        throw std::bad_alloc(); // the tables' own chromaticities always invert
    return Product(*back, *a);
}

} // namespace

bool IsHdrTransfer(int transfer)
{
    return transfer == kPq || transfer == kHlg;
}

HdrToSrgb::HdrToSrgb(const NclxColour &nclx, const ContentLight &light, int bits)
    : max_(std::uint16_t((1u << std::clamp(bits, 1, 16)) - 1)), encode_(EncodeTable())
{
    const bool hlg = nclx.transfer == kHlg;
    linear_.resize(std::size_t(max_) + 1);
    for (std::size_t v = 0; v <= max_; ++v) {
        const double e = double(v) / max_;
        linear_[v] = float(hlg ? hlgToScene(e) : pqToLight(e) / kReferenceWhite);
    }
    double peakLight = kDefaultPeak;
    if (hlg) {
        hlgGain_.resize(kGainSteps + 1);
        for (int i = 0; i <= kGainSteps; ++i)
            hlgGain_[std::size_t(i)] = float(kDefaultPeak / kReferenceWhite * std::pow(double(i) / kGainSteps, 0.2));
    } else if (given(light.maxCll)) {
        peakLight = light.maxCll;
    } else if (given(light.masteringMax)) {
        peakLight = light.masteringMax;
    }
    peak_ = peakLight / kReferenceWhite;
    compress_ = peak_ > 1;
    a_ = float(1 / (peak_ * peak_));

    const bool bt709 = nclx.primaries == 1;
    const Chromaticities own = bt709 ? kBt709Primaries : NclxPrimaries(nclx.primaries).value_or(kBt2020Primaries);
    toBt2020_ = asFloats(between(own, kBt2020Primaries));
    toSrgb_ = asFloats(between(kBt2020Primaries, kBt709Primaries));
}

namespace {

// Pixels worked at a time: their linear light in three arrays on the stack.
constexpr std::size_t kRun = 256;

struct Run {
    alignas(32) float r[kRun];
    alignas(32) float g[kRun];
    alignas(32) float b[kRun];
    alignas(32) std::int32_t at[3][kRun]; // each channel's place in the encoding table
    alignas(32) float part[kRun];          // HLG: where Ys lies between two steps of its table
};

// HLG: each pixel's Ys, in 0..1 (every E is, and the weights add up to 1),
// as its step of the gain table (in at[0]) and the part of a step above it.
LUMIVEX_KERNEL void hlgSteps(Run &run, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const float ys = 0.2627f * run.r[i] + 0.6780f * run.g[i] + 0.0593f * run.b[i];
        const float steps = std::min(1.0f, std::max(0.0f, ys)) * float(kGainSteps);
        const std::int32_t at = std::min(std::int32_t(steps), kGainSteps - 1);
        run.at[0][i] = at;
        run.part[i] = steps - float(at);
    }
}

// The arithmetic of a run, free of lookups and branches so that it
// vectorises: to BT.2020 (the identity from BT.2020), the maxRGB curve (a
// is 1 where nothing is compressed), to sRGB's linear light, clipped, as
// places in the encoding table.
LUMIVEX_KERNEL void toneRun(Run &run, std::size_t n, const float *to2020, float a, const float *toSrgb)
{
    const float t0 = to2020[0], t1 = to2020[1], t2 = to2020[2], t3 = to2020[3], t4 = to2020[4], t5 = to2020[5],
                t6 = to2020[6], t7 = to2020[7], t8 = to2020[8];
    const float s0 = toSrgb[0], s1 = toSrgb[1], s2 = toSrgb[2], s3 = toSrgb[3], s4 = toSrgb[4], s5 = toSrgb[5],
                s6 = toSrgb[6], s7 = toSrgb[7], s8 = toSrgb[8];
    const auto place = [](float v) {
        // Clipped as a whole number, which vectorises: |v| stays far below
        // 2^15 (the largest light, 10000 cd/m2 over 203, through the matrices).
        const std::int32_t scaled = std::int32_t(v * float(kScale) + 0.5f);
        return std::int32_t(kZeroLevel) + std::min(std::max(scaled, 0), std::int32_t(kScale));
    };
    for (std::size_t i = 0; i < n; ++i) {
        const float r1 = run.r[i], g1 = run.g[i], b1 = run.b[i];
        const float r = t0 * r1 + t1 * g1 + t2 * b1;
        const float g = t3 * r1 + t4 * g1 + t5 * b1;
        const float b = t6 * r1 + t7 * g1 + t8 * b1;
        const float m = std::max(std::max(r, g), std::max(b, 0.0f));
        const float f = (1.0f + a * m) / (1.0f + m); // exactly 1 where a is 1
        run.at[0][i] = place((s0 * r + s1 * g + s2 * b) * f);
        run.at[1][i] = place((s3 * r + s4 * g + s5 * b) * f);
        run.at[2][i] = place((s6 * r + s7 * g + s8 * b) * f);
    }
}

} // namespace

void HdrToSrgb::convert(const std::uint16_t *samples, int channels, ColorRef *out, std::size_t count) const
{
    const float *linear = linear_.data();
    const std::uint16_t top = max_;
    Run run;
    for (std::size_t done = 0; done < count; done += kRun) {
        const std::size_t n = std::min(kRun, count - done);
        for (std::size_t i = 0; i < n; ++i, samples += channels) {
            run.r[i] = linear[std::min(samples[0], top)];
            run.g[i] = linear[std::min(samples[1], top)];
            run.b[i] = linear[std::min(samples[2], top)];
        }
        if (!hlgGain_.empty()) {
            hlgSteps(run, n);
            const float *gain = hlgGain_.data();
            for (std::size_t i = 0; i < n; ++i) {
                const std::int32_t at = run.at[0][i];
                const float g = gain[at] + (gain[at + 1] - gain[at]) * run.part[i];
                run.r[i] *= g;
                run.g[i] *= g;
                run.b[i] *= g;
            }
        }
        toneRun(run, n, toBt2020_.data(), compress_ ? a_ : 1.0f, toSrgb_.data());
        ColorRef *to = out + done;
        for (std::size_t i = 0; i < n; ++i)
            to[i] = MakeColorRef(encode_[run.at[0][i]], encode_[run.at[1][i]], encode_[run.at[2][i]]);
    }
}
