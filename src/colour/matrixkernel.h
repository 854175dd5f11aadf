#pragma once
// The conversion of a matrix-shaper profile (matrixshaper.h) to sRGB, by
// tables: each channel's level to linear light, the 3 x 3 matrix from the
// profile's linear light to sRGB's folded into those tables in fixed point
// (1/65536 of full scale per term, in the fields of curvetables.h), then
// linear light to the sRGB level by EncodeTable. The result is the exact
// conversion rounded to nearest, or a level next to it where the exact
// value lies within 0.08 of a level's half.

#include "colour/matrixshaper.h"
#include "pixels/colorref.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

class MatrixKernel
{
public:
    // None when a term would not fit its field (a profile far outside any
    // real one).
    static std::optional<MatrixKernel> Of(const MatrixShaper &shaper);

    // count pixels of in, converted, to out; in and out may be the same
    // memory. The top byte of each pixel is kept.
    void convert(const ColorRef *in, ColorRef *out, std::size_t count) const;

private:
    MatrixKernel() = default;

    // Per input channel and level, the three output channels' terms.
    std::array<std::array<std::uint64_t, 256>, 3> terms_{};
    const std::uint8_t *encode_ = nullptr;
};
