#include "colour/nclxprofile.h"

#include "colour/matrixshaper.h"

#include <array>
#include <optional>

namespace {

struct Primaries {
    cmsCIExyY white;
    cmsCIExyYTRIPLE rgb;
};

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

} // namespace

Profile NclxProfile(cmsContext context, const NclxColour &nclx)
{
    std::optional<Primaries> primaries = primariesOf(nclx.primaries);
    const std::optional<Transfer> transfer = transferOf(nclx.transfer);
    if (!primaries && !transfer)
        return nullptr;
    if (!primaries)
        primaries = Primaries{kD65, kSrgbPrimaries};
    const Transfer curve = transfer.value_or(Transfer{4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}});
    Curve tone(cmsBuildParametricToneCurve(context, curve.type, curve.params.data()));
    if (!tone)
        return nullptr;
    cmsToneCurve *curves[3] = {tone.get(), tone.get(), tone.get()};
    return Profile(cmsCreateRGBProfileTHR(context, &primaries->white, &primaries->rgb, curves));
}

QByteArray ProfileOfNclx(const NclxColour &nclx)
{
    Context context;
    const Profile profile = NclxProfile(context, nclx);
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return QByteArray();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return QByteArray();
    return bytes;
}
