/*
 * libtiff's client callbacks over a TiffSource, every offset counted from source.start so that
 * libtiff sees the file begin there. Writing fails and mapping is refused; closing and unmapping
 * do nothing, and faults and warnings are swallowed. OpenTiff sets up options with those handlers
 * and the allocation cap, opens read-only, and frees the options whether or not the open worked.
 */
#include "files/tiff/tiffdevice.h"

#include <QIODevice>
#include <QImageReader>

#include <cstdarg>
#include <new>

namespace {

tmsize_t readBytes(thandle_t handle, void *into, tmsize_t count)
{
    const auto *source = static_cast<TiffSource *>(handle);
    return tmsize_t(source->device->read(static_cast<char *>(into), qint64(count)));
}

tmsize_t writeNothing(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t size(thandle_t handle)
{
    const auto *source = static_cast<TiffSource *>(handle);
    return toff_t(source->device->size() - source->start);
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    const auto *source = static_cast<TiffSource *>(handle);
    qint64 to = qint64(offset);
    if (whence == SEEK_CUR)
        to += source->device->pos() - source->start;
    else if (whence == SEEK_END)
        to += source->device->size() - source->start;
    // A seek before the file's start or past its end gives -1 without moving the device.
    if (to < 0 || to > source->device->size() - source->start || !source->device->seek(source->start + to))
        return toff_t(-1);
    return toff_t(to);
}

int closeNothing(thandle_t)
{
    return 0;
}

int mapNothing(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapNothing(thandle_t, void *, toff_t) { }

int quiet(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

} // namespace

Tiff OpenTiff(TiffSource &source)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    // allocationLimit counts megabytes, so a limit of 256 caps each libtiff allocation at 256 <<
    // 20 = 268,435,456 bytes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(QImageReader::allocationLimit()) << 20);
    // "m": no memory mapping.
    TIFF *tiff = TIFFClientOpenExt("picture", "rm", &source, readBytes, writeNothing, seekTo, closeNothing, size,
                                   mapNothing, unmapNothing, options);
    TIFFOpenOptionsFree(options);
    return Tiff(tiff);
}
