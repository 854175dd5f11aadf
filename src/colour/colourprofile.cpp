// LittleCMS reads the profiles, and its floating-point conversion is the
// reference every kernel here is built from: term tables for a profile of
// colorants and tone curves (matrixRow, the hot loop), levels for a grey
// one, a grid of linear light for any other.

#include "colour/colourprofile.h"

#include "pixels/rowkernel.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// ---- LittleCMS handles ----------------------------------------------------

// A LittleCMS context whose complaints about a damaged profile are dropped:
// such a profile is simply not used.
class Context
{
public:
    Context() : context_(cmsCreateContext(nullptr, nullptr))
    {
        if (!context_)
            throw std::bad_alloc();
        cmsSetLogErrorHandlerTHR(context_, [](cmsContext, cmsUInt32Number, const char *) { });
    }
    ~Context() { cmsDeleteContext(context_); }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    operator cmsContext() const { return context_; }

private:
    cmsContext context_;
};

struct ProfileCloser {
    void operator()(void *p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void *t) const { cmsDeleteTransform(t); }
};
using TransformHandle = std::unique_ptr<void, TransformDeleter>;

struct CurveFreer {
    void operator()(cmsToneCurve *c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

// The profile in icc, or none when LittleCMS cannot read it or it is of a
// class that does not describe a picture's colours (a device link, an
// abstract or a named-colour profile).
Profile openProfile(cmsContext context, const QByteArray &icc)
{
    if (icc.size() < 132 || icc.size() > kMaxProfileBytes)
        return nullptr;
    // A profile that declares more bytes than it has is cut short, whatever
    // of it might still be read.
    const auto *head = reinterpret_cast<const uchar *>(icc.constData());
    const qint64 declared = qint64(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
    if (declared < 132 || declared > icc.size())
        return nullptr;
    Profile profile(cmsOpenProfileFromMemTHR(context, icc.constData(), cmsUInt32Number(declared)));
    if (!profile)
        return nullptr;
    const cmsProfileClassSignature kind = cmsGetDeviceClass(profile.get());
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass)
        return nullptr;
    return profile;
}

using Matrix = std::array<double, 9>; // row after row

Matrix product(const Matrix &a, const Matrix &b)
{
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    return m;
}

std::optional<Matrix> inverse(const Matrix &m)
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

// ---- sRGB -------------------------------------------------------------------

double linearToSrgb(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// The linear light to device colours of an RGB profile of colorants and
// tone curves, as LittleCMS takes it for relative colorimetric input.
struct MatrixShaper {
    Matrix toXyz;                    // columns: the red, green and blue colorants
    std::array<cmsToneCurve *, 3> curves; // owned by the profile
};

// Whether LittleCMS takes the profile's colorants and tone curves for
// relative colorimetric input: it prefers any table it has for the intent,
// and falls back from that intent's table to the perceptual one.
bool convertsByMatrix(cmsHPROFILE profile)
{
    return cmsGetColorSpace(profile) == cmsSigRgbData && cmsGetPCS(profile) == cmsSigXYZData
        && cmsIsMatrixShaper(profile) && !cmsIsTag(profile, cmsSigDToB1Tag) && !cmsIsTag(profile, cmsSigAToB1Tag)
        && !cmsIsTag(profile, cmsSigAToB0Tag);
}

std::optional<MatrixShaper> matrixShaperOf(cmsHPROFILE profile)
{
    if (!convertsByMatrix(profile))
        return std::nullopt;
    MatrixShaper shaper{};
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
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

// A tone curve's linear light at an 8-bit level, in 0..1.
double linearAt(const cmsToneCurve *curve, int level)
{
    const float v = cmsEvalToneCurveFloat(curve, float(level) / 255.0f);
    return std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0;
}

// sRGB as LittleCMS makes it: its colorants and their inverse.
struct Srgb {
    Matrix toXyz{};
    Matrix fromXyz{};
};

const Srgb &srgb()
{
    static const Srgb value = [] {
        Context context;
        Profile profile(cmsCreate_sRGBProfileTHR(context));
        const std::optional<MatrixShaper> shaper = profile ? matrixShaperOf(profile.get()) : std::nullopt;
        if (!shaper)
            throw std::bad_alloc();
        Srgb s;
        s.toXyz = shaper->toXyz;
        s.fromXyz = *inverse(s.toXyz);
        return s;
    }();
    return value;
}

bool isSrgb(const MatrixShaper &shaper)
{
    constexpr double kColorantTolerance = 0.001;
    constexpr double kLevelTolerance = 0.25;
    for (std::size_t i = 0; i < 9; ++i)
        if (!(std::abs(shaper.toXyz[i] - srgb().toXyz[i]) <= kColorantTolerance))
            return false;
    for (const cmsToneCurve *curve : shaper.curves)
        for (int level = 0; level < 256; ++level)
            if (!(std::abs(linearToSrgb(linearAt(curve, level)) * 255 - level) <= kLevelTolerance))
                return false;
    return true;
}

// ---- nclx -----------------------------------------------------------------

struct Primaries {
    cmsCIExyY white;
    cmsCIExyYTRIPLE rgb;
};

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};

std::optional<Primaries> primariesOf(int code)
{
    const auto p = [](double rx, double ry, double gx, double gy, double bx, double by, cmsCIExyY white = kD65) {
        return Primaries{white, {{rx, ry, 1.0}, {gx, gy, 1.0}, {bx, by, 1.0}}};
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

// A transfer as LittleCMS's parametric curve: its type and parameters; none
// for sRGB's curve and those taken as it.
struct Transfer {
    int type;
    std::array<double, 5> params;
};

std::optional<Transfer> transferOf(int code)
{
    switch (code) {
    case 1:
    case 6:
    case 14:
    case 15: // the BT.709 curve, inverted: V < 0.081 ? V / 4.5 : ((V + 0.099) / 1.099) ^ (1 / 0.45)
        return Transfer{4, {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081}};
    case 4: return Transfer{1, {2.2}};
    case 5: return Transfer{1, {2.8}};
    case 8: return Transfer{1, {1.0}};
    default: return std::nullopt;
    }
}

// The profile nclx names, or none when that is sRGB.
Profile nclxProfile(cmsContext context, const NclxColour &nclx)
{
    std::optional<Primaries> primaries = primariesOf(nclx.primaries);
    const std::optional<Transfer> transfer = transferOf(nclx.transfer);
    if (!primaries && !transfer)
        return nullptr;
    if (!primaries)
        primaries = Primaries{kD65, {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}};
    const Transfer curve = transfer.value_or(Transfer{4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}});
    Curve tone(cmsBuildParametricToneCurve(context, curve.type, curve.params.data()));
    if (!tone)
        return nullptr;
    cmsToneCurve *curves[3] = {tone.get(), tone.get(), tone.get()};
    return Profile(cmsCreateRGBProfileTHR(context, &primaries->white, &primaries->rgb, curves));
}

// ---- the table kernel -------------------------------------------------------

// Three fields of kFieldBits bits in one 64-bit word: red, green and blue
// of linear light, 65536 to full scale, each plus kTermBias so that no term
// is negative and no sum carries into the next field.
constexpr int kFieldBits = 21;
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << kFieldBits) - 1;
constexpr double kScale = 65536;
constexpr std::int64_t kTermBias = std::int64_t{1} << 18;
// A term is at most this in size (before the bias), so that it and its
// bias fit in [0, 2 * kTermBias) and three of them in a field.
constexpr double kLargestTerm = double(kTermBias - 1) / kScale;
// A field's value for linear light 0: three terms' biases.
constexpr std::int64_t kZeroLevel = 3 * kTermBias;
constexpr std::size_t kEncodeEntries = std::size_t(6 * kTermBias);

// Linear light (a field of the sum) to the sRGB level: clipped to 0..1,
// rounded to nearest.
const std::uint8_t *encodeTable()
{
    static const std::vector<std::uint8_t> table = [] {
        // 0 below linear light 0, 255 above 1.
        std::vector<std::uint8_t> t(kEncodeEntries, 0);
        std::fill(t.begin() + kZeroLevel + std::int64_t(kScale), t.end(), 255);
        for (std::int64_t i = 0; i <= std::int64_t(kScale); ++i)
            t[std::size_t(kZeroLevel + i)] = std::uint8_t(std::lround(linearToSrgb(double(i) / kScale) * 255));
        return t;
    }();
    return table.data();
}

// ---- profiles made of tables: a grid of linear light --------------------

// A profile made of tables, sampled on a grid of device colours by
// LittleCMS in floating point, to sRGB's linear light: inputs channels
// (3 or 4), points per channel. Between the points a pixel's linear light
// is interpolated (tetrahedra in the first three channels, linearly in a
// fourth), clipped and looked up as its sRGB level. Interpolating linear
// light rather than sRGB levels keeps dark colours right, where sRGB's
// curve is steep: within a level of LittleCMS's floating-point conversion
// for 33 points a channel.
struct Grid {
    int inputs = 0;
    int points = 0;
    std::vector<float> values; // 3 a node, the first channel varying fastest
    std::array<std::size_t, 4> stride{};
    // Per 8-bit level: the grid cell and the place in it.
    std::array<std::uint8_t, 256> cell{};
    std::array<float, 256> fraction{};
};

// The intent a profile made of tables is converted at: its own, when it
// has a table for it, else relative colorimetric.
cmsUInt32Number intentOf(cmsHPROFILE profile)
{
    const cmsUInt32Number own = cmsGetHeaderRenderingIntent(profile);
    if (own < INTENT_ABSOLUTE_COLORIMETRIC && cmsIsCLUT(profile, own, LCMS_USED_AS_INPUT))
        return own;
    return INTENT_RELATIVE_COLORIMETRIC;
}

// sRGB's primaries with a straight tone curve: sRGB's linear light.
Profile linearSrgb(cmsContext context)
{
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    Curve straight(cmsBuildGamma(context, 1.0));
    if (!straight)
        return nullptr;
    cmsToneCurve *curves[3] = {straight.get(), straight.get(), straight.get()};
    return Profile(cmsCreateRGBProfileTHR(context, &kD65, &primaries, curves));
}

bool sampleGrid(Grid &grid, cmsContext context, cmsHPROFILE source, int inputs, int points)
{
    Profile target = linearSrgb(context);
    const bool cmyk = inputs == 4;
    // LittleCMS takes floating-point CMYK in percent.
    const float full = cmyk ? 100.0f : 1.0f;
    const cmsUInt32Number format = cmyk ? TYPE_CMYK_FLT : TYPE_RGB_FLT;
    TransformHandle transform(target ? cmsCreateTransformTHR(context, source, format, target.get(), TYPE_RGB_FLT,
                                                             intentOf(source), cmsFLAGS_NOCACHE)
                                     : nullptr);
    if (!transform)
        return false;
    std::size_t nodes = 1;
    for (int c = 0; c < inputs; ++c) {
        grid.stride[std::size_t(c)] = nodes * 3;
        nodes *= std::size_t(points);
    }
    std::vector<float> device(nodes * std::size_t(inputs));
    for (std::size_t node = 0; node < nodes; ++node) {
        std::size_t rest = node;
        for (int c = 0; c < inputs; ++c, rest /= std::size_t(points))
            device[node * std::size_t(inputs) + std::size_t(c)] = float(rest % std::size_t(points)) * full / float(points - 1);
    }
    grid.values.resize(nodes * 3);
    cmsDoTransform(transform.get(), device.data(), grid.values.data(), cmsUInt32Number(nodes));
    for (float &v : grid.values)
        v = std::isfinite(v) ? v : 0.0f;
    grid.inputs = inputs;
    grid.points = points;
    for (int level = 0; level < 256; ++level) {
        const double at = level * (points - 1) / 255.0;
        const int cell = std::min(int(at), points - 2);
        grid.cell[std::size_t(level)] = std::uint8_t(cell);
        grid.fraction[std::size_t(level)] = float(at - cell);
    }
    return true;
}

// The linear light at a device colour's place in the cell whose first node
// is origin, in its first three channels (tetrahedral interpolation).
inline void tetrahedral(const float *origin, const Grid &grid, float fx, float fy, float fz, float out[3])
{
    const std::size_t x = grid.stride[0], y = grid.stride[1], z = grid.stride[2];
    std::size_t d1, d2;
    float w0, w1, w2, w3;
    if (fx >= fy) {
        if (fy >= fz) {
            d1 = x, d2 = x + y, w0 = 1 - fx, w1 = fx - fy, w2 = fy - fz, w3 = fz;
        } else if (fx >= fz) {
            d1 = x, d2 = x + z, w0 = 1 - fx, w1 = fx - fz, w2 = fz - fy, w3 = fy;
        } else {
            d1 = z, d2 = x + z, w0 = 1 - fz, w1 = fz - fx, w2 = fx - fy, w3 = fy;
        }
    } else if (fz >= fy) {
        d1 = z, d2 = y + z, w0 = 1 - fz, w1 = fz - fy, w2 = fy - fx, w3 = fx;
    } else if (fz >= fx) {
        d1 = y, d2 = y + z, w0 = 1 - fy, w1 = fy - fz, w2 = fz - fx, w3 = fx;
    } else {
        d1 = y, d2 = x + y, w0 = 1 - fy, w1 = fy - fx, w2 = fx - fz, w3 = fz;
    }
    const std::size_t d3 = x + y + z;
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = w0 * origin[c] + w1 * origin[d1 + c] + w2 * origin[d2 + c] + w3 * origin[d3 + c];
}

// Linear light to the sRGB level, clipped.
inline std::uint32_t encodeLinear(const std::uint8_t *encode, float v)
{
    return encode[std::size_t(kZeroLevel) + std::size_t(std::clamp(v, 0.0f, 1.0f) * float(kScale) + 0.5f)];
}

// The device colour with those 8-bit levels (three, or four for CMYK).
ColorRef lookUp(const Grid &grid, const std::uint8_t *encode, const std::uint8_t *level)
{
    const float *origin = grid.values.data();
    for (int c = 0; c < grid.inputs; ++c)
        origin += grid.cell[level[c]] * grid.stride[std::size_t(c)];
    float rgb[3];
    tetrahedral(origin, grid, grid.fraction[level[0]], grid.fraction[level[1]], grid.fraction[level[2]], rgb);
    if (grid.inputs == 4) {
        float next[3];
        tetrahedral(origin + grid.stride[3], grid, grid.fraction[level[0]], grid.fraction[level[1]],
                    grid.fraction[level[2]], next);
        const float f = grid.fraction[level[3]];
        for (int c = 0; c < 3; ++c)
            rgb[c] += f * (next[c] - rgb[c]);
    }
    return MakeColorRef(encodeLinear(encode, rgb[0]), encodeLinear(encode, rgb[1]), encodeLinear(encode, rgb[2]));
}

} // namespace

// What converts a row: term tables for a matrix-shaper profile, per-channel
// levels for a grey one, or a grid for one made of tables.
struct SrgbConversion::Kernel {
    Context context;
    enum class Kind { Matrix, Levels, Grid } kind = Kind::Matrix;
    // Matrix: per input channel and level, the three output channels' terms.
    std::array<std::array<std::uint64_t, 256>, 3> terms{};
    const std::uint8_t *encode = nullptr;
    // Levels: per channel and level.
    std::array<std::array<std::uint8_t, 256>, 3> levels{};
    Grid grid;
};

namespace {

using Kernel = SrgbConversion::Kernel;

// The matrix-shaper tables from the profile's linear light to sRGB's; false
// when a term would not fit its field (a profile far outside any real one).
bool buildMatrixTables(Kernel &kernel, const MatrixShaper &shaper)
{
    const Matrix m = product(srgb().fromXyz, shaper.toXyz);
    for (double v : m)
        if (!(std::abs(v) <= kLargestTerm))
            return false;
    for (std::size_t in = 0; in < 3; ++in)
        for (int level = 0; level < 256; ++level) {
            const double linear = linearAt(shaper.curves[in], level);
            std::uint64_t word = 0;
            for (std::size_t out = 0; out < 3; ++out) {
                const std::int64_t term = std::llround(m[out * 3 + in] * linear * kScale) + kTermBias;
                word |= std::uint64_t(term) << (kFieldBits * out);
            }
            kernel.terms[in][std::size_t(level)] = word;
        }
    kernel.kind = Kernel::Kind::Matrix;
    return true;
}

// The 256 grey levels of a grey profile through LittleCMS in floating
// point, rounded, as per-channel levels.
bool buildGreyLevels(Kernel &kernel, cmsHPROFILE grey)
{
    Profile target(cmsCreate_sRGBProfileTHR(kernel.context));
    TransformHandle transform(target ? cmsCreateTransformTHR(kernel.context, grey, TYPE_GRAY_FLT, target.get(),
                                                             TYPE_RGB_FLT, intentOf(grey), cmsFLAGS_NOCACHE)
                                     : nullptr);
    if (!transform)
        return false;
    std::array<float, 256> in;
    std::array<float, 256 * 3> out;
    for (std::size_t i = 0; i < 256; ++i)
        in[i] = float(i) / 255.0f;
    cmsDoTransform(transform.get(), in.data(), out.data(), 256);
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t c = 0; c < 3; ++c) {
            const float v = std::isfinite(out[i * 3 + c]) ? std::clamp(out[i * 3 + c], 0.0f, 1.0f) : 0.0f;
            kernel.levels[c][i] = std::uint8_t(std::lround(v * 255));
        }
    kernel.kind = Kernel::Kind::Levels;
    return true;
}

// Prepares kernel for the profile; false when it leaves the colours as they
// are (sRGB, or a profile that cannot convert an RGB picture).
bool prepare(Kernel &kernel, cmsHPROFILE source)
{
    const cmsColorSpaceSignature space = cmsGetColorSpace(source);
    if (space == cmsSigGrayData)
        return buildGreyLevels(kernel, source);
    if (space != cmsSigRgbData)
        return false;
    const std::optional<MatrixShaper> shaper = matrixShaperOf(source);
    if (shaper && isSrgb(*shaper))
        return false;
    kernel.encode = encodeTable();
    if (shaper && buildMatrixTables(kernel, *shaper))
        return true;
    constexpr int kRgbPoints = 33;
    kernel.kind = Kernel::Kind::Grid;
    return sampleGrid(kernel.grid, kernel.context, source, 3, kRgbPoints);
}

// out[i] = sRGB(in[i]) for a matrix-shaper profile: the three input levels'
// terms summed field by field, each field's linear light looked up as its
// sRGB level. The channels are read and written as the bytes of the pixel
// (red first in memory), which saves the shifts and masks of taking the
// pixel apart; all of a pixel is read before any of it is written.
LUMIVEX_KERNEL void matrixRow(const Kernel &k, const ColorRef *in, ColorRef *out, std::size_t n)
{
    static_assert(std::endian::native == std::endian::little, "a ColorRef's red is its first byte");
    const std::uint8_t *encode = k.encode;
    const std::uint64_t *red = k.terms[0].data();
    const std::uint64_t *green = k.terms[1].data();
    const std::uint64_t *blue = k.terms[2].data();
    const auto *from = reinterpret_cast<const std::uint8_t *>(in);
    auto *to = reinterpret_cast<std::uint8_t *>(out);
    for (std::size_t i = 0; i < 4 * n; i += 4) {
        const std::uint64_t sum = red[from[i]] + green[from[i + 1]] + blue[from[i + 2]];
        const std::uint8_t top = from[i + 3];
        to[i] = encode[sum & kFieldMask];
        to[i + 1] = encode[sum >> kFieldBits & kFieldMask];
        to[i + 2] = encode[sum >> (2 * kFieldBits)];
        to[i + 3] = top;
    }
}

void levelRow(const Kernel &k, const ColorRef *in, ColorRef *out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = std::uint32_t(in[i]);
        out[i] = ColorRef(k.levels[0][p & 0xFF] | std::uint32_t(k.levels[1][p >> 8 & 0xFF]) << 8
                          | std::uint32_t(k.levels[2][p >> 16 & 0xFF]) << 16 | (p & 0xFF000000u));
    }
}

void gridRow(const Kernel &k, const ColorRef *in, ColorRef *out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = std::uint32_t(in[i]);
        const std::uint8_t level[3] = {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16)};
        out[i] = ColorRef(std::uint32_t(lookUp(k.grid, k.encode, level)) | (p & 0xFF000000u));
    }
}

