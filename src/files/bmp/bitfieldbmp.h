#pragma once
// BMP files whose pixels are bit fields, decoded here rather than by Qt's
// reader, which widens a field of fewer than 8 bits by shifting it (so that
// 31 of 5 bits becomes 248, and white is not white) and cannot take fields
// wider than 8 bits:
// - 16-bit pixels without masks: 5 bits each of red, green and blue;
// - 16- and 32-bit pixels with masks (compression 3, or 6 with an alpha
//   mask too): the masks follow a 40-byte header, or lie inside a header of
//   52, 56, 108 or 124 bytes; an alpha mask is that of compression 6 or of
//   a header of 56 bytes or more.
// A field of n bits holding v becomes the 8-bit level v x 255 / (2^n - 1),
// rounded to nearest (no value lies halfway), so that a full field of any
// width is 255; a field of no bits is 0. The alpha of an alpha field
// composites the colour over white, as the loader does for every picture.
//
// Rows run bottom-up, or top-down for a negative height, each padded to a
// multiple of four bytes. A file whose pixel data ends early still loads:
// the pixels it does not reach are those of a zero pixel (black, or white
// where there is an alpha field), the same on every load; one far shorter
// than its rows is damaged (bmprows.h), told before the picture is made.
//
// IsBitfieldBmp tells from a BMP's first bytes whether it is one of these.
// ReadBitfieldBmp reads one from the device's current position, reading
// forward only, so a device that cannot seek reads it too. It throws
// PictureFileError: Damaged for a header cut short, a mask that is not one
// run of bits or that overlaps another, pixel data said to start inside the
// headers, a width or height out of range or a file far shorter than its
// rows; TooLarge or NoPixels for the size (rasterconversion.h);
// std::bad_alloc when memory runs out.

#include "pixels/picturevalue.h"

#include <string_view>

class QIODevice;

bool IsBitfieldBmp(std::string_view head);

Picture ReadBitfieldBmp(QIODevice &device);
