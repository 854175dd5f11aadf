#pragma once
// What a picture file's head tells of its colours, read from its bytes
// before its pixels are decoded: the colour description it carries, the ICC
// profile embedded in a JPEG (APP2 segments), a PNG (iCCP, inflated), a
// TIFF (the first page's profile tag, classic or BigTIFF), a WebP (ICCP,
// when its extended header says it has one) or a BMP (a version 5 header's
// embedded profile); a PNG's cICP chunk before its image data, where it
// names PQ or HLG (colour/hdrtosrgb.h), as nclx, which the loader then
// tone-maps by, with the content's light from its cLLI and mDCV chunks;
// the description of any other format is empty. Whether
// a JPEG holds four components (CMYK or YCCK) is told too: its pixels are
// then decoded by cmykjpeg.h, not by Qt's reader.
//
// The profile is only found and copied here; whether it can be used is for
// the conversion to sRGB (colour/srgbconversion.h) to tell. A profile that is cut short, declares more bytes
// than the file or than kMaxProfileBytes holds, or (PNG) fails its checksum
// or does not inflate is left out, as if the file had none. A device that
// cannot seek is not read ahead at all: its picture keeps the colours as
// decoded, a CMYK JPEG among them (Qt's reader turns its inks into RGB).
// The device is put back where it was.

#include "colour/colourdescription.h"
#include "colour/hdrtosrgb.h"

class QIODevice;
struct PictureFormat;

struct FileColour {
    ColourDescription description;
    ContentLight light;    // what a PNG says of its light (HDR pictures)
    bool cmykJpeg = false; // a JPEG of four components
};

FileColour ReadFileColour(QIODevice &device, const PictureFormat &format);
