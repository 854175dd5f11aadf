#pragma once
// Whether a HEIF or AVIF file's primary image stores grey levels alone,
// told from its coding's configuration without libheif: an HEVC image whose
// hvcC names chroma format 0 (monochrome), or an AV1 image whose av1C sets
// its mono_chrome flag. A grid, overlay or identity item is followed to the
// first image it is derived from, a few steps at most (a file may make them
// refer round in a circle), as the tiles of one picture share one coding.
// Anything else (no configuration, a box cut short, another coding) stores
// colour. Takes any bytes, the first of a file or all of it; every length is
// checked against them. Plain C++.

#include <string_view>

bool HeifStoresGrey(std::string_view file);
