#pragma once
// A picture's colours, as its ColourDescription (colourdescription.h) names
// them, converted to sRGB, which is what every screen and every BMP reader
// assumes.
//
// The kind of conversion is chosen from the description:
// - No description, an sRGB profile (matrixshaper.h tells one), nclx that
//   names sRGB, a profile that cannot be read (damaged, or of a kind that
//   does not describe the picture's colours, CMYK among them: see
//   cmyktosrgb.h), a profile that does not fit what the file stores (a
//   grey one for a colour picture, an RGB one for grey levels where the
//   description does not take one: colourdescription.h), a
//   matrix shaper that makes no sense (matrixshaper.h: MakesSense) and
//   nclx code points not known here (nclxprofile.h) all leave the pixels
//   bit for bit as they are, at the cost of reading the profile's header
//   and a few of its tags.
// - An RGB profile of colorants and tone curves (Display P3, Adobe RGB,
//   ProPhoto RGB, ...) and nclx colours go through tables (matrixkernel.h),
//   relative colorimetric: the source's white becomes sRGB's white.
// - Any other RGB profile (made of tables) goes through a grid of linear
//   light (gridkernel.h), at the profile's own rendering intent when it has
//   a table for that intent, else relative colorimetric. An RGB profile that
//   a grey picture takes converts its equal channels as any colour.
// - A grey profile of a grey picture converts each channel as the grey
//   level it holds (greykernel.h), at its intent chosen the same way.
// No black point compensation; colours outside sRGB are clipped.
//
// A megabyte of pixels or more is converted in bands on every core
// (pixels/parallelbands.h). The last conversion made
// is kept for the next picture that carries the same description
// (lastbuilt.h).

#include "colour/colourdescription.h"
#include "pixels/colorref.h"
#include "pixels/picturevalue.h"

#include <cstddef>
#include <memory>

// picture's colours, described by colour, as sRGB (see above). The pixels
// are changed in place when no other picture shares them, else copied.
// Throws std::bad_alloc when memory runs out.
void ConvertToSrgb(Picture &picture, const ColourDescription &colour);

// The conversion ConvertToSrgb makes, prepared once for rows of pixels.
class SrgbConversion
{
public:
    explicit SrgbConversion(const ColourDescription &colour);
    ~SrgbConversion();
    SrgbConversion(const SrgbConversion &) = delete;
    SrgbConversion &operator=(const SrgbConversion &) = delete;

    // Whether the colours are sRGB already, or the description is unusable:
    // convert then copies.
    bool identity() const;
    // count pixels of in, converted, to out; in and out may be the same
    // memory. The top byte of each pixel is kept. Safe to call from several
    // threads at once.
    void convert(const ColorRef *in, ColorRef *out, std::size_t count) const;
    // The same, in bands on every core for a megabyte of pixels or more.
    void convertAll(const ColorRef *in, ColorRef *out, std::size_t count) const;

    struct Kernel;

private:
    std::shared_ptr<const Kernel> kernel_; // none: the identity
};
