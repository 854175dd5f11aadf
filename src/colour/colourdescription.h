#pragma once
// The colour description a picture file carries, as the readers hand it to
// the conversion to sRGB (srgbconversion.h): an embedded ICC profile, or
// (HEIF and AVIF) the nclx colour primaries and transfer characteristics.
// A file that carries neither has an empty description, and its pixels are
// taken as sRGB. An nclx that names PQ or HLG may stand beside a profile:
// the readers tone-map such a picture from its full depth (hdrtosrgb.h),
// and it reaches the conversion to sRGB as sRGB already. A profile
// describes a picture only when its colour space fits what the file stores
// (stored): an RGB profile for colours, a grey one for grey levels alone;
// HEIF and AVIF take either for grey levels, an RGB profile applying to the
// grey as R = G = B, as their own libraries apply it (CMYK profiles serve
// the CMYK decoders, cmyktosrgb.h).

#include <QByteArray>

#include <optional>

// ITU-T H.273 code points, as an nclx colour box gives them.
struct NclxColour {
    int primaries = 2;    // 2: unspecified
    int transfer = 2;     // 2: unspecified
};

// What a picture's file stores, and so which profiles describe it.
enum class StoredLevels {
    Colour,      // takes an RGB profile
    Grey,        // grey levels alone: takes a grey profile
    GreyOrRgb,   // grey levels alone: takes a grey profile, or an RGB one as R = G = B
};

struct ColourDescription {
    QByteArray icc;                  // the profile's bytes, empty when none
    std::optional<NclxColour> nclx;  // used only when there is no profile (PQ and HLG: hdrtosrgb.h)
    StoredLevels stored = StoredLevels::Colour;
    bool empty() const { return icc.isEmpty() && !nclx; }
};

// The largest profile read from a file; a larger one is ignored unread.
constexpr qsizetype kMaxProfileBytes = qsizetype{8} << 20;
