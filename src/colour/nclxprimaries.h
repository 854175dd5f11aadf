#pragma once
// The colour primaries of ITU-T H.273, as an nclx description names them
// by code point, and the matrices built from their chromaticities.
//
// NclxPrimaries knows 4, 5, 6, 7, 9 (BT.2020), 11 (DCI-P3, its own white),
// 12 (Display P3, SMPTE EG 432-1) and 22; 1 and 2 (BT.709, sRGB's own) and
// every other code give none.
//
// ToD65Xyz: linear RGB of the primaries to CIE XYZ (Y of white 1), a white
// other than D65 carried to D65 by the Bradford transform, as a relative
// colorimetric conversion does.

#include "colour/matrixshaper.h"

#include <lcms2.h>

#include <optional>

struct Chromaticities {
    cmsCIExyY white;
    cmsCIExyYTRIPLE rgb;
};

std::optional<Chromaticities> NclxPrimaries(int code);

// BT.709 (sRGB's) and BT.2020 primaries, both on D65.
inline constexpr Chromaticities kBt709Primaries{kD65, kSrgbPrimaries};
inline constexpr Chromaticities kBt2020Primaries{kD65, {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}}};

// None when the chromaticities make no invertible matrix.
std::optional<Matrix> ToD65Xyz(const Chromaticities &primaries);
