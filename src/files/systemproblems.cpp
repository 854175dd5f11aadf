/*
 * Sorts system error codes, file device errors and image reader errors into FileProblem values.
 * Each function returns the caller's fallback problem when nothing matches.
 */
#include "files/systemproblems.h"

#include <QFileDevice>

#include <array>
#include <cerrno>
#include <utility>

namespace {

// Looked up in order, first match wins. ENOTDIR counts as Missing because a path through a
// non-folder names no file.
constexpr std::array<std::pair<int, FileProblem>, 14> kErrnoProblems{{
    {ENOENT, FileProblem::Missing},
    {ENOTDIR, FileProblem::Missing},
    {EACCES, FileProblem::NoAccess},
    {EPERM, FileProblem::NoAccess},
    {EISDIR, FileProblem::NotAFile},
    {ENXIO, FileProblem::NotAFile},
    {ENODEV, FileProblem::NotAFile},
    {ENAMETOOLONG, FileProblem::NameTooLong},
    {ENOMEM, FileProblem::OutOfMemory},
    {ENOSPC, FileProblem::DiskFull},
    {EFBIG, FileProblem::DiskFull},
    {EDQUOT, FileProblem::DiskFull},
    {EROFS, FileProblem::ReadOnly},
    {ETXTBSY, FileProblem::ReadOnly}, // a program's file while it runs
}};

} // namespace

FileProblem problemOfErrno(int code, FileProblem otherwise)
{
    for (const auto &[known, problem] : kErrnoProblems)
        if (code == known)
            return problem;
    return otherwise;
}

// A QFileDevice gives only a message, so the message is compared against the system's text for
// each known code. For example, a message equal to ENOENT's text gives Missing.
FileProblem problemOfFileDevice(const QFileDevice &device, int code, FileProblem otherwise)
{
    const QString text = device.errorString();
    // A given code whose text matches the message is trusted first, so the code itself picks the
    // problem.
    if (code != 0 && text == qt_error_string(code))
        return problemOfErrno(code, otherwise);
    for (const auto &[known, problem] : kErrnoProblems)
        if (text == qt_error_string(known))
            return problem;
    // Only when no system text matches does Qt's own permission error count as NoAccess.
    return device.error() == QFileDevice::PermissionsError ? FileProblem::NoAccess : otherwise;
}

FileProblem problemOfImageReader(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError:
        return FileProblem::Missing;
    case QImageReader::DeviceError:
        return FileProblem::ReadFailed;
    case QImageReader::UnsupportedFormatError:
        return FileProblem::NotAPicture;
    case QImageReader::InvalidDataError:
    case QImageReader::UnknownError:
        // Invalid data, an unknown error and any other value are all taken as a damaged file.
        break;
    }
    return FileProblem::Damaged;
}
