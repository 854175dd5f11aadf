/*
 * Reads an RGB profile's colorants and tone curves when LittleCMS would convert it by them, and
 * judges them: MakesSense rejects damaged ones and IsSrgb spots sRGB. Both compare against one
 * sRGB built from LittleCMS's own profile on first use. Matrices are row-major 3 x 3 arrays, and
 * Product and Inverse are the arithmetic that the checks and kernels share. A MatrixShaper borrows
 * its curves from the profile, so it must not be used after that profile is closed.
 */
#include "colour/matrixshaper.h"

#include "colour/lcmshandles.h"

#include <algorithm>
#include <cmath>
#include <new>

// Each entry is row r of a times column c of b.
Matrix Product(const Matrix &a, const Matrix &b)
{
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    return m;
}

// The adjugate divided by the determinant; a determinant below 1e-9 in size, or one that is not
// finite, counts as singular.
std::optional<Matrix> Inverse(const Matrix &m)
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6])
        + m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!std::isfinite(det) || std::abs(det) < 1e-9)
        return std::nullopt;
    return Matrix{(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                  (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                  (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                  (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                  (m[0] * m[4] - m[1] * m[3]) / det};
}

// For example, linear 0.5 gives 1.055 * 0.5^(1/2.4) - 0.055, which is about 0.735.
double LinearToSrgb(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

namespace {

bool convertsByMatrix(cmsHPROFILE profile)
{
    return cmsGetColorSpace(profile) == cmsSigRgbData && cmsGetPCS(profile) == cmsSigXYZData
        && cmsIsMatrixShaper(profile) && !cmsIsTag(profile, cmsSigDToB1Tag) && !cmsIsTag(profile, cmsSigAToB1Tag)
        && !cmsIsTag(profile, cmsSigAToB0Tag);
}

// sRGB as LittleCMS makes it: its colorants and their inverse.
struct Srgb {
    Matrix toXyz{};
    Matrix fromXyz{};
};

// Built on the first call, in a context of its own that ends with the lambda; if LittleCMS cannot
// build sRGB, the failure surfaces as std::bad_alloc.
const Srgb &srgb()
{
    static const Srgb value = [] {
        Context context;
        Profile profile(cmsCreate_sRGBProfileTHR(context));
        const std::optional<MatrixShaper> shaper = profile ? MatrixShaperOf(profile.get()) : std::nullopt;
        if (!shaper)
            throw std::bad_alloc();
        Srgb s;
        s.toXyz = shaper->toXyz;
        s.fromXyz = *Inverse(s.toXyz);
        return s;
    }();
    return value;
}

} // namespace

std::optional<MatrixShaper> MatrixShaperOf(cmsHPROFILE profile)
{
    if (!convertsByMatrix(profile))
        return std::nullopt;
    MatrixShaper shaper{};
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    // Colorant c becomes column c of toXyz. A missing tag, or a coordinate that is infinite or
    // NaN, gives none.
    for (int c = 0; c < 3; ++c) {
        const auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, colorants[c]));
        auto *curve = static_cast<cmsToneCurve *>(cmsReadTag(profile, curves[c]));
        if (!xyz || !curve || !std::isfinite(xyz->X) || !std::isfinite(xyz->Y) || !std::isfinite(xyz->Z))
            return std::nullopt;
        shaper.toXyz[c] = xyz->X;
        shaper.toXyz[3 + c] = xyz->Y;
        shaper.toXyz[6 + c] = xyz->Z;
        shaper.curves[std::size_t(c)] = curve;
    }
    return shaper;
}

double LinearAt(const cmsToneCurve *curve, int level)
{
    // A result that is not finite counts as 0; any other result is held to 0..1.
    const float v = cmsEvalToneCurveFloat(curve, float(level) / 255.0f);
    return std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0;
}

const Matrix &FromXyzToSrgb()
{
    return srgb().fromXyz;
}

bool MakesSense(const MatrixShaper &shaper)
{
    // Invertible: the colorants' volume, against the box of their lengths
    // (1 when they stand at right angles), well above what the profile's
    // fixed-point numbers round to.
    const Matrix &c = shaper.toXyz;
    // The determinant is the signed volume of the three columns and never exceeds box in size. The
    // ratio is 1 when the columns stand at right angles and near 0 when they nearly lie in a
    // plane.
    const double volume = c[0] * (c[4] * c[8] - c[5] * c[7]) - c[1] * (c[3] * c[8] - c[5] * c[6])
        + c[2] * (c[3] * c[7] - c[4] * c[6]);
    double box = 1;
    for (std::size_t i = 0; i < 3; ++i)
        box *= std::sqrt(c[i] * c[i] + c[3 + i] * c[3 + i] + c[6 + i] * c[6 + i]);
    constexpr double kLeastVolume = 1e-3;
    if (!(std::abs(volume) >= kLeastVolume * box) || !Inverse(c))
        return false;
    // Finer than the 8-bit levels, so that a dip between two of them shows.
    constexpr int kSteps = 4096;
    constexpr float kRounding = 1e-5f;
    std::array<double, 3> white{};
    for (std::size_t c = 0; c < 3; ++c) {
        float last = cmsEvalToneCurveFloat(shaper.curves[c], 0.0f);
        for (int i = 1; i <= kSteps && std::isfinite(last); ++i) {
            const float v = cmsEvalToneCurveFloat(shaper.curves[c], float(i) / kSteps);
            if (!(v >= last - kRounding))
                return false;
            // Comparing each sample against the highest value so far makes a slow decline fail
            // once it adds up to more than kRounding, not only a single step down. A NaN sample
            // fails the test above.
            last = std::max(last, v);
        }
        if (!std::isfinite(last))
            return false;
        white[c] = LinearAt(shaper.curves[c], 255);
    }
    const Matrix m = Product(FromXyzToSrgb(), shaper.toXyz);
    for (std::size_t row = 0; row < 3; ++row) {
        // Row row of the matrix applied to the three curves' ends must give sRGB white, which is 1
        // in each channel.
        const double v = m[row * 3] * white[0] + m[row * 3 + 1] * white[1] + m[row * 3 + 2] * white[2];
        if (!(std::abs(v - 1.0) <= kWhiteTolerance))
            return false;
    }
    return true;
}

bool IsSrgb(const MatrixShaper &shaper)
{
    constexpr double kColorantTolerance = 0.001;
    constexpr double kLevelTolerance = 0.25;
    for (std::size_t i = 0; i < 9; ++i)
        if (!(std::abs(shaper.toXyz[i] - srgb().toXyz[i]) <= kColorantTolerance))
            return false;
    for (const cmsToneCurve *curve : shaper.curves)
        for (int level = 0; level < 256; ++level)
            if (!(std::abs(LinearToSrgb(LinearAt(curve, level)) * 255 - level) <= kLevelTolerance))
                return false;
    return true;
}
