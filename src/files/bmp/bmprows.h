#pragma once
// An uncompressed BMP's rows held to the bytes its file holds. A file whose
// pixel data ends early still loads (its unread pixels are those of a zero
// pixel), but one far shorter than the rows its header declares is damaged,
// told before its picture or any row buffer is made: a header of a few
// bytes must not make the loader take and fill the memory it declares.
//
// The rule: the rows' bytes (each row padded to four bytes) may exceed the
// bytes the file holds after the start of its pixel data by at most seven
// times those bytes plus kUnheldRowBytes (64 KiB). So a file holding an
// eighth of its rows, or any file whose rows take up to 64 KiB, loads as
// before, and memory for the rows is in proportion to the file's bytes.
//
// The bytes held are counted without consuming any: from a device that can
// seek by its size, from one that cannot by peeking (the bytes up to the
// pixel data and an eighth of the rows, never more than the allocation
// limit, beyond which bytes count as not held). Throws PictureFileError:
// Damaged when the rule fails; CheckBmpRows first TooLarge or NoPixels for
// the size the header declares (rasterconversion.h), which the header alone
// tells.

#include <QIODevice>

#include <cstdint>
#include <string_view>

inline constexpr std::uint64_t kUnheldRowBytes = std::uint64_t{64} << 10;

// The bytes of height rows of width pixels of bitCount bits.
std::uint64_t BmpRowBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bitCount);

// Rows of rowBytes whose data starts skip bytes after the device's position.
void CheckRowsHeld(QIODevice &device, std::uint64_t skip, std::uint64_t rowBytes);

// The BMP whose first bytes (at least its 54 bytes of headers, where the
// file has them) are head, the device at its start. Only rasters of no
// compression or bit fields, of 1 to 32 bits, are checked; others pass, for
// their decoder to tell.
void CheckBmpRows(QIODevice &device, std::string_view head);