// Below this, a second thread costs more than it saves.
constexpr std::size_t kTwoThreadPixels = std::size_t{1} << 20;

// work(begin, end) over [0, count), by two threads when count is large.
template <class Work>
void inTwo(std::size_t count, const Work &work)
{
    if (count < kTwoThreadPixels) {
        work(std::size_t{0}, count);
        return;
    }
    const std::size_t half = count / 2;
    std::thread second;
    try {
        second = std::thread([&] { work(half, count); });
    } catch (const std::system_error &) {
        work(half, count);
    }
    work(std::size_t{0}, half);
    if (second.joinable())
        second.join();
}

// The last thing built from a description, and the description.
template <class Built>
class LastBuilt
{
public:
    // What build() makes of key, or what it made of it last time.
    template <class Key, class Build>
    std::shared_ptr<const Built> get(const Key &key, const Build &build)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (key_ && *key_ == key)
                return built_;
        }
        std::shared_ptr<const Built> made = build();
        const std::lock_guard<std::mutex> lock(mutex_);
        key_ = key;
        built_ = made;
        return made;
    }

private:
    std::mutex mutex_;
    std::optional<std::pair<QByteArray, std::optional<std::pair<int, int>>>> key_;
    std::shared_ptr<const Built> built_;
};

std::shared_ptr<const Kernel> kernelFor(const EmbeddedColour &colour)
{
    auto kernel = std::make_shared<Kernel>();
    Profile source = openProfile(kernel->context, colour.icc);
    if (!source && colour.nclx)
        source = nclxProfile(kernel->context, *colour.nclx);
    if (!source || !prepare(*kernel, source.get()))
        return nullptr;
    return kernel;
}

} // namespace

