#pragma once
// The colour description a picture file carries, as the readers hand it to
// the conversion to sRGB (srgbconversion.h): an embedded ICC profile, or
// (HEIF and AVIF) the nclx colour primaries and transfer characteristics.
// A file that carries neither has an empty description, and its pixels are
// taken as sRGB. An nclx that names PQ or HLG may stand beside a profile:
// the readers tone-map such a picture from its full depth (hdrtosrgb.h),
// and it reaches the conversion to sRGB as sRGB already. A profile describes a picture only when its colour space
// is the picture's: grey says whether the file stores grey levels alone, so
// that a grey profile is used for such a picture and an RGB one for any
// other (CMYK profiles serve the CMYK decoders, cmyktosrgb.h).

#include <QByteArray>

#include <optional>

// ITU-T H.273 code points, as an nclx colour box gives them.
struct NclxColour {
    int primaries = 2;    // 2: unspecified
    int transfer = 2;     // 2: unspecified
};

struct ColourDescription {
    QByteArray icc;                  // the profile's bytes, empty when none
    std::optional<NclxColour> nclx;  // used only when there is no profile (PQ and HLG: hdrtosrgb.h)
    bool grey = false;               // the picture's file stores grey levels alone
    bool empty() const { return icc.isEmpty() && !nclx; }
};

// The largest profile read from a file; a larger one is ignored unread.
constexpr qsizetype kMaxProfileBytes = qsizetype{8} << 20;
