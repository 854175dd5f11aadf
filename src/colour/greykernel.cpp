/*
 * Builds a GreyKernel by running all 256 grey levels once through LittleCMS's floating-point
 * transform to sRGB and storing each output channel as a byte table. After that, convert needs
 * only three table lookups per pixel.
 */
#include "colour/greykernel.h"

#include <algorithm>
#include <cmath>

std::optional<GreyKernel> GreyKernel::Of(cmsContext context, cmsHPROFILE grey)
{
    Profile target(cmsCreate_sRGBProfileTHR(context));
    TransformHandle transform(target ? cmsCreateTransformTHR(context, grey, TYPE_GRAY_FLT, target.get(), TYPE_RGB_FLT,
                                                             TableIntent(grey), cmsFLAGS_NOCACHE)
                                     : nullptr);
    if (!transform)
        return std::nullopt;
    std::array<float, 256> in;
    std::array<float, 256 * 3> out;
    for (std::size_t i = 0; i < 256; ++i)
        in[i] = float(i) / 255.0f;
    cmsDoTransform(transform.get(), in.data(), out.data(), 256);
    GreyKernel kernel;
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t c = 0; c < 3; ++c) {
            // A non-finite result becomes 0, and every other result is clamped to 0..1 before
            // rounding, so an output of 1.02 gives level 255.
            const float v = std::isfinite(out[i * 3 + c]) ? std::clamp(out[i * 3 + c], 0.0f, 1.0f) : 0.0f;
            kernel.levels_[c][i] = std::uint8_t(std::lround(v * 255));
        }
    return kernel;
}

void GreyKernel::convert(const ColorRef *in, ColorRef *out, std::size_t count) const
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = std::uint32_t(in[i]);
        // Each channel's byte indexes that channel's own table (byte c into levels_[c]), and the
        // top byte is copied unchanged.
        out[i] = ColorRef(levels_[0][p & 0xFF] | std::uint32_t(levels_[1][p >> 8 & 0xFF]) << 8
                          | std::uint32_t(levels_[2][p >> 16 & 0xFF]) << 16 | (p & 0xFF000000u));
    }
}
