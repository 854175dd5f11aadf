#pragma once
// Turning the rasters that Qt's image readers decode into pictures of
// ColorRefs.
//
// A colour with transparency is composited over white, each channel rounded
// to nearest; a premultiplied colour takes white for the coverage it lacks.
// Palette entries over white; entries a raster's palette does not define
// are black, as Qt's own conversions take them. Grey levels become equal
// channels. toPicture turns and mirrors the picture by an Exif orientation
// exactly as Qt does, and converts a format without a row conversion of its
// own through ARGB32 a band of rows at a time, never as a whole copy.
//
// checkSize holds a raster of the given format, and the picture made from
// it, to the image reader's allocation limit; it and toPicture throw
// PictureFileError for a size over it (TooLarge, with the size) or of no
// pixels (NoPixels), toPicture std::bad_alloc when memory runs out.
// checkBuffer holds a decoder's buffer of that many bytes, made from sizes
// a file declares, to the same limit before it is made: TooLarge over it.
// makeBuffer makes such a buffer after that check, its bytes left unset (a
// buffer far larger than the bytes that fill it costs no time), and
// throws std::bad_alloc when memory is refused.

#include "pixels/picturevalue.h"

#include <QImage>
#include <QImageIOHandler>
#include <QRgb>
#include <QSize>

#include <cstdint>
#include <memory>

using Transformations = QImageIOHandler::Transformations;

void checkSize(QSize size, QImage::Format format);
void checkBuffer(std::uint64_t bytes);
std::unique_ptr<std::uint8_t[]> makeBuffer(std::uint64_t bytes);

// One ARGB32 colour over white.
ColorRef fromArgb(QRgb p);

// One premultiplied ARGB32 colour over white.
ColorRef fromPremultiplied(QRgb p);

// image as a picture, turned and mirrored by transformation.
Picture toPicture(const QImage &image, Transformations transformation);
