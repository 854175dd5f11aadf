#include "colour/hdrtosrgb.h"

#include "colour/curvetables.h"
#include "colour/hdravx512.h"
#include "colour/hdrrun.h"
#include "colour/nclxprimaries.h"
#include "pixels/rowkernel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

namespace {

constexpr int kPq = 16;
constexpr int kHlg = 18;
constexpr double kReferenceWhite = 203; // cd/m2, BT.2408
constexpr double kDefaultPeak = 1000;   // cd/m2
constexpr double kPqTop = 10000;        // cd/m2, PQ's largest

// ST 2084: the signal e in 0..1 to cd/m2.
double pqToLight(double e)
{
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(e, 1 / m2);
    return kPqTop * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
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

// ARIB STD-B67's inverse OETF, the signal e in 0..1 to scene light in 0..1:
// e^2 / 3 up to e = 1/2, else (exp((e - c) / a) + b) / 12; the exponential
// of e = v / max is exp((32 h / max - c) / a) * exp(l / (max a)) for
// v = 32 h + l.
HlgSplit::HlgSplit(std::uint16_t max)
    : high(std::max<std::size_t>((max >> 5) + 1, 32), 0.0f), half(max / 2u)
{
    constexpr double a = 0.17883277, b = 1 - 4 * a;
    const double c = 0.5 - a * std::log(4 * a);
    for (std::size_t h = 0; h <= std::size_t(max >> 5); ++h)
        high[h] = float(std::exp((32.0 * double(h) / max - c) / a) / 12);
    for (int l = 0; l < 32; ++l)
        low[l] = float(std::exp(l / (double(max) * a)));
    lowScale = float(1 / (3 * double(max) * max));
    b12 = float(b / 12);
}

bool IsHdrTransfer(int transfer)
{
    return transfer == kPq || transfer == kHlg;
}

HdrToSrgb::HdrToSrgb(const NclxColour &nclx, const ContentLight &light, int bits)
    : max_(std::uint16_t((1u << std::clamp(bits, 1, 16)) - 1)), encode_(EncodeTable() + kZeroLevel)
{
    const bool hlg = nclx.transfer == kHlg;
    linear_.resize(std::size_t(max_) + 1);
    if (hlg) {
        hlg_ = std::make_shared<const HlgSplit>(max_);
        for (std::uint32_t v = 0; v <= max_; ++v)
            linear_[v] = hlg_->light(v);
    } else {
        for (std::size_t v = 0; v <= max_; ++v)
            linear_[v] = float(pqToLight(double(v) / max_) / kReferenceWhite);
    }
    // HLG's light is relative: its OOTF is for a display of the default peak.
    double peakLight = kDefaultPeak;
    if (!hlg && given(light.maxCll))
        peakLight = light.maxCll;
    else if (!hlg && given(light.masteringMax))
        peakLight = light.masteringMax;
    peak_ = peakLight / kReferenceWhite;
    compress_ = peak_ > 1;
    a_ = float(1 / (peak_ * peak_));

    const bool bt709 = nclx.primaries == 1;
    const Chromaticities own = bt709 ? kBt709Primaries : NclxPrimaries(nclx.primaries).value_or(kBt2020Primaries);
    toBt2020_ = asFloats(between(own, kBt2020Primaries));
    bt2020_ = !bt709 && (nclx.primaries == 9 || !NclxPrimaries(nclx.primaries));
    toSteps_ = asFloats(between(kBt2020Primaries, kBt709Primaries));
    for (float &v : toSteps_)
        v *= float(kScale);
}

namespace {

// HLG's 1000 / 203 * Ys^0.2 for Ys = 0.2627 R + 0.6780 G + 0.0593 B, in
// 0..1 (every E is, and the weights add up to 1), without a lookup, so
// that it vectorises. Ys = 2^e m with m in 1..2, and e = 5 q + j with j in
// 0..4, so Ys^0.2 = 2^q * 2^(j/5) * m^0.2: 2^q from its bits, 2^(j/5) the
// quartic through its five values, m^0.2 a quintic within 1.5e-6 of it. A
// Ys below 2^-24 is taken as 2^-24: no channel's light then reaches a
// millionth of the least level.
inline float hlgGain(float r, float g, float b)
{
    constexpr std::int32_t kLeast = std::bit_cast<std::int32_t>(0x1p-24f), kOne = std::bit_cast<std::int32_t>(1.0f);
    const float ys = 0.2627f * r + 0.6780f * g + 0.0593f * b;
    // Clamped as its bits, which order as the values do for any float not
    // below 0; below 0 they are negative, and a NaN's are above 1's.
    const std::int32_t bits = std::min(std::max(std::bit_cast<std::int32_t>(ys), kLeast), kOne);
    // Counted from e = -125, so that the division by 5 is of a whole number
    // not below 0, a fifth away from any integer in the floats.
    const std::int32_t e = (bits >> 23) + (125 - 127);             // e + 125, in 101..125
    const std::int32_t q = std::int32_t((float(e) + 0.5f) * 0.2f); // (e + 125) div 5, q + 25
    const std::int32_t j = e - 5 * q;
    const float octaves = std::bit_cast<float>((q - 25 + 127) << 23);
    const float jf = float(j);
    const float fifth =
        (((2.0371049995027146e-05f * jf + 0.00042575689716639609f) * jf + 0.0096357323479470125f) * jf
         + 0.13861649470192638f) * jf + 1.0f;
    const float t = 2.0f * std::bit_cast<float>((bits & 0x7FFFFF) | 0x3F800000) - 3.0f;
    const float p = ((((0.00012782569068233349f * t - 0.00049983276313862268f) * t + 0.0019226108102100941f) * t
                      - 0.0096205224639018087f) * t + 0.072298416057433409f) * t + 1.0844706983409196f;
    return float(kDefaultPeak / kReferenceWhite) * octaves * fifth * p;
}

// The arithmetic of a run, free of lookups and branches so that it
// vectorises: HLG's gain, to BT.2020 where the picture's primaries are
// others, the maxRGB curve (a is 1 where nothing is compressed), to sRGB's
// linear light in steps of the encoding table (toSteps is the matrix times
// kScale, which changes no bit of a product), clipped, as places in the
// table. The gain, a factor of every channel, is applied with the curve's.
template <bool Hlg, bool ToBt2020>
LUMIVEX_WIDE_KERNEL void toneRun(HdrRun &run, std::size_t n, const float *to2020, float a, const float *toSteps)
{
    const float t0 = to2020[0], t1 = to2020[1], t2 = to2020[2], t3 = to2020[3], t4 = to2020[4], t5 = to2020[5],
                t6 = to2020[6], t7 = to2020[7], t8 = to2020[8];
    const float s0 = toSteps[0], s1 = toSteps[1], s2 = toSteps[2], s3 = toSteps[3], s4 = toSteps[4],
                s5 = toSteps[5], s6 = toSteps[6], s7 = toSteps[7], s8 = toSteps[8];
    const auto place = [](float steps) {
        // Clipped as a whole number, which vectorises: |steps| stays far
        // below 2^31 (the largest light, 10000 cd/m2 over 203, through the
        // matrices, is below 2^15).
        return std::min(std::max(std::int32_t(steps + 0.5f), 0), std::int32_t(kScale));
    };
    for (std::size_t i = 0; i < n; ++i) {
        float r = run.r[i], g = run.g[i], b = run.b[i];
        const float gain = Hlg ? hlgGain(r, g, b) : 1.0f;
        if constexpr (ToBt2020) {
            const float r1 = r, g1 = g, b1 = b;
            r = t0 * r1 + t1 * g1 + t2 * b1;
            g = t3 * r1 + t4 * g1 + t5 * b1;
            b = t6 * r1 + t7 * g1 + t8 * b1;
        }
        float f;
        if constexpr (Hlg) {
            const float m = gain * std::max(std::max(r, g), std::max(b, 0.0f));
            f = gain * ((1.0f + a * m) / (1.0f + m));
        } else {
            const float m = std::max(std::max(r, g), std::max(b, 0.0f));
            f = (1.0f + a * m) / (1.0f + m); // exactly 1 where a is 1
        }
        run.at[0][i] = place((s0 * r + s1 * g + s2 * b) * f);
        run.at[1][i] = place((s3 * r + s4 * g + s5 * b) * f);
        run.at[2][i] = place((s6 * r + s7 * g + s8 * b) * f);
    }
}

// The light of pixels from to n of a run, their levels taken at most top.
template <int Channels>
void lightOfLevels(const std::uint16_t *samples, std::uint16_t top, const float *linear, HdrRun &run, std::size_t from,
                   std::size_t n)
{
    samples += from * Channels;
    for (std::size_t i = from; i < n; ++i, samples += Channels) {
        run.r[i] = linear[std::min(samples[0], top)];
        run.g[i] = linear[std::min(samples[1], top)];
        run.b[i] = linear[std::min(samples[2], top)];
    }
}

// The places of pixels from to n of a run as sRGB levels, written as the
// bytes of each pixel (red first in memory), the top byte 0.
LUMIVEX_KERNEL void encodeRun(const std::uint8_t *encode, const HdrRun &run, ColorRef *out, std::size_t from,
                              std::size_t n)
{
    static_assert(std::endian::native == std::endian::little, "a ColorRef's red is its first byte");
    auto *to = reinterpret_cast<std::uint8_t *>(out + from);
    for (std::size_t i = from; i < n; ++i, to += 4) {
        to[0] = encode[run.at[0][i]];
        to[1] = encode[run.at[1][i]];
        to[2] = encode[run.at[2][i]];
        to[3] = 0;
    }
}

} // namespace

void HdrToSrgb::convert(const std::uint16_t *samples, int channels, ColorRef *out, std::size_t count,
                        Rows rows) const
{
    const bool wide = rows == Rows::Fastest && Avx512RowsAvailable();
    const float a = compress_ ? a_ : 1.0f;
    const auto tone = hlg_ ? (bt2020_ ? toneRun<true, false> : toneRun<true, true>)
                           : (bt2020_ ? toneRun<false, false> : toneRun<false, true>);
    HdrRun run;
    for (std::size_t done = 0; done < count; done += HdrRun::kPixels) {
        const std::size_t n = std::min(HdrRun::kPixels, count - done);
        const std::uint16_t *levels = samples + done * std::size_t(channels);
        std::size_t lit = 0;
#if LUMIVEX_AVX512_ROWS
        if (wide && hlg_)
            lit = Avx512HlgLight(levels, channels, max_, *hlg_, run, n);
        if (wide && lit == 0)
            lit = Avx512LightOfLevels(levels, channels, max_, linear_.data(), run, n);
#endif
        if (channels == 4)
            lightOfLevels<4>(levels, max_, linear_.data(), run, lit, n);
        else
            lightOfLevels<3>(levels, max_, linear_.data(), run, lit, n);
        tone(run, n, toBt2020_.data(), a, toSteps_.data());
        std::size_t encoded = 0;
#if LUMIVEX_AVX512_ROWS
        if (wide)
            encoded = Avx512Encode(encode_, run, out + done, n);
#endif
        encodeRun(encode_, run, out + done, encoded, n);
    }
}
