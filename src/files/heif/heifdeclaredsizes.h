#pragma once
// The sizes an ISO base-media file declares, read without libheif, so that
// the HEIF reader can hold the picture's declared size to the loader's
// limits before libheif reads it.
//
// HeifDeclaredSizes gives the sizes the file declares for the images that
// decoding its primary image makes, the primary's first: the image spatial
// extents (ispe) of each, and the canvas of a grid or an overlay, width and
// height exchanged where the rotation (irot) turns it a quarter; then those
// of the images it is made from and of its auxiliary images (its alpha),
// a few dozen at most. Empty when the bytes do not tell.
//
// It takes any bytes, the first of a file or all of it; every length is
// checked against them, so damaged and hostile files are safe, and its work
// is in proportion to them (a pass over the meta box for each of the few
// dozen items at most), whatever counts of items, extents and references
// the boxes declare; references that go round in a circle are followed
// once. Plain C++.

#include <cstdint>
#include <string_view>
#include <vector>

struct HeifSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::vector<HeifSize> HeifDeclaredSizes(std::string_view file);
