#pragma once
// libtiff reading a QIODevice: the device as libtiff sees it is the file
// from the device's position when the source was made, read only, never
// memory-mapped. libtiff's faults and warnings go to a handler that keeps
// quiet, and every allocation it makes is held to the image reader's
// allocation limit. OpenTiff gives nothing when libtiff cannot read the
// header; it throws std::bad_alloc when memory runs out.

#include <QtGlobal>

#include <memory>

#include <tiffio.h>

class QIODevice;

struct TiffSource {
    QIODevice *device;
    qint64 start; // where the file starts on the device
};

struct CloseTiff {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, CloseTiff>;

// source must outlive the TIFF.
Tiff OpenTiff(TiffSource &source);
