#pragma once
// Which variant of its format a file is, when the decoder of a format the
// program opens has failed on it: told from the file's first bytes alone,
// so that a file of a kind its decoder lacks is named as that kind, not
// called damaged.
//
// - JPEG (its first frame header, firstbytes.h): lossless (SOF3, SOF7,
//   SOF11, SOF15), hierarchical (SOF5 to SOF7, SOF13 to SOF15) and more
//   than 8 bits a sample, in that order. Arithmetic coding is no variant:
//   the decoder reads it, so such a file that fails is damaged.
// - TIFF (its first page, firstbytes.h): CMYK (separated) of 16 bits a
//   sample, or a sample depth that is not 1, 2, 4, 8, 16 or 32 bits; else a
//   BigTIFF.
// - BMP: the compression of a Windows header of at least 40 bytes, when it
//   says the pixels are a whole JPEG (4) or PNG (5) file.
// Every other file, one whose header is cut short among them, is none of
// these: the failure stays what the decoder said.

#include "files/picturefileerror.h"

#include <optional>
#include <string_view>

struct PictureFormat;

// The variant, with its sample depth where that names it; none when the
// header tells no variant apart.
struct UnreadableVariant {
    FormatVariant variant;
    int bits = 0;
};

std::optional<UnreadableVariant> UnreadableVariantOf(const PictureFormat &format, std::string_view head);
