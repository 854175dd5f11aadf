/*
 * Builds a LittleCMS RGB profile from an nclx description's primaries and transfer, and can save
 * that profile as bytes. When neither code point is known here it gives none, so the colours stay
 * as sRGB.
 */
#include "colour/nclxprofile.h"

#include "colour/matrixshaper.h"
#include "colour/nclxprimaries.h"

#include <array>
#include <optional>

namespace {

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
        // LittleCMS's type 4 curve takes g, a, b, c and d, giving (aX + b)^g for X >= d and cX
        // below; type 1 is X^g.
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
    std::optional<Chromaticities> primaries = NclxPrimaries(nclx.primaries);
    const std::optional<Transfer> transfer = transferOf(nclx.transfer);
    // Both are taken as sRGB's, so there is nothing to convert.
    if (!primaries && !transfer)
        return nullptr;
    if (!primaries)
        primaries = kBt709Primaries;
    // sRGB's own curve in type 4's parameters, used for known primaries whose transfer is taken as
    // sRGB's.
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
    // Declared after context, so the profile is freed before its context ends.
    const Profile profile = NclxProfile(context, nclx);
    // The first save, with no buffer, only reports the size; the second fills a buffer of that
    // size.
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return QByteArray();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return QByteArray();
    return bytes;
}
