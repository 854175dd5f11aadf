// The decoding steps. The file is opened by regularfile.h, its format is
// told by pictureformats.h, a JPEG's metadata segments are counted by
// jpegsegments.h, a TIFF's strips and tiles are measured by tiffbuffers.h,
// and the decoded raster becomes a picture in rasterconversion.h, an HDR
// one in hdrraster.h; HEIF and AVIF files are read by heif/heifreader.h.

#include "files/pictureloader.h"

#include "files/bmp/bitfieldbmp.h"
#include "files/bmp/bmprows.h"
#include "files/cmykjpeg.h"
#include "colour/srgbconversion.h"
#include "files/filecolour.h"
#include "files/firstbytes.h"
#include "files/hdrraster.h"
#include "files/heif/heifreader.h"
#include "files/jpegsegments.h"
#include "files/pictureformats.h"
#include "pixels/qrgb.h"
#include "files/rasterconversion.h"
#include "files/regularfile.h"
#include "files/systemproblems.h"
#include "files/tiff/cmyktiff.h"
#include "files/tiff/tiledtiff.h"
#include "files/tiffbuffers.h"
#include "files/unreadablevariant.h"

#include <QFile>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// What the header tells before any pixel is decoded.
struct Layout {
    QSize size; // invalid when the reader cannot tell
    QImage::Format format = QImage::Format_Invalid;
    Transformations transformation = QImageIOHandler::TransformationNone;

    bool known() const
    {
        return size.isValid() && !size.isEmpty() && format > QImage::Format_Invalid && format < QImage::NImageFormats;
    }
};

// What one decoding pass gave.
struct Decoded {
    Picture picture;
    // The size and format of the raster the reader filled.
    Layout raster;
    // Whether the reader filled the zero-filled raster it was given rather
    // than one of its own, whose unwritten pixels would be whatever the
    // memory held.
    bool keptRaster = false;
};

// A file's picture as read, and the colour description that came with it.
struct Loaded {
    Picture picture;
    ColourDescription colour;
};

// The format of the picture whose first bytes are head; a file of any other
// kind is refused here, before a reader is made.
const PictureFormat &formatOf(std::string_view head)
{
    const PictureFormat *format = PictureFormatOf(head);
    if (!format)
        throw PictureFileError(FileProblem::NotAPicture);
    return *format;
}

// A reader of that one format: with detection off, no other reader is
// tried, whatever the bytes turn out to hold.
void configure(QImageReader &reader, const PictureFormat &format)
{
    reader.setFormat(format.reader);
    reader.setAutoDetectImageFormat(false);
    // The orientation is applied while converting into the picture, which
    // saves the turned copy that the reader would make.
    reader.setAutoTransform(false);
}

Layout readLayout(QImageReader &reader)
{
    Layout layout;
    const QSize size = reader.size();
    // A top-down BMP reports its height negative.
    if (size.width() > 0 && size.height() != 0)
        layout.size = QSize(size.width(), std::abs(size.height()));
    // A reader that fails on the header may answer any number here; it is
    // taken as a plain number and kept only when it names a format.
    const int format = static_cast<int>(reader.imageFormat());
    if (format > QImage::Format_Invalid && format < QImage::NImageFormats)
        layout.format = static_cast<QImage::Format>(format);
    layout.transformation = reader.transformation();
    return layout;
}

// Decodes into raster, which the reader may replace by one of its own; bits
// is the memory raster had, nullptr when it had none. Tells what was filled
// and leaves the picture to the caller.
Decoded readInto(QImageReader &reader, QImage &raster, const Layout &layout, const uchar *bits)
{
    if (!reader.read(&raster)) {
        // A file that the system could not read is told as such, not as
        // damaged data.
        const auto *file = qobject_cast<const QFileDevice *>(reader.device());
        if (file && file->error() == QFileDevice::ReadError)
            throw PictureFileError(problemOfFileDevice(*file, 0, FileProblem::ReadFailed));
        throw PictureFileError(problemOfImageReader(reader.error()));
    }
    Decoded decoded;
    decoded.raster = {raster.size(), raster.format(), layout.transformation};
    decoded.keptRaster
        = bits && raster.constBits() == bits && raster.size() == layout.size && raster.format() == layout.format;
    return decoded;
}

