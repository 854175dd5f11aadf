#pragma once
// JPEG files of four components (CMYK, or YCCK that the decoder turns into
// CMYK), decoded with libjpeg-turbo: Qt's reader turns CMYK into RGB itself,
// by a formula that takes every file's inks as inverted, before the file's
// profile could be applied.
//
// The samples go through CmykToSrgb (colour/cmyktosrgb.h): through the file's
// profile when it is a CMYK one, else by the plain formula. They are taken
// as stored inverted (255 for no ink) when the file has an Adobe (APP14)
// segment, as Adobe writes them, and as amounts of ink when it has none.
// The picture stands as its Exif orientation says, as the loader's other
// pictures do.
//
// Reads from the device's current position. The size is held to the image
// reader's allocation limit before anything is allocated (PictureFileError
// TooLarge); a stream that ends early decodes as the decoder fills what it
// does not reach; a progressive stream whose scans do not refine the
// picture in order (a scan given twice), or of more scans than encoders
// write (each scan a pass over the whole picture), and any other fault of
// the stream throw PictureFileError Damaged; std::bad_alloc when memory runs
// out. The decoder's work is in proportion to the bytes read and the
// picture's size.

#include "pixels/picturevalue.h"

#include <QByteArray>

class QIODevice;

Picture ReadCmykJpeg(QIODevice &device, const QByteArray &icc);
