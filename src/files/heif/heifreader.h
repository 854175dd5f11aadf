#pragma once
// Reading HEIF (HEVC) and AVIF (AV1) pictures with libheif.
//
// ReadHeifPicture reads the rest of device into memory and decodes the
// file's primary image, the picture a viewer shows: a grid is put together
// from its tiles, and cropped where the file says so. Thumbnails, depth
// maps, other auxiliary images and the other images of a burst or sequence
// are not opened; an alpha image is used as the picture's transparency,
// and so are the alpha images of a grid's tiles (gridtilealpha.h), where
// libheif reports no alpha for the grid.
//
// Orientation: the file's rotation (irot) and mirror (imir) are applied
// once, as libheif decodes. An Exif orientation the file also carries
// describes the same turn and is not applied again.
//
// HDR: a picture whose nclx names PQ or HLG, from the colour box (where it
// stands beside an ICC profile too) or else from the coded stream, is
// tone-mapped to sRGB from its full-depth channels as it is decoded
// (colour/hdrtosrgb.h, files/hdrraster.h), its light from the clli and
// mdcv the decoder reports; the picture then comes inSrgb, its description
// still telling what the file said. What follows is for every other
// picture.
//
// Pixels: 8-bit channels are taken as they are. Deeper channels (10 or 12
// bits, of maximum m = 2^bits - 1) are rounded to nearest on 8 bits:
// v becomes (v * 255 + (m - 1) / 2) / m, in integers (m is odd, so no
// value lies half-way). Then a pixel with transparency is composited over
// white as the other formats' are (rasterconversion.h); premultiplied
// colours take white for the coverage they lack. A monochrome picture
// becomes equal channels.
//
// Colour: the picture comes with the colour description of the file, an
// ICC profile (colr prof or rICC) of at most kMaxProfileBytes, as other
// formats' profiles are held to (a larger one is left unread), or else the
// colour primaries and transfer characteristics of an nclx colour box
// (beside a profile, only one of an HDR transfer); empty when there is
// neither. A picture whose coding stores grey levels alone (heifchroma.h)
// takes a grey profile, or an RGB one applied to the grey as R = G = B.
// The pixels are as decoded, not converted.
//
// Limits: a file larger than the image readers' allocation limit is
// refused before it is read, as if memory had run out. The primary image's
// declared size (its ispe box, turned as its irot box says) is held to the
// loader's limits (checkSize) before libheif reads the file, and the size
// libheif finds before it decodes; libheif's own security limits stay as
// they are. libheif decodes a grid's tiles on threads of its own.
//
// Throws PictureFileError: TooLarge with the size, or NoPixels, for a size
// the loader does not take; NotAPicture when the file holds no still
// picture libheif can decode (another coding, a sequence alone); Damaged
// when libheif finds the file broken or cut short, or refuses it by its
// security limits; UnreadableVariant (HeifFeature, or AvifFeature for an
// AV1-coded file) when libheif finds a feature it cannot decode;
// OutOfMemory when libheif's memory runs out. Throws
// std::bad_alloc when the picture's own memory cannot be had.

#include "colour/colourdescription.h"
#include "pixels/picturevalue.h"

#include <functional>

class QIODevice;

struct HeifPicture {
    Picture picture;
    ColourDescription colour;
    bool inSrgb = false; // an HDR picture, tone-mapped to sRGB as decoded
};

// progress, where given, hears how far the decode has come, from 0 to 1, as
// libheif tells it (a grid by its tiles), on the reading thread or on one of
// libheif's; a picture libheif decodes in one step tells only its end.
HeifPicture ReadHeifPicture(QIODevice &device, const std::function<void(double done)> &progress = {});