// A 32-bit raster of a known layout, unturned, is decoded straight into the
// picture's zero-filled memory and converted where it lies.
bool decodesInPlace(const Layout &layout)
{
    return layout.known() && layout.transformation == QImageIOHandler::TransformationNone
        && (layout.format == QImage::Format_RGB32 || layout.format == QImage::Format_ARGB32
            || layout.format == QImage::Format_ARGB32_Premultiplied);
}

Decoded decodeInPlace(QImageReader &reader, const Layout &layout)
{
    const QImage::Format format = layout.format;
    const int width = layout.size.width();
    const int height = layout.size.height();
    const std::size_t count = std::size_t(width) * std::size_t(height);
    PixelBuffer pixels(count);
    std::memset(pixels.data(), 0, count * sizeof(ColorRef));
    auto *bits = reinterpret_cast<uchar *>(pixels.data());
    QImage raster(bits, width, height, qsizetype(width) * 4, format);
    Decoded decoded = readInto(reader, raster, layout, bits);
    if (!decoded.keptRaster) {
        decoded.picture = toPicture(raster, layout.transformation);
        return decoded;
    }
    for (int y = 0; y < height; ++y) {
        ColorRef *row = pixels.data() + std::size_t(y) * std::size_t(width);
        if (format == QImage::Format_RGB32)
            FromQRgbRow(reinterpret_cast<const QRgb *>(row), row, width);
        else if (format == QImage::Format_ARGB32)
            std::transform(row, row + width, row, [](ColorRef p) { return fromArgb(QRgb(p)); });
        else
            std::transform(row, row + width, row, [](ColorRef p) { return fromPremultiplied(QRgb(p)); });
    }
    decoded.picture = Picture(width, height, std::move(pixels));
    return decoded;
}

// Any other raster: into a zero-filled image of the layout when the header
// told it, else into one the reader makes; then converted.
Decoded decodeIntoImage(QImageReader &reader, const Layout &layout)
{
    QImage raster;
    const uchar *bits = nullptr;
    if (layout.known()) {
        raster = QImage(layout.size, layout.format);
        if (raster.isNull())
            throw std::bad_alloc();
        raster.fill(0);
        bits = raster.constBits();
    }
    Decoded decoded = readInto(reader, raster, layout, bits);
    decoded.picture = toPicture(raster, layout.transformation);
    return decoded;
}

// One decoding pass over reader, which has read the header only, into a
// zero-filled raster of layout when the header told it.
Decoded decode(QImageReader &reader, const Layout &layout)
{
    if (layout.known())
        checkSize(layout.size, layout.format);
    return decodesInPlace(layout) ? decodeInPlace(reader, layout) : decodeIntoImage(reader, layout);
}

// An HDR picture (a PNG whose cICP names PQ or HLG): its raster decoded
// at full depth, 16 bits a channel, and tone-mapped into the picture.
Picture readHdr(QIODevice &device, const PictureFormat &format, const NclxColour &nclx, const ContentLight &light)
{
    QImageReader reader(&device);
    configure(reader, format);
    const Layout layout = readLayout(reader);
    if (layout.known())
        checkSize(layout.size, QImage::Format_RGBA64);
    QImage raster;
    readInto(reader, raster, layout, nullptr);
    // Four channels a pixel whatever the file holds; an opaque one's alpha
    // is full, and leaves its colours as they are.
    raster = raster.convertToFormat(QImage::Format_RGBA64);
    if (raster.isNull())
        throw std::bad_alloc();
    const HdrRaster rows{raster.constBits(), std::size_t(raster.bytesPerLine()), raster.width(), raster.height(), 16,
                         true, false};
    return ToneMappedPicture(rows, HdrToSrgb(nclx, light, 16));
}

