#pragma once
// Writing pictures as BMP files: 24 bits per pixel, rows bottom-up, each
// padded to a multiple of 4 bytes, a 40-byte information header and no
// palette. LoadPicture reads such a file back as the same picture.

#include "platform/picturevalue.h"

#include <QString>

class QIODevice;

// The outcome of a write: success, or a failure with a reason for a person.
class SaveResult
{
public:
    static SaveResult success() { return SaveResult(); }
    static SaveResult failure(QString reason) { return SaveResult(std::move(reason)); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    QString reason() const { return reason_; }

private:
    SaveResult() = default;
    explicit SaveResult(QString reason) : ok_(false), reason_(std::move(reason)) { }

    bool ok_ = true;
    QString reason_;
};

// Writes picture as a BMP file named fileName, replacing any file of that
// name whatever its extension. The data goes to a temporary file in the
// same folder, which takes the name only once every byte is written and
// flushed; on any failure the existing file keeps every byte and no
// temporary file is left. An empty picture is not written.
SaveResult SavePicture(const Picture &picture, const QString &fileName) noexcept;

// Writes picture as BMP data to device, which must be open for writing.
SaveResult WriteBmp(const Picture &picture, QIODevice &device) noexcept;
