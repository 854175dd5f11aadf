#pragma once
// The colour description a picture file carries, as the readers hand it to
// the conversion to sRGB: an embedded ICC profile, or (HEIF and AVIF) the
// nclx colour primaries and transfer characteristics. A file that carries
// neither has an empty description, and its pixels are taken as sRGB.
//
// ConvertToSrgb turns a decoded picture, whose colours the description
// names, into sRGB in place, which is what every screen and every BMP reader
// assumes:
// - No description, an sRGB profile, nclx that names sRGB, a profile that
//   cannot be read (damaged, or of a kind that does not describe the
//   picture's colours) and nclx code points not known here all leave the
//   pixels bit for bit as they are, at the cost of reading the profile's
//   header and a few of its tags. A profile counts as sRGB when it is made
//   of colorants and tone curves, its colorants are within 0.001 of sRGB's
//   and each tone curve, at every 8-bit level, is within a quarter level of
//   sRGB's (the v2 and v4 forms, and the "sRGB IEC61966-2.1" that cameras
//   write, are all sRGB).
// - An RGB profile of colorants and tone curves (Display P3, Adobe RGB,
//   ProPhoto RGB, ...) and nclx colours go through tables: each channel's
//   level to linear light, a 3 x 3 matrix folded into those tables in fixed
//   point (1/65536 of full scale per term), then linear light to the sRGB
//   level by a table of the same step. The result is the exact conversion
//   rounded to nearest, or a level next to it where the exact value lies
//   within 0.08 of a level's half.
// - Any other RGB profile (made of tables) is sampled by LittleCMS in
//   floating point on a grid of 33 points a channel, to linear light, at the
//   profile's own rendering intent when it has a table for that intent, else
//   relative colorimetric. Pixels between the points are interpolated in
//   linear light (tetrahedra), which keeps dark colours within a level of
//   LittleCMS's floating-point conversion where its 8-bit one is up to 9
//   levels off.
// - A grey profile converts each channel as the grey level it holds, by
//   LittleCMS's floating-point conversion of the 256 levels, rounded, so
//   that a grey picture's equal channels stay equal.
// - A CMYK profile cannot describe a decoded RGB picture: CMYK samples are
//   converted while they are decoded, by CmykToSrgb, on a grid of 17 points
//   a channel, interpolated the same way (tetrahedra in C, M and Y, linearly
//   in K).
// Relative colorimetric throughout (the source's white becomes sRGB's
// white), no black point compensation; colours outside sRGB are clipped.
// A large picture is converted by two threads. The last conversion made
// (and the last CMYK one) is kept for the next picture that carries the same
// description, as the photos of one camera do: building one from a profile
// made of tables takes some 40 ms.
//
// nclx code points: primaries 1 and 2 (BT.709, taken as sRGB's), 4, 5, 6,
// 7, 9 (BT.2020), 11 (DCI-P3), 12 (Display P3, SMPTE EG 432-1) and 22;
// transfer 1, 6, 14 and 15 (the BT.709 curve), 4 and 5 (gamma 2.2 and
// 2.8), 8 (linear) and 13 and 2 (sRGB). Other primaries are taken as
// BT.709, other transfers (HDR ones among them) as sRGB's curve.

#include "pixels/colorref.h"
#include "pixels/picturevalue.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// ITU-T H.273 code points, as an nclx colour box gives them.
struct NclxColour {
    int primaries = 2;    // 2: unspecified
    int transfer = 2;     // 2: unspecified
};

struct EmbeddedColour {
    QByteArray icc;                  // the profile's bytes, empty when none
    std::optional<NclxColour> nclx;  // used only when there is no profile
    bool empty() const { return icc.isEmpty() && !nclx; }
};

// The largest profile read from a file; a larger one is ignored unread.
constexpr qsizetype kMaxProfileBytes = qsizetype{8} << 20;

// picture's colours, described by colour, as sRGB (see above). The pixels
// are changed in place when no other picture shares them, else copied.
// Throws std::bad_alloc when memory runs out.
void ConvertToSrgb(Picture &picture, const EmbeddedColour &colour);

// The conversion ConvertToSrgb makes, prepared once for rows of pixels.
class SrgbConversion
{
public:
    explicit SrgbConversion(const EmbeddedColour &colour);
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
    // The same, by two threads for a megapixel or more.
    void convertAll(const ColorRef *in, ColorRef *out, std::size_t count) const;

    struct Kernel;

private:
    std::shared_ptr<const Kernel> kernel_; // none: the identity
};

// CMYK samples (four bytes a pixel, C M Y K) as sRGB, through the file's
// profile when it is a CMYK profile that can be read, else by the plain
// formula red = (255 - C) * (255 - K) / 255 rounded to nearest (and so for
// green and blue). inverted says the file stores 255 for no ink, as Adobe
// writes CMYK JPEGs.
class CmykToSrgb
{
public:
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

// The ICC profile (v4) of the RGB colours that nclx names, to convert from;
// empty when they are sRGB's, or taken as sRGB's.
QByteArray ProfileOfNclx(const NclxColour &nclx);
