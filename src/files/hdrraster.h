#pragma once
// An HDR picture's decoded raster (colour/hdrtosrgb.h) made the 8-bit sRGB
// picture, band by band into it on every core (pixels/parallelbands.h), so
// that no second deep copy of the raster is ever held.
//
// The raster: rows of interleaved channels, red, green, blue and, where it
// has one, alpha, each of 8 bits or of 16 in the machine's order, their
// values of `bits` bits. The colours are tone-mapped; then an alpha,
// rounded to 8 bits as v * 255 / (2^bits - 1), composites the pixel over
// white as the other formats' pixels are (rasterconversion.h), the colours
// taken as premultiplied where the raster says so.
//
// Throws std::bad_alloc when the picture's memory cannot be had.

#include "colour/hdrtosrgb.h"
#include "pixels/picturevalue.h"

#include <cstddef>
#include <cstdint>

struct HdrRaster {
    const std::uint8_t *rows = nullptr;
    std::size_t stride = 0; // bytes from a row to the next
    int width = 0;
    int height = 0;
    int bits = 8;           // of each value: 8 or fewer in a byte, else in 16 bits
    bool alpha = false;
    bool premultiplied = false;
};

Picture ToneMappedPicture(const HdrRaster &raster, const HdrToSrgb &tone);
