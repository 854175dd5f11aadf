#pragma once
// How a picture file should look once opened, worked out without the
// program's loader: each format decoded by its own library (libheif for HEIF
// and AVIF, libjpeg-turbo, libpng, libtiff, libwebp, giflib; BMP by the few
// lines of header reading below, as no BMP library is at hand), then the
// steps every picture goes through, done here in the plainest way:
// - deeper channels rounded to 8 bits (v * 255 / max, to nearest);
// - transparency composited over white, each channel rounded to nearest;
// - the colour description converted to sRGB by LittleCMS in floating
//   point: relative colorimetric, or a table profile's own intent where it
//   has a table for it; a profile whose colour space is not the picture's is
//   ignored (an RGB profile fits any picture, as its channels are RGB; a
//   grey one a picture whose file stores grey levels alone); nclx colours
//   through a profile made here from the code points; a grey profile
//   converts each channel as the grey level it holds;
// - CMYK inks (a JPEG's without a profile, a TIFF's with or without)
//   through the CMYK profile the same way, else by the plain formula
//   (255 - C) * (255 - K) / 255, rounded;
// - a JPEG's Exif orientation applied (libheif applies HEIF's own, libtiff
//   a TIFF's).
//
// Decode throws std::runtime_error, naming the file, for a file it cannot
// decode or a feature it does not know; it never guesses.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct ReferencePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // 3 bytes a pixel, rows top to bottom
    QString colour;                // what the colours went through, for messages
    bool converted = false;        // whether a conversion to sRGB changed them
};

ReferencePicture DecodeReference(const QString &fileName);
