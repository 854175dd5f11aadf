/*
 * Samples the profile once into a grid in Of. convert then looks up each pixel's three low bytes
 * in that grid and keeps the top byte as it was.
 */
#include "colour/gridkernel.h"

std::optional<GridKernel> GridKernel::Of(cmsContext context, cmsHPROFILE rgb)
{
    constexpr int kRgbPoints = 33;
    GridKernel kernel;
    // If sampling fails, Of returns no kernel.
    if (!kernel.grid_.sample(context, rgb, 3, kRgbPoints))
        return std::nullopt;
    return kernel;
}

void GridKernel::convert(const ColorRef *in, ColorRef *out, std::size_t count) const
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = std::uint32_t(in[i]);
        const std::uint8_t level[3] = {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16)};
        out[i] = ColorRef(std::uint32_t(grid_.lookUp(level)) | (p & 0xFF000000u));
    }
}
