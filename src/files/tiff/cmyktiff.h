#pragma once
// TIFF files of CMYK inks (Photometric separated, four inks or more, the ink
// set CMYK or not given), decoded with libtiff: Qt's reader turns the inks
// into RGB itself, by a formula, before the file's profile could be applied.
//
// The first page's inks go through CmykToSrgb, as a CMYK JPEG's do: through
// its embedded profile (the ICC profile tag, up to kMaxProfileBytes) when
// that is a CMYK profile that can be read, else by the plain formula; a
// TIFF stores amounts of ink (0 for none). Inks of 8 or 16 bits a sample,
// the latter rounded to 8 bits (v x 255 / 65535), stored pixel by pixel or
// ink by ink (planar), in strips or tiles of any compression libtiff
// decodes (of a tile, only the rows that reach into the picture); inks
// past the fourth (an alpha, a spot colour) are left out. The picture
// stands as its orientation tag says, as Qt's reader turns it.
//
// ReadCmykTiff reads from the device's current position, which it puts back
// when the file is none of these: then it gives nothing, and the file is
// for Qt's reader. A device that cannot seek is left to Qt's reader too. A
// size over the image reader's allocation limit throws PictureFileError
// TooLarge before anything is allocated, and so does a buffer the reading
// needs (a row of a strip's samples, a band of a row of tiles' rows) over
// it, before that buffer is made; a strip or tile that cannot be
// decoded ends the reading, and the rows it did not reach stay black, as
// they do in a raster Qt's reader fills; std::bad_alloc when memory runs
// out.

#include "pixels/picturevalue.h"

#include <optional>

class QIODevice;

std::optional<Picture> ReadCmykTiff(QIODevice &device);
