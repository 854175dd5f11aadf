#pragma once
// The one reader of a TIFF file's header and image file directories, for
// every look into a TIFF before its decoder runs (the first bytes' sniff,
// the profile finder, the strip and tile measure). It knows classic TIFF
// (version 42: offsets and counts of four bytes, entries of twelve) and
// BigTIFF (43: offsets and counts of eight bytes, entries of twenty), in
// either byte order ("II" little-endian, "MM" big-endian).
//
// TiffDirectory::read reads the header and the first directory from
// bytes (tiffbytes.h); nothing when they do not start with a TIFF header.
// A directory whose offset lies past the bytes holds no entries; one cut
// short holds the entries the bytes hold, at most 65,535 (as many as a
// classic directory can count, and more than any page's tags). Where a tag
// is there more than once, the first counts, as for the decoder.
//
// Values: first() and largest() read a tag of SHORT, LONG or LONG8
// numbers (any other type, or none there, gives nothing); largest() reads
// the values that lie past the entry in slices, so that a tag of a
// million values costs a million steps and a slice of memory, and gives
// nothing when they do not all lie within the bytes. bytes() gives a tag's
// BYTE or UNDEFINED values when there are at most maxCount of them and the
// bytes hold them all, else nothing.
//
// next() moves to the directory the current one names next, and is false
// at the end of the chain, at a directory already read (a chain that loops
// back), at one that lies past the bytes (which leaves no entries) and once
// the directories read hold as many bytes as the file: so
// a walk of the chain reads no more than the file's bytes, whatever its
// offsets say. Every offset and count is checked against the bytes before
// anything of that size is read or allocated.

#include "files/tiff/tiffbytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    std::array<char, 8> field{}; // the values when they fit in 4 (classic) or 8 (BigTIFF) bytes, else their offset
};

class TiffDirectory
{
public:
    enum Tag : std::uint16_t {
        ImageWidth = 256, ImageLength = 257, BitsPerSample = 258, Photometric = 262, SamplesPerPixel = 277,
        RowsPerStrip = 278, StripByteCounts = 279, PlanarConfig = 284, TileWidth = 322, TileLength = 323,
        TileByteCounts = 325, IccProfile = 34675,
    };

    static std::optional<TiffDirectory> read(const TiffBytes &bytes);

    bool big() const { return big_; }
    // The bytes of an entry's value field: 4 in a classic file, 8 in a BigTIFF.
    std::uint64_t fieldSize() const { return big_ ? 8 : 4; }

    const TiffEntry *find(std::uint16_t tag) const;
    std::optional<std::uint64_t> first(std::uint16_t tag) const;
    std::optional<std::uint64_t> largest(std::uint16_t tag) const;
    QByteArray bytes(std::uint16_t tag, std::uint64_t maxCount) const;

    bool next();

private:
    TiffDirectory(const TiffBytes &bytes, bool big, bool little) : bytes_(bytes), big_(big), little_(little) { }

    std::uint64_t number(const char *p, int size) const;
    bool readAt(std::uint64_t offset); // false when no directory's count lies there

    TiffBytes bytes_;
    bool big_;
    bool little_;
    std::vector<TiffEntry> entries_;
    std::uint64_t nextOffset_ = 0;
    std::set<std::uint64_t> visited_;
    std::uint64_t bytesRead_ = 0; // of every directory read so far
};
