#include "colour/matrixkernel.h"

#include "colour/curvetables.h"
#include "pixels/rowkernel.h"

#include <bit>
#include <cmath>

namespace {

// out[i] = sRGB(in[i]): the three input levels' terms summed field by
// field, each field's linear light looked up as its sRGB level. The
// channels are read and written as the bytes of the pixel (red first in
// memory), which saves the shifts and masks of taking the pixel apart; all
// of a pixel is read before any of it is written.
LUMIVEX_KERNEL void matrixRow(const std::uint64_t *red, const std::uint64_t *green, const std::uint64_t *blue,
                              const std::uint8_t *encode, const ColorRef *in, ColorRef *out, std::size_t n)
{
    static_assert(std::endian::native == std::endian::little, "a ColorRef's red is its first byte");
    const auto *from = reinterpret_cast<const std::uint8_t *>(in);
    auto *to = reinterpret_cast<std::uint8_t *>(out);
    for (std::size_t i = 0; i < 4 * n; i += 4) {
        const std::uint64_t sum = red[from[i]] + green[from[i + 1]] + blue[from[i + 2]];
        const std::uint8_t top = from[i + 3];
        to[i] = encode[sum & kFieldMask];
        to[i + 1] = encode[sum >> kFieldBits & kFieldMask];
        to[i + 2] = encode[sum >> (2 * kFieldBits)];
        to[i + 3] = top;
    }
}

} // namespace

std::optional<MatrixKernel> MatrixKernel::Of(const MatrixShaper &shaper)
{
    const Matrix m = Product(FromXyzToSrgb(), shaper.toXyz);
    for (double v : m)
        if (!(std::abs(v) <= kLargestTerm))
            return std::nullopt;
    MatrixKernel kernel;
    for (std::size_t in = 0; in < 3; ++in)
        for (int level = 0; level < 256; ++level) {
            const double linear = LinearAt(shaper.curves[in], level);
            std::uint64_t word = 0;
            for (std::size_t out = 0; out < 3; ++out) {
                const std::int64_t term = std::llround(m[out * 3 + in] * linear * kScale) + kTermBias;
                word |= std::uint64_t(term) << (kFieldBits * out);
            }
            kernel.terms_[in][std::size_t(level)] = word;
        }
    kernel.encode_ = EncodeTable();
    return kernel;
}

void MatrixKernel::convert(const ColorRef *in, ColorRef *out, std::size_t count) const
{
    matrixRow(terms_[0].data(), terms_[1].data(), terms_[2].data(), encode_, in, out, count);
}
