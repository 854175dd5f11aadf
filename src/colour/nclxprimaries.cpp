/*
 * Maps H.273 primaries code points to chromaticities, and turns chromaticities into the matrix
 * from linear RGB to XYZ. ToD65Xyz scales the primaries so that full RGB lands on the white, then
 * carries a white other than D65 to D65 by the Bradford transform. The private helpers do the
 * vector and matrix steps.
 */
#include "colour/nclxprimaries.h"

namespace {

// x, y of a chromaticity as XYZ with Y = 1.
std::array<double, 3> xyzOf(const cmsCIExyY &c)
{
    // For example, D65 (x 0.3127, y 0.3290) gives about 0.9505, 1 and 1.0891.
    return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y};
}

// The Bradford cone response matrix.
constexpr Matrix kBradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};

Matrix diagonal(double a, double b, double c)
{
    return Matrix{a, 0, 0, 0, b, 0, 0, 0, c};
}

std::array<double, 3> apply(const Matrix &m, const std::array<double, 3> &v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

} // namespace

std::optional<Chromaticities> NclxPrimaries(int code)
{
    // The white defaults to D65; only codes 4 and 11 pass their own.
    const auto p = [](double rx, double ry, double gx, double gy, double bx, double by, cmsCIExyY white = kD65) {
        return Chromaticities{white, {{rx, ry, 1.0}, {gx, gy, 1.0}, {bx, by, 1.0}}};
    };
    switch (code) {
    case 4: return p(0.67, 0.33, 0.21, 0.71, 0.14, 0.08, {0.310, 0.316, 1.0});
    case 5: return p(0.64, 0.33, 0.29, 0.60, 0.15, 0.06);
    case 6:
    case 7: return p(0.630, 0.340, 0.310, 0.595, 0.155, 0.070);
    case 9: return p(0.708, 0.292, 0.170, 0.797, 0.131, 0.046);
    case 11: return p(0.680, 0.320, 0.265, 0.690, 0.150, 0.060, {0.314, 0.351, 1.0});
    case 12: return p(0.680, 0.320, 0.265, 0.690, 0.150, 0.060);
    case 22: return p(0.630, 0.340, 0.295, 0.605, 0.155, 0.077);
    default: return std::nullopt; // 1, 2 and the unknown: BT.709, sRGB's own
    }
}

std::optional<Matrix> ToD65Xyz(const Chromaticities &primaries)
{
    const auto r = xyzOf(primaries.rgb.Red), g = xyzOf(primaries.rgb.Green), b = xyzOf(primaries.rgb.Blue);
    const Matrix columns{r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    const std::optional<Matrix> inverse = Inverse(columns);
    if (!inverse)
        return std::nullopt;
    const std::array<double, 3> white = xyzOf(primaries.white);
    // s holds how much of each primary makes white, so the scaled columns add up to the white.
    const std::array<double, 3> s = apply(*inverse, white);
    const Matrix toXyz = Product(columns, diagonal(s[0], s[1], s[2]));
    // A white that is exactly D65 needs no adaptation.
    if (primaries.white.x == kD65.x && primaries.white.y == kD65.y)
        return toXyz;
    const std::array<double, 3> from = apply(kBradford, white), to = apply(kBradford, xyzOf(kD65));
    const std::optional<Matrix> back = Inverse(kBradford);
    if (!back)
        return std::nullopt;
    // Converts to cone responses, scales each by D65's response over the source white's, and
    // converts back.
    const Matrix adapt = Product(*back, Product(diagonal(to[0] / from[0], to[1] / from[1], to[2] / from[2]), kBradford));
    return Product(adapt, toXyz);
}