SrgbConversion::SrgbConversion(const EmbeddedColour &colour)
{
    if (colour.empty())
        return;
    static LastBuilt<Kernel> last;
    std::optional<std::pair<int, int>> nclx;
    if (colour.nclx)
        nclx = std::pair(colour.nclx->primaries, colour.nclx->transfer);
    kernel_ = last.get(std::pair(colour.icc, nclx), [&] { return kernelFor(colour); });
}

SrgbConversion::~SrgbConversion() = default;

bool SrgbConversion::identity() const
{
    return !kernel_;
}

void SrgbConversion::convert(const ColorRef *in, ColorRef *out, std::size_t count) const
{
    if (!kernel_) {
        if (in != out)
            std::memmove(out, in, count * sizeof(ColorRef));
        return;
    }
    switch (kernel_->kind) {
    case Kernel::Kind::Matrix: matrixRow(*kernel_, in, out, count); break;
    case Kernel::Kind::Levels: levelRow(*kernel_, in, out, count); break;
    case Kernel::Kind::Grid: gridRow(*kernel_, in, out, count); break;
    }
}

void SrgbConversion::convertAll(const ColorRef *in, ColorRef *out, std::size_t count) const
{
    inTwo(count, [&](std::size_t begin, std::size_t end) { convert(in + begin, out + begin, end - begin); });
}

