#include "colour/hdrtosrgb.h"

#include "colour/curvetables.h"
#include "colour/nclxprimaries.h"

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
    fromBt2020_ = !bt709 && (nclx.primaries == 9 || !NclxPrimaries(nclx.primaries));
    toBt2020_ = asFloats(between(own, kBt2020Primaries));
    toSrgb_ = asFloats(between(kBt2020Primaries, kBt709Primaries));
}

void HdrToSrgb::convert(const std::uint16_t *samples, int channels, ColorRef *out, std::size_t count) const
{
    const float *linear = linear_.data();
    const std::uint16_t top = max_;
    const std::array<float, 9> &t = toBt2020_, &s = toSrgb_;
    for (std::size_t i = 0; i < count; ++i, samples += channels) {
        float r = linear[std::min(samples[0], top)];
        float g = linear[std::min(samples[1], top)];
        float b = linear[std::min(samples[2], top)];
        if (!hlgGain_.empty()) {
            // Ys lies in 0..1: every E does, and the weights add up to 1.
            const float ys = std::clamp(0.2627f * r + 0.6780f * g + 0.0593f * b, 0.0f, 1.0f) * float(kGainSteps);
            const std::size_t at = std::min(std::size_t(ys), std::size_t(kGainSteps - 1));
            const float f = ys - float(at);
            const float gain = hlgGain_[at] + (hlgGain_[at + 1] - hlgGain_[at]) * f;
            r *= gain;
            g *= gain;
            b *= gain;
        }
        if (!fromBt2020_) {
            const float r2 = t[0] * r + t[1] * g + t[2] * b;
            const float g2 = t[3] * r + t[4] * g + t[5] * b;
            const float b2 = t[6] * r + t[7] * g + t[8] * b;
            r = r2;
            g = g2;
            b = b2;
        }
        if (compress_) {
            const float m = std::max(std::max(r, g), std::max(b, 0.0f));
            const float f = (1 + a_ * m) / (1 + m);
            r *= f;
            g *= f;
            b *= f;
        }
        out[i] = MakeColorRef(EncodeLinear(encode_, s[0] * r + s[1] * g + s[2] * b),
                              EncodeLinear(encode_, s[3] * r + s[4] * g + s[5] * b),
                              EncodeLinear(encode_, s[6] * r + s[7] * g + s[8] * b));
    }
}
