#pragma once
// The conversion of an RGB profile made of tables to sRGB: its LinearGrid
// of 33 points a channel (lineargrid.h), which keeps dark colours within a
// level of LittleCMS's floating-point conversion where its 8-bit one is up
// to 9 levels off.

#include "colour/lineargrid.h"
#include "pixels/colorref.h"

#include <cstddef>
#include <optional>

class GridKernel
{
public:
    // None when LittleCMS cannot convert from the profile.
    static std::optional<GridKernel> Of(cmsContext context, cmsHPROFILE rgb);

    // count pixels of in, converted, to out; in and out may be the same
    // memory. The top byte of each pixel is kept.
    void convert(const ColorRef *in, ColorRef *out, std::size_t count) const;

private:
    GridKernel() = default;

    LinearGrid grid_;
};