// A file of a format that Qt's reader of its row decodes, but for a BMP of
// bit fields, whose fields are scaled by bitfieldbmp.h, a CMYK TIFF,
// whose inks cmyktiff.h converts as it decodes them, and a tiled TIFF that
// Qt's reader refuses for its tiles' size, read by tiledtiff.h; head is the
// first bytes.
Loaded readWithQt(QIODevice &device, const PictureFormat &format, std::string_view head)
{
    const qint64 start = device.pos();
    if (!device.isSequential() && tooManyJpegMetadataSegments(device))
        throw PictureFileError(FileProblem::TooManyMetadataSegments);
    // A TIFF's strips or tiles are buffers the decoder allocates whatever
    // the picture's size: held to the same limit as the picture.
    if (std::string_view(format.reader) == "tiff"
        && TiffLargestBuffer(device) > qint64(kPictureAllocationLimitMb) << 20)
        throw PictureFileError(FileProblem::TooLarge);

    // The file's profile is read first, and handed on with the decoded
    // picture; a CMYK JPEG's samples are converted as they are decoded, so
    // it leaves in sRGB already.
    const FileColour colour = ReadFileColour(device, format);
    if (colour.cmykJpeg)
        return {ReadCmykJpeg(device, colour.description.icc), {}};
    ColourDescription description = colour.description;
    if (description.nclx && IsHdrTransfer(description.nclx->transfer))
        return {readHdr(device, format, *description.nclx, colour.light), {}};
    description.stored = StoresGrey(format, head) ? StoredLevels::Grey : StoredLevels::Colour;
    if (std::string_view(format.reader) == "bmp" && IsBitfieldBmp(head))
        return {ReadBitfieldBmp(device), description};
    if (std::string_view(format.reader) == "tiff")
        if (std::optional<Picture> cmyk = ReadCmykTiff(device))
            return {std::move(*cmyk), {}};
    if (std::string_view(format.reader) == "tiff")
        if (std::optional<Picture> tiled = ReadTiledTiff(device))
            return {std::move(*tiled), description};

    // An uncompressed raster the decoder would make whole at its declared
    // size: held to the bytes the file holds.
    if (std::string_view(format.reader) == "bmp")
        CheckBmpRows(device, head);

    Decoded first;
    {
        QImageReader reader(&device);
        configure(reader, format);
        first = decode(reader, readLayout(reader));
    }
    if (first.keptRaster || device.isSequential() || !device.seek(start))
        return {std::move(first.picture), description};

    // The reader chose a raster of its own; once more into a zero-filled one
    // of the size and format it chose, so that what a damaged file leaves
    // undecoded is the same on every load.
    QImageReader reader(&device);
    configure(reader, format);
    return {decode(reader, first.raster).picture, description};
}

Loaded readFile(QIODevice &device, const ReadProgress &progress)
{
    if (!device.isReadable())
        throw PictureFileError(FileProblem::ReadFailed);
    const QByteArray headBytes = device.peek(qint64(kSignatureBytes));
    const std::string_view head(headBytes.constData(), std::size_t(headBytes.size()));
    const PictureFormat &format = formatOf(head);
    if (!format.reader) {
        HeifPicture heif = ReadHeifPicture(device, progress);
        if (heif.inSrgb)
            return {std::move(heif.picture), {}};
        return {std::move(heif.picture), std::move(heif.colour)};
    }
    try {
        return readWithQt(device, format, head);
    } catch (const PictureFileError &e) {
        // What the decoder took for damage may be a variant it lacks.
        const auto variant = e.problem() == FileProblem::Damaged ? UnreadableVariantOf(format, head) : std::nullopt;
        if (variant)
            throw PictureFileError(variant->variant, variant->bits);
        throw;
    }
}

// Every picture leaves the loader here, its colours converted to sRGB.
Picture readPicture(QIODevice &device, const ReadProgress &progress)
{
    Loaded loaded = readFile(device, progress);
    ConvertToSrgb(loaded.picture, loaded.colour);
    return std::move(loaded.picture);
}

} // namespace

void SetPictureAllocationLimit()
{
    QImageReader::setAllocationLimit(kPictureAllocationLimitMb);
}

Picture LoadPicture(const QString &fileName, const ReadProgress &progress)
{
    QFile file;
    openRegularFile(file, fileName);
    return readPicture(file, progress);
}

Picture ReadPicture(QIODevice &device, const ReadProgress &progress)
{
    return readPicture(device, progress);
}
