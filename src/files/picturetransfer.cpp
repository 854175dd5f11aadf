/*
 * Encodes a picture into each kind offered to other programs and tells whether a file begins like
 * a known picture format. BMP data is written by the saver into an in-memory buffer, and PNG comes
 * from the banded writer. JPEG, and any toolkit image turned into PNG, go through a Qt image
 * writer into a byte array.
 */
#include "files/picturetransfer.h"

#include "files/picturefileerror.h"
#include "files/pictureformats.h"
#include "files/pngwriter.h"
#include "files/picturesaver.h"
#include "files/regularfile.h"
#include "pixels/qrgb.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cstring>
#include <new>
#include <string_view>

namespace {

// PNG quality 80 is zlib's level 1: the exact pixels, encoded in a fraction
// of the default level's time for a somewhat larger file (a toolkit's
// image, which may have an alpha channel).
constexpr int kPngQuality = 80;
constexpr int kJpegQuality = 95;

QImage imageOf(const Picture &picture)
{
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    // A null image means its pixels could not be allocated, so this is reported as running out of
    // memory.
    if (image.isNull())
        throw std::bad_alloc();
    for (std::int32_t y = 0; y < picture.height(); ++y)
        ToQRgbRow(picture.row(y), reinterpret_cast<QRgb *>(image.scanLine(y)), std::size_t(picture.width()));
    return image;
}

QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // Any encoder failure is reported as WriteFailed, without the writer's own reason.
    if (!writer.write(image))
        throw PictureFileError(FileProblem::WriteFailed);
    return bytes;
}

} // namespace

QByteArray EncodePicture(const Picture &picture, const char *mimeType)
{
    if (picture.isEmpty())
        return {};
    const std::string_view type(mimeType);
    if (type == "image/bmp") {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        WriteBmp(picture, buffer);
        return bytes;
    }
    if (type == "image/png")
        return WritePng(picture);
    if (type == "image/jpeg")
        return encode(imageOf(picture), "jpeg", kJpegQuality);
    // An unknown MIME type gives empty data, just as an empty picture does.
    return {};
}

QByteArray PngOfImage(const QImage &image)
{
    return encode(image, "png", kPngQuality);
}

bool IsPictureFile(const QString &fileName) noexcept
{
    // Every throw, whether from a missing file, a folder, a pipe or memory, becomes false, which
    // keeps the noexcept promise.
    try {
        QFile file;
        openRegularFile(file, fileName);
        // A file shorter than the signature gives fewer bytes, and the format lookup gets only
        // those.
        const QByteArray head = file.read(qint64(kSignatureBytes));
        return PictureFormatOf(std::string_view(head.constData(), std::size_t(head.size()))) != nullptr;
    } catch (...) {
        return false;
    }
}
