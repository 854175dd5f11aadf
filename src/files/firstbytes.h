#pragma once
// What a picture file's first bytes tell of its picture before any decoder
// sees it, read from those bytes alone (the head the loader peeks, of
// kSignatureBytes): every offset and count is checked against them, and a
// fact that lies past them, or in a header that is cut short or makes no
// sense, is not known.
//
// - JpegFrameOf: the first frame header before the first scan: its marker
//   (SOF0 to SOF15), sample precision and number of components.
// - TiffPageOf: whether the file is a BigTIFF, and its first page's
//   BitsPerSample (the first value), SamplesPerPixel and Photometric tags,
//   classic or BigTIFF, either byte order.
// - StoresGrey: whether the file stores grey levels alone, for the formats
//   that say so in their header: a JPEG of one component, a PNG of colour
//   type 0 or 4 (grey, grey with alpha), a TIFF whose Photometric is 0 or 1
//   (white or black is zero). Any other file, and one whose header does not
//   tell, stores colours.

#include <cstdint>
#include <optional>
#include <string_view>

struct PictureFormat;

struct JpegFrame {
    std::uint8_t marker = 0;
    int precision = 0;
    int components = 0;
};

std::optional<JpegFrame> JpegFrameOf(std::string_view head);

struct TiffPage {
    bool big = false;
    std::optional<std::uint64_t> bitsPerSample;
    std::optional<std::uint64_t> samplesPerPixel;
    std::optional<std::uint64_t> photometric;
};

std::optional<TiffPage> TiffPageOf(std::string_view head);

bool StoresGrey(const PictureFormat &format, std::string_view head);
