#pragma once
// The maths of an RGB profile made of colorants and tone curves (a matrix
// shaper), and the test of whether one is sRGB.
//
// MatrixShaperOf gives a profile's colorants and tone curves when LittleCMS
// converts it by them for relative colorimetric input: it is RGB with an XYZ
// connection space, and has no table that LittleCMS would prefer for that
// intent (its own, or the perceptual one it falls back to).
//
// MakesSense: the colorants make a matrix that can be inverted (their
// volume at least a thousandth of the box of their lengths), no tone
// curve ever falls (by more than float rounding), and white, the three
// curves' ends through the matrix, lands within kWhiteTolerance of sRGB's
// white in every channel of linear light. A profile that fails is damaged,
// and is not used.
//
// IsSrgb: the colorants are within 0.001 of sRGB's and each tone curve, at
// every 8-bit level, is within a quarter level of sRGB's (the v2 and v4
// forms, and the "sRGB IEC61966-2.1" that cameras write, are all sRGB).

#include <lcms2.h>

#include <array>
#include <optional>

using Matrix = std::array<double, 9>; // row after row

Matrix Product(const Matrix &a, const Matrix &b);

// None when m is singular or nearly so.
std::optional<Matrix> Inverse(const Matrix &m);

// sRGB's curve: linear light in 0..1 to the level in 0..1.
double LinearToSrgb(double v);

// sRGB's white (D65) and primaries, as LittleCMS builds sRGB from them.
inline constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};
inline constexpr cmsCIExyYTRIPLE kSrgbPrimaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};

// The linear light to device colours of a matrix-shaper profile.
struct MatrixShaper {
    Matrix toXyz;                         // columns: the red, green and blue colorants
    std::array<cmsToneCurve *, 3> curves; // owned by the profile
};

std::optional<MatrixShaper> MatrixShaperOf(cmsHPROFILE profile);

// A tone curve's linear light at an 8-bit level, in 0..1.
double LinearAt(const cmsToneCurve *curve, int level);

// XYZ to sRGB's linear light, as LittleCMS's sRGB profile makes it.
const Matrix &FromXyzToSrgb();

inline constexpr double kWhiteTolerance = 0.05;

bool MakesSense(const MatrixShaper &shaper);

bool IsSrgb(const MatrixShaper &shaper);
