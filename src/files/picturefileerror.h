#pragma once
// What reading or writing a picture file throws when it fails: the kind of
// problem, for a picture too large to open its declared size, and for a
// variant of a format that the program opens but cannot read, which
// variant it is, with its sample depth where that is what sets it apart. Every
// failure names one of these kinds, the system's own answers included
// (systemproblems.h sorts them); the sentence a person reads for each kind
// is written in filefailurewording.h alone. what() is a short English tag
// for logs and tests, never shown.

#include <cstdint>
#include <stdexcept>

// Why a picture file could not be read or written.
enum class FileProblem {
    NoFileName,     // no name was given
    Missing,        // no file of that name, or a folder in its path is missing
    NoAccess,       // the system refuses access
    NotAFile,       // a folder, a device or another kind of special file
    NameTooLong,    // the name or one of its folders is longer than allowed
    NotAPicture,    // not of a kind the program opens
    UnreadableVariant, // of a format the program opens, in a variant of it that it cannot read
    Damaged,        // of a kind the program opens, but broken or cut short
    NoPixels,       // a picture of no width or no height
    TooLarge,       // more pixels than can be opened (the size is kept)
    TooLargeForBmp, // more pixels than one BMP file can hold
    TooManyMetadataSegments, // a JPEG file with more metadata than it reads
    OutOfMemory,    // the memory ran out while reading or writing
    DiskFull,       // no room left on the disk, or a file size limit reached
    ReadOnly,       // the file or the disk may not be written
    ReadFailed,     // the system could not read the data
    WriteFailed,    // the system could not write the data
};

// The variants of the formats opened that their decoders cannot read, as far
// as a file's header tells them apart.
enum class FormatVariant {
    Unnamed,          // none that the header names
    JpegPrecision,    // a JPEG of more than 8 bits a sample (12-bit)
    JpegLossless,     // a lossless JPEG
    JpegHierarchical, // a hierarchical JPEG
    TiffSampleBits,   // a TIFF of a sample depth its reader does not take (12-bit)
    TiffCmyk16,       // a CMYK TIFF of 16 bits a sample
    BigTiff,          // a BigTIFF (64-bit offsets) its reader could not read
    BmpWithJpeg,      // a BMP that wraps a JPEG
    BmpWithPng,       // a BMP that wraps a PNG
    HeifFeature,      // a HEIF file that uses a coding feature its decoder lacks
    AvifFeature,      // the same of an AVIF file
};

class PictureFileError : public std::runtime_error
{
public:
    explicit PictureFileError(FileProblem problem, std::int64_t width = 0, std::int64_t height = 0)
        : std::runtime_error(tag(problem)), problem_(problem), width_(width), height_(height)
    {
    }

    // An UnreadableVariant; bits is the sample depth, where known, for the
    // variants told by it.
    explicit PictureFileError(FormatVariant variant, int bits = 0)
        : std::runtime_error(tag(FileProblem::UnreadableVariant)), problem_(FileProblem::UnreadableVariant),
          variant_(variant), bits_(bits)
    {
    }

    FileProblem problem() const { return problem_; }
    // Which variant an UnreadableVariant is, and its sample depth (0 when
    // unknown); Unnamed and 0 for every other problem.
    FormatVariant variant() const { return variant_; }
    int bits() const { return bits_; }
    // The declared size of a picture refused as TooLarge, 0 otherwise.
    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }

private:
    static const char *tag(FileProblem problem)
    {
        switch (problem) {
        case FileProblem::NoFileName: return "no file name";
        case FileProblem::Missing: return "missing";
        case FileProblem::NoAccess: return "no access";
        case FileProblem::NotAFile: return "not a regular file";
        case FileProblem::NameTooLong: return "name too long";
        case FileProblem::NotAPicture: return "not a picture";
        case FileProblem::UnreadableVariant: return "unreadable variant";
        case FileProblem::Damaged: return "damaged";
        case FileProblem::NoPixels: return "no pixels";
        case FileProblem::TooLarge: return "too large";
        case FileProblem::TooLargeForBmp: return "too large for BMP";
        case FileProblem::TooManyMetadataSegments: return "too many metadata segments";
        case FileProblem::OutOfMemory: return "out of memory";
        case FileProblem::DiskFull: return "disk full";
        case FileProblem::ReadOnly: return "read-only";
        case FileProblem::ReadFailed: return "read failed";
        case FileProblem::WriteFailed: return "write failed";
        }
        return "unknown";
    }

    FileProblem problem_ = FileProblem::ReadFailed;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    FormatVariant variant_ = FormatVariant::Unnamed;
    int bits_ = 0;
};
