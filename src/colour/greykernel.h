#pragma once
// The conversion of a grey profile to sRGB: each channel converted as the
// grey level it holds, by LittleCMS's floating-point conversion of the 256
// levels at the profile's TableIntent, rounded, so that a grey picture's
// equal channels stay equal.

#include "colour/lcmshandles.h"
#include "pixels/colorref.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

class GreyKernel
{
public:
    // None when LittleCMS cannot convert from grey.
    static std::optional<GreyKernel> Of(cmsContext context, cmsHPROFILE grey);

    // count pixels of in, converted, to out; in and out may be the same
    // memory. The top byte of each pixel is kept.
    void convert(const ColorRef *in, ColorRef *out, std::size_t count) const;

private:
    GreyKernel() = default;

    // Per channel and level.
    std::array<std::array<std::uint8_t, 256>, 3> levels_{};
};
