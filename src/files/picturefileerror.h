#pragma once
// What reading or writing a picture file throws when it fails: the kind of
// problem, and for a picture too large to open its declared size. Every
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

class PictureFileError : public std::runtime_error
{
public:
    explicit PictureFileError(FileProblem problem, std::int64_t width = 0, std::int64_t height = 0)
        : std::runtime_error(tag(problem)), problem_(problem), width_(width), height_(height)
    {
    }

    FileProblem problem() const { return problem_; }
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
};
