#pragma once
// The coding of the still picture an ISO base-media file holds, told from
// its first boxes without libheif: enough for the table of formats to tell
// HEIF from AVIF.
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
// It takes any bytes, the first of a file or all of it; every length is
// checked against them, so damaged and hostile files are safe. Plain C++.

#include <string_view>

enum class HeifCoding { None, Hevc, Av1 };

HeifCoding HeifCodingOf(std::string_view head);
