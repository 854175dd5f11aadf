#pragma once
// Writing pictures as BMP files: 24 bits per pixel, rows bottom-up, each
// padded to a multiple of 4 bytes, a 40-byte information header and no
// palette. LoadPicture reads such a file back as the same picture.

#include "files/picturefileerror.h"
#include "pixels/picturevalue.h"

#include <QString>

class QIODevice;

// Writes picture as a BMP file named fileName, replacing any file of that
// name whatever its extension. The data goes to a temporary file in the
// same folder, which takes the name only once every byte is written and
// flushed; on any failure the existing file keeps every byte and no
// temporary file is left. An empty picture is not written. Throws
// PictureFileError naming the problem when the file cannot be written (the
// system's answers as systemproblems.h sorts them), std::bad_alloc when
// memory runs out.
void SavePicture(const Picture &picture, const QString &fileName);

// Writes picture as BMP data to device, which must be open for writing.
// Throws as SavePicture does.
void WriteBmp(const Picture &picture, QIODevice &device);
