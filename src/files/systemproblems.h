#pragma once
// The kinds of failure that the system's and Qt's answers stand for, so
// that a failed read or write names a FileProblem, never the system's own
// text.
//
// problemOfErrno: missing (ENOENT, ENOTDIR), no access (EACCES, EPERM), a
// folder or device (EISDIR, ENXIO, ENODEV), name too long (ENAMETOOLONG),
// out of memory (ENOMEM), disk full (ENOSPC, EFBIG, EDQUOT), read-only
// (EROFS, and ETXTBSY: a program's file while it runs); any other code (an
// input/output error, say) is the problem the caller gives as otherwise.
//
// problemOfFileDevice: Qt words a failed system call by the text of its
// errno, and its clean-up after the call may change errno before the caller
// looks. The code the caller saw is taken when its text is the device's;
// else the code whose text the device gives; else a refusal of rights
// (PermissionsError) is no access, and anything else the caller's otherwise.
//
// problemOfImageReader: damaged data, a kind the reader does not decode, a
// device that could not be read or a missing file; an error the reader
// cannot name is taken as damaged data.

#include "files/picturefileerror.h"

#include <QImageReader>

class QFileDevice;

FileProblem problemOfErrno(int code, FileProblem otherwise);

FileProblem problemOfFileDevice(const QFileDevice &device, int code, FileProblem otherwise);

FileProblem problemOfImageReader(QImageReader::ImageReaderError error);
