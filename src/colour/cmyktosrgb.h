#pragma once
// CMYK samples (four bytes a pixel, C M Y K) as sRGB.
//
// A CMYK profile cannot describe a decoded RGB picture: CMYK samples are
// converted while they are decoded. Through the file's profile when it is a
// CMYK profile that can be read: a LinearGrid (lineargrid.h) of 17 points a
// channel, interpolated in tetrahedra in C, M and Y and linearly in K, at
// the profile's own rendering intent when it has a table for it, else
// relative colorimetric. Else by the plain formula red = (255 - C) *
// (255 - K) / 255 rounded to nearest (and so for green and blue). The last
// conversion built from a profile is kept for the next picture with the
// same one (lastbuilt.h).

#include "pixels/colorref.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

class CmykToSrgb
{
public:
    // inverted says the file stores 255 for no ink, as Adobe writes CMYK
    // JPEGs.
    CmykToSrgb(const QByteArray &icc, bool inverted);
    ~CmykToSrgb();
    CmykToSrgb(const CmykToSrgb &) = delete;
    CmykToSrgb &operator=(const CmykToSrgb &) = delete;

    // Whether the file's profile is used.
    bool usesProfile() const;
    // count pixels; the top byte of each ColorRef is 0.
    void convert(const std::uint8_t *cmyk, ColorRef *out, std::size_t count) const;

    struct Transform;

private:
    std::shared_ptr<const Transform> transform_; // none: the plain formula
    bool inverted_;
};
