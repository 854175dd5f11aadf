#pragma once
// Reading picture files into pictures of ColorRefs.
//
// The formats of pictureformats.h are read (BMP, JPEG, PNG, the first frame
// of a GIF, the first page of a TIFF, WebP, the primary image of a HEIF or
// AVIF file), each told by the file's first bytes, never by its name; a
// file of any other kind is refused before any decoder sees it, as
// NotAPicture. TIFF (classic or BigTIFF) and WebP need Qt's further image
// plugins; HEIF and AVIF are read by libheif (heif/heifreader.h), BMPs of
// bit fields by bmp/bitfieldbmp.h, each field scaled to 8 bits. Pixels with
// transparency are composited over white; palette, grey and 1-bit pictures
// become plain colours. The orientation a JPEG (Exif) or a TIFF (its
// orientation tag) records is applied, and a HEIF or AVIF file's rotation
// and mirror once, so the picture stands the way it was taken.
//
// The colours arrive in sRGB: the colour profile a file carries
// (filecolour.h) is converted by colour/srgbconversion.h, and a picture without
// one, or with an sRGB one, is left exactly as decoded; a profile is used
// only when its colour space is the picture's (grey for a file that stores
// grey levels alone, firstbytes.h). A CMYK JPEG is decoded by cmykjpeg.h,
// and a CMYK TIFF by tiff/cmyktiff.h, their inks converted on the way.
//
// A file of a format opened, in a variant of it that its decoder cannot
// read (a 12-bit or lossless JPEG, a 12-bit TIFF, a BMP that wraps a JPEG
// or PNG, ...), is told as UnreadableVariant, naming the variant
// (unreadablevariant.h), not as damaged.
//
// A JPEG with more than 1024 comment, Exif and other application segments
// is refused before it is decoded: its decoder would take minutes over them,
// and no real picture has that many. A TIFF whose strips or tiles would
// make its decoder allocate more than kPictureAllocationLimitMb for one of
// them is refused as TooLarge before it is decoded (tiffbuffers.h).
//
// A file whose pixel data ends early still loads: the pixels it does not
// reach are those of a zero-filled raster in the reader's format (black for
// colour rasters, palette entry 0 for palette rasters, white where the
// raster has an alpha channel), the same on every load. An uncompressed BMP
// far shorter than the rows it declares is told as damaged before any
// raster is made (bmp/bmprows.h).

#include "files/picturefileerror.h"
#include "pixels/picturevalue.h"

#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;


// The most memory, in megabytes, that decoding may take for the raster the
// image reader fills, and for the picture made from it. A 100-megapixel
// photo fits; a header claiming much more fails before anything is
// allocated.
constexpr int kPictureAllocationLimitMb = 1024;

// Sets that limit as Qt's image readers' allocation limit, a value for the
// whole process that every decoder reads on whatever thread it runs (and
// the loader's own checks with it). Called once by each program that reads
// pictures, at the start of main, before any thread starts; nothing writes
// it after, so that no read races a write. Without it Qt's own default
// limit holds.
void SetPictureAllocationLimit();

// How far a read has come, from 0 to 1, called on the reading thread where
// the decoder reports it (HEIF and AVIF, by their tiles), never for the
// other formats. Empty: nothing is told.
using ReadProgress = std::function<void(double done)>;

// The picture in fileName at its own pixel size. Only a regular file is
// opened (a named pipe, a folder or a device fails at once, without
// blocking). Throws PictureFileError naming the problem when the file is
// missing, unreadable, of another kind, no picture, damaged or too large;
// std::bad_alloc when memory runs out.
// The read may run on any thread; progress is called on that thread.
Picture LoadPicture(const QString &fileName, const ReadProgress &progress = {});

// The same for a device open for reading, from its current position: the
// same checks, limits and conversions, whatever the bytes came from (a
// pasted picture's data, say).
Picture ReadPicture(QIODevice &device, const ReadProgress &progress = {});
