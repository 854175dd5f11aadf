// Bytes in as a picture file: read by the program's loader; a picture of up
// to a quarter of a megapixel is then put into a picture view, given one
// effect and written as BMP into memory, which must read back as the same
// picture. A crash, a leak, a sanitizer report or a broken promise (the trap
// below) is a finding; refusing the bytes is not.

#include "picture/effecttable.h"
#include "picture/picturebox.h"
#include "files/pictureloader.h"
#include "files/picturesaver.h"
#include "pixels/pixelbuffer.h"

#include <QBuffer>
#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

// Pixel memory beyond this is refused as if the machine had no more. The
// loader takes on up to 1 GB for a picture, and a file of a hundred bytes can
// make one that large (a short run-length BMP, a truncated JPEG). Held to
// 4 MB (a megapixel), a larger picture is refused before it is decoded where
// the loader decodes into its own memory, which is the refusal it must
// survive; fuzz/run holds every other single allocation to 32 MB.
constexpr std::size_t kPixelMemoryLimit = std::size_t{4} << 20;
// Pictures up to this many pixels (512 x 512) also go through an effect, the
// writer and the reading back; larger ones are decoded alone. Under the
// sanitizers that round trip takes some 50 ms for a picture near a
// megapixel, and a run's minute is better spent on more files: the effects
// and the writer do nothing for a large picture that they do not do for a
// small one.
constexpr std::int64_t kRoundTripPixels = std::int64_t{1} << 18;

bool withinLimit(std::size_t bytes)
{
    return bytes <= kPixelMemoryLimit;
}

void check(bool promise)
{
    if (!promise)
        __builtin_trap();
}

// The pass of one of the effects, chosen by the input's length so that
// every effect meets every kind of picture. The view is in pixel units.
void applyEffect(PictureBox &view, std::size_t choice)
{
    kEffects[choice % kEffects.size()].pass(view);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The decoders' complaints about damaged input are expected, with or
    // without a category. No application object is needed: the image
    // readers, plugins included, work without one.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { });
    SetPixelAllocationFilter(withinLimit);
    SetPictureAllocationLimit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);

    Picture picture;
    try {
        picture = ReadPicture(input);
    } catch (const PictureFileError &) {
        return 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    check(!picture.isEmpty() && picture.width() > 0 && picture.height() > 0);
    if (std::int64_t(picture.width()) * picture.height() > kRoundTripPixels)
        return 0;

    try {
        PictureBox view;
        view.setPicture(picture);
        picture = Picture(); // only the view's raster from here on
        view.setScaleMode(ScaleMode::Pixels);
        const std::int32_t width = view.pixelWidth();
        const std::int32_t height = view.pixelHeight();
        applyEffect(view, size);
        check(view.pixelWidth() == width && view.pixelHeight() == height);

        const Picture result = view.image();
        const std::int64_t stride = (std::int64_t(width) * 3 + 3) / 4 * 4;
        QByteArray bmp;
        bmp.reserve(qsizetype(54 + stride * height)); // written in place, not grown copy by copy
        QBuffer output(&bmp);
        output.open(QIODevice::WriteOnly);
        try {
            WriteBmp(result, output);
        } catch (const PictureFileError &) {
            return 0; // too large for a BMP file
        } catch (const std::bad_alloc &) {
            return 0;
        }
        check(bmp.size() == 54 + stride * height);
        output.close();
        output.open(QIODevice::ReadOnly);
        check(ReadPicture(output) == result);
    } catch (const std::bad_alloc &) {
    }
    return 0;
}
