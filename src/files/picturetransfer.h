#pragma once
// Picture data handed to and taken from other programs through the
// clipboard or a drag: which kinds of data, as MIME types, and the encoding
// of a picture into the kinds offered. Reading taken data is the loader's
// (ReadPicture in pictureloader.h), with all its checks and limits; nothing
// here decodes.
//
// Offered: PNG, BMP (the saver's 24-bit BMP) and JPEG, in that order, each
// encoded only when it is asked for. Taken: the kinds of the table of
// formats under the names programs give them, lossless kinds first, so that
// a program offering a picture in several kinds hands over its exact pixels.

#include "pixels/picturevalue.h"

#include <QByteArray>
#include <QString>

#include <array>

class QImage;

inline constexpr std::array<const char *, 3> kOfferedPictureTypes{"image/png", "image/bmp", "image/jpeg"};

inline constexpr std::array<const char *, 12> kTakenPictureTypes{
    "image/png",  "image/bmp", "image/x-bmp", "image/x-ms-bmp", "image/tiff", "image/webp",
    "image/gif",  "image/heic", "image/heif", "image/avif",     "image/jpeg", "image/jpg"};

// picture encoded as the offered kind mimeType: PNG (all its pixels exact,
// quickly compressed on every core: pngwriter.h), BMP as the saver writes it, or JPEG of quality 95.
// Empty for another kind or an empty picture. Throws std::bad_alloc when
// memory runs out, PictureFileError(WriteFailed) when the encoder fails.
QByteArray EncodePicture(const Picture &picture, const char *mimeType);

// A toolkit's picture data (an image another part of the same process put
// on the clipboard) as PNG data for the loader: every pixel kept. Throws as
// EncodePicture does.
QByteArray PngOfImage(const QImage &image);

// Whether fileName names a regular file whose first bytes tell a format of
// the table; false for anything that cannot be read. Reads those bytes only.
bool IsPictureFile(const QString &fileName) noexcept;
