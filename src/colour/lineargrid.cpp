/*
 * Samples a source profile's conversion to sRGB's linear light once, on a grid of device colours,
 * and fills the tables that lookUp reads: values for each node, stride for stepping between nodes,
 * and cell and fraction for placing an 8-bit level between two nodes. sample must have returned
 * true before lookUp is called, since until then values is empty and encode is null.
 */
#include "colour/lineargrid.h"

#include "colour/matrixshaper.h"

#include <algorithm>
#include <cmath>

namespace {

// sRGB's primaries with a straight tone curve: sRGB's linear light.
Profile linearSrgb(cmsContext context)
{
    Curve straight(cmsBuildGamma(context, 1.0));
    if (!straight)
        return nullptr;
    cmsToneCurve *curves[3] = {straight.get(), straight.get(), straight.get()};
    return Profile(cmsCreateRGBProfileTHR(context, &kD65, &kSrgbPrimaries, curves));
}

} // namespace

bool LinearGrid::sample(cmsContext context, cmsHPROFILE source, int channels, int pointsEach)
{
    Profile target = linearSrgb(context);
    const bool cmyk = channels == 4;
    // LittleCMS takes floating-point CMYK in percent.
    const float full = cmyk ? 100.0f : 1.0f;
    const cmsUInt32Number format = cmyk ? TYPE_CMYK_FLT : TYPE_RGB_FLT;
    TransformHandle transform(target ? cmsCreateTransformTHR(context, source, format, target.get(), TYPE_RGB_FLT,
                                                             TableIntent(source), cmsFLAGS_NOCACHE)
                                     : nullptr);
    if (!transform)
        return false;
    // stride[c] is 3 times the count of nodes below channel c, because each node holds 3 floats;
    // with 33 points the strides are 3, 99 and 3267.
    std::size_t nodes = 1;
    for (int c = 0; c < channels; ++c) {
        stride[std::size_t(c)] = nodes * 3;
        nodes *= std::size_t(pointsEach);
    }
    std::vector<float> device(nodes * std::size_t(channels));
    for (std::size_t node = 0; node < nodes; ++node) {
        // The node's index is split into digits in base pointsEach, lowest digit first, so the
        // first channel varies fastest; with 33 points, digit 16 gives 16/32 = 0.5, or 50 for
        // CMYK.
        std::size_t rest = node;
        for (int c = 0; c < channels; ++c, rest /= std::size_t(pointsEach))
            device[node * std::size_t(channels) + std::size_t(c)] = float(rest % std::size_t(pointsEach)) * full / float(pointsEach - 1);
    }
    values.resize(nodes * 3);
    cmsDoTransform(transform.get(), device.data(), values.data(), cmsUInt32Number(nodes));
    // No real profile's colours lie this far outside sRGB; held within it,
    // no node is so large that interpolating between two overflows.
    constexpr float kNodeLimit = 4.0f;
    for (float &v : values)
        v = std::isfinite(v) ? std::clamp(v, -kNodeLimit, kNodeLimit) : 0.0f;
    inputs = channels;
    points = pointsEach;
    // Level 128 with 33 points gives at = 16.06, so cell 16 and fraction 0.06. Level 255 gives at
    // = 32, which is held to cell 31 with fraction 1, so a cell's far node never lies past the
    // grid.
    for (int level = 0; level < 256; ++level) {
        const double at = level * (pointsEach - 1) / 255.0;
        const int first = std::min(int(at), pointsEach - 2);
        cell[std::size_t(level)] = std::uint8_t(first);
        fraction[std::size_t(level)] = float(at - first);
    }
    encode = EncodeTable();
    return true;
}
