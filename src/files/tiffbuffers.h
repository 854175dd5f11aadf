#pragma once
// The largest buffer a TIFF file's first page makes its decoder allocate
// besides the raster it fills: one strip or one tile, whichever the page is
// made of, as decoded (rows per strip, or tile width x tile length, times
// the bytes of a row of its samples at their bits) or as stored (the
// largest of its strip or tile byte counts). The decoder asks for such a
// buffer whatever the picture's own size, so a file of a few hundred bytes
// can declare strips of hundreds of gigabytes; the loader holds this figure
// to its memory limit before the decoder runs, as it holds the picture's
// size.
//
// TiffLargestBuffer reads the first image file directory of the TIFF on
// device (classic or BigTIFF, through tiffdirectory.h) from its current
// position, and puts the device back. Only the fields it needs are read:
// every offset and count is checked against the file before anything of
// that size is read, and a directory of n entries costs n steps. A byte
// count counts for no more than the file holds: one that runs past its end
// is damage, which the decoder tells. 0 when the directory cannot be read
// (the decoder then tells the damage itself), and for a device that cannot
// seek, which is not read ahead.

#include <QtGlobal>

class QIODevice;

qint64 TiffLargestBuffer(QIODevice &device);