void ConvertToSrgb(Picture &picture, const EmbeddedColour &colour)
{
    if (colour.empty() || picture.isEmpty())
        return;
    const SrgbConversion conversion(colour);
    if (conversion.identity())
        return;
    const ColorRef *source = picture.bits();
    const std::size_t count = std::size_t(picture.width()) * std::size_t(picture.height());
    picture = Picture::make(
        picture.width(), picture.height(),
        [&](ColorRef *out) { conversion.convertAll(source, out, count); },
        std::move(picture));
}

// ---- CMYK ---------------------------------------------------------------------

struct CmykToSrgb::Transform {
    Context context;
    Grid grid;
    const std::uint8_t *encode = nullptr;
};

CmykToSrgb::CmykToSrgb(const QByteArray &icc, bool inverted) : inverted_(inverted)
{
    if (icc.isEmpty())
        return;
    static LastBuilt<Transform> last;
    transform_ = last.get(std::pair(icc, std::optional<std::pair<int, int>>()), [&]() -> std::shared_ptr<const Transform> {
        auto t = std::make_shared<Transform>();
        Profile source = openProfile(t->context, icc);
        // 17 points a channel: 83521 nodes, sampled in some 60 ms.
        constexpr int kCmykPoints = 17;
        if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData
            || !sampleGrid(t->grid, t->context, source.get(), 4, kCmykPoints))
            return nullptr;
        t->encode = encodeTable();
        return t;
    });
}

