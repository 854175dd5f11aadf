#pragma once
// Tiled TIFF files that Qt's reader refuses though they are sound: those in
// which one tile, decoded, holds more bytes than the whole raster Qt's
// reader would fill (TIFF lets tiles reach past the picture's right and
// bottom edges, and a small picture may lie in one large tile). Qt's reader
// takes such a tile for a damaged one. And tiled 16-bit RGB files of more
// samples a pixel than Qt's raster keeps (extra samples after the alpha),
// whose tiles Qt's reader copies at its raster's stride, skewing them.
//
// ReadTiledTiff decodes such a file's first page with libtiff into the very
// raster Qt's reader chooses for it (its format, size and colour table),
// filled as Qt's reader fills it from strips: bilevel, grey, palette and
// 16-bit RGB samples copied tile by tile, every other kind through
// libtiff's RGBA reading in the file's own orientation. So the picture is
// the one a strip-stored copy of the file gives, pixel for pixel: deep
// channels rounded to 8 bits, alpha over white and the orientation tag
// applied once, as rasterconversion.h does for every raster. Samples copied
// as stored are taken at the decoded rows' own stride, a pixel's samples
// past those the raster keeps left out, as libtiff's RGBA reading leaves
// them out.
//
// It reads from the device's current position, which it puts back when
// the file is none of these (not tiled, its tiles fit, a device that cannot
// seek, or a raster of floating-point samples, or of 16-bit samples other
// than RGB ones, which this reader does not fill): then it gives nothing,
// and the file is for Qt's reader, which refuses it as before. A size over the image
// reader's allocation limit throws PictureFileError TooLarge before the
// raster is allocated; a tile whose rows in the picture cannot be decoded
// throws Damaged, as Qt's reader refuses such a file; std::bad_alloc when
// memory runs out. Tiles copied as stored are decoded only as far as their
// rows reach into the picture, so a tile far larger than the picture costs
// those rows, not its declared size; that band of rows is held to the
// allocation limit before it is made (TooLarge), and the buffers libtiff
// allocates are held to it by the caller (tiffbuffers.h) and by libtiff's
// own limit (tiffdevice.h).

#include "pixels/picturevalue.h"

#include <optional>

class QIODevice;

std::optional<Picture> ReadTiledTiff(QIODevice &device);
