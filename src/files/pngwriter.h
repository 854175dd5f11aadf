#pragma once
// A picture as PNG data, quickly, for another program to take (the
// clipboard, a drag): 8-bit RGB, every pixel exact.
//
// Each row is filtered by the one above it (the first row as it is), and
// the rows are deflated at zlib's level 1 in bands of about a megabyte on
// every core (pixels/parallelbands.h). Each band's deflate stream ends on a
// byte boundary (a sync flush; the last band's ends the stream), so the
// bands joined make the one zlib stream of the picture, whose checksum is
// the bands' checksums combined; it is cut into IDAT chunks of at most
// kMaxIdatBytes. A band starts without the dictionary of the one before:
// the data is a little larger than one stream's, and takes a fraction of
// the time, on one core too, of a writer that tries every filter per row.
//
// Empty for an empty picture. Throws std::bad_alloc when memory runs out.

#include "pixels/picturevalue.h"

#include <QByteArray>

#include <cstddef>

constexpr std::size_t kMaxIdatBytes = std::size_t{1} << 20;

QByteArray WritePng(const Picture &picture);