CmykToSrgb::~CmykToSrgb() = default;

bool CmykToSrgb::usesProfile() const
{
    return transform_ != nullptr;
}

void CmykToSrgb::convert(const std::uint8_t *cmyk, ColorRef *out, std::size_t count) const
{
    const std::uint8_t flip = inverted_ ? 0xFF : 0x00;
    for (std::size_t i = 0; i < count; ++i, cmyk += 4) {
        // Amounts of ink, 255 full.
        const std::uint8_t ink[4] = {std::uint8_t(cmyk[0] ^ flip), std::uint8_t(cmyk[1] ^ flip),
                                     std::uint8_t(cmyk[2] ^ flip), std::uint8_t(cmyk[3] ^ flip)};
        if (transform_) {
            out[i] = lookUp(transform_->grid, transform_->encode, ink);
            continue;
        }
        // What is left of white after the ink and the black, rounded.
        const auto left = [k = std::uint32_t(ink[3])](std::uint32_t c) { return ((255 - c) * (255 - k) + 127) / 255; };
        out[i] = MakeColorRef(left(ink[0]), left(ink[1]), left(ink[2]));
    }
}

// ---- nclx ---------------------------------------------------------------------

QByteArray ProfileOfNclx(const NclxColour &nclx)
{
    Context context;
    const Profile profile = nclxProfile(context, nclx);
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return QByteArray();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return QByteArray();
    return bytes;
}
