#include "effects/kernels.h"

#include "effects/brightcolor.h"
#include "effects/sepiacolor.h"

#include <algorithm>
#include <array>

// Where the compiler can, each kernel is built twice, for any x86-64 and for
// processors with AVX2, and the loader picks one at start. Both do the same
// double operations in the same order, so they give the same bytes.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) \
    && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define LUMIVEX_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define LUMIVEX_KERNEL
#endif

namespace {

inline std::int32_t red(ColorRef c) { return c & 0xFF; }
inline std::int32_t green(ColorRef c) { return (c >> 8) & 0xFF; }
inline std::int32_t blue(ColorRef c) { return (c >> 16) & 0xFF; }

// GreyLevel without the range checks of RoundToInt32: the sum lies in 0..255.
inline std::int32_t grey(ColorRef c)
{
    const double a = static_cast<double>(red(c)) * 0.299;
    const double b = static_cast<double>(green(c)) * 0.587;
    const double s = a + b;
    const double d = static_cast<double>(blue(c)) * 0.114;
    return static_cast<std::int32_t>(RoundHalfEven(s + d));
}

// The sepia colour depends on the grey alone: one entry per grey.
const std::array<ColorRef, 256> &sepiaTable()
{
    static const std::array<ColorRef, 256> table = [] {
        std::array<ColorRef, 256> t{};
        for (std::int32_t g = 0; g < 256; ++g)
            t[g] = SepiaColor(g * 0x010101);
        return t;
    }();
    return table;
}

inline std::int32_t clamp255(std::int32_t v)
{
    return std::min(std::max(v, 0), 255);
}

} // namespace

LUMIVEX_KERNEL
void MonoRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = grey(in[i]) * 0x010101;
}

LUMIVEX_KERNEL
static void GreyRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = grey(in[i]);
}

void SepiaRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    const std::array<ColorRef, 256> &table = sepiaTable();
    GreyRow(in, out, n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = table[std::size_t(out[i])];
}

LUMIVEX_KERNEL
void BrightRow(const ColorRef *in, ColorRef *out, std::size_t n, std::int16_t flag)
{
    const std::int32_t delta = flag == kBrighten ? kBrightnessStep : flag == kDarken ? -kBrightnessStep : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ColorRef c = in[i];
        out[i] = clamp255(red(c) + delta) | clamp255(green(c) + delta) << 8 | clamp255(blue(c) + delta) << 16;
    }
}

namespace {
inline ColorRef blend(ColorRef own, ColorRef sample)
{
    // (2a + b + 1) / 3 for 0 <= 2a + b + 1 <= 766: multiply by 43691 / 2^17.
    auto third = [](std::int32_t v) { return (v * 43691) >> 17; };
    return third(2 * red(own) + red(sample) + 1) | third(2 * green(own) + green(sample) + 1) << 8
        | third(2 * blue(own) + blue(sample) + 1) << 16;
}
} // namespace

LUMIVEX_KERNEL
void ShakeRow(const ColorRef *own, const ColorRef *sample, ColorRef *out, std::int32_t n, std::int64_t dx)
{
    if (n <= 0)
        return;
    // Columns whose sample is held at the left edge, those that sample
    // x + dx directly, and those held at the right edge.
    const std::int64_t last = n - 1;
    const std::int64_t directFrom = std::clamp<std::int64_t>(-dx, 0, n);
    const std::int64_t directTo = std::clamp<std::int64_t>(last - dx, -1, last); // inclusive
    std::int64_t x = 0;
    for (; x < directFrom; ++x)
        out[x] = blend(own[x], sample[std::clamp<std::int64_t>(x + dx, 0, last)]);
    for (; x <= directTo; ++x)
        out[x] = blend(own[x], sample[x + dx]);
    for (; x < n; ++x)
        out[x] = blend(own[x], sample[std::clamp<std::int64_t>(x + dx, 0, last)]);
}
