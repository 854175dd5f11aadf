#pragma once
// What the boxes at the start of an ISO base-media file tell about the
// still picture it holds, read without libheif: enough for the table of
// formats to tell HEIF from AVIF, and for the HEIF reader to hold the
// picture's declared size to the loader's limits before libheif reads it.
//
// HeifCodingOf reads the file type box (ftyp), which must come first. Its
// brands (the major one and the compatible ones) name the coding: heic,
// heix, heim, heis, hevc and hevx HEVC; avif and avis AV1. When they name
// neither or both, and the structural brand mif1 or msf1 is there, the
// coding of the primary image decides: the item type of the primary item
// of the meta box (hvc1 or av01), or, for a grid, overlay or identity
// item, that of the first image it is derived from. Anything else, or a
// meta box that does not lie whole within the bytes given, is no HEIF
// picture (HeifCoding::None).
//
// HeifDeclaredSizes gives the sizes the file declares for the images that
// decoding its primary image makes, the primary's first: the image spatial
// extents (ispe) of each, and the canvas of a grid or an overlay, width and
// height exchanged where the rotation (irot) turns it a quarter; then those
// of the images it is made from and of its auxiliary images (its alpha),
// a few dozen at most. Empty when the bytes do not tell.
//
// Both take any bytes, the first of a file or all of it; every length is
// checked against them, so damaged and hostile files are safe. Plain C++.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

enum class HeifCoding { None, Hevc, Av1 };

HeifCoding HeifCodingOf(std::string_view head);

struct HeifSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::vector<HeifSize> HeifDeclaredSizes(std::string_view file);
