/*
 * Converts CMYK pixels to sRGB ColorRefs, through a LinearGrid sampled from the file's CMYK
 * profile when one is given, else by a formula applied channel by channel. The built grid is held
 * by a static LastBuilt keyed on the profile's bytes, so a later picture carrying the same profile
 * gets it without sampling again.
 */
#include "colour/cmyktosrgb.h"

#include "colour/lastbuilt.h"
#include "colour/lcmshandles.h"
#include "colour/lineargrid.h"

struct CmykToSrgb::Transform {
    LinearGrid grid;
};

CmykToSrgb::CmykToSrgb(const QByteArray &icc, bool inverted) : inverted_(inverted)
{
    if (icc.isEmpty())
        return;
    static LastBuilt<Transform> last;
    // The build returns null for an unreadable profile, one that is not CMYK, or a grid that could
    // not be sampled, and convert then uses the formula.
    transform_ = last.get(DescriptionKey(icc, std::nullopt, 0), [&]() -> std::shared_ptr<const Transform> {
        auto t = std::make_shared<Transform>();
        Context context;
        Profile source = OpenProfile(context, icc);
        // 17 points a channel: 83521 nodes, sampled in some 60 ms.
        constexpr int kCmykPoints = 17;
        if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData
            || !t->grid.sample(context, source.get(), 4, kCmykPoints))
            return nullptr;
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
    // XOR with 0xFF turns a stored 255 into no ink, and 0x00 leaves the bytes as they are.
    const std::uint8_t flip = inverted_ ? 0xFF : 0x00;
    for (std::size_t i = 0; i < count; ++i, cmyk += 4) {
        // Amounts of ink, 255 full.
        const std::uint8_t ink[4] = {std::uint8_t(cmyk[0] ^ flip), std::uint8_t(cmyk[1] ^ flip),
                                     std::uint8_t(cmyk[2] ^ flip), std::uint8_t(cmyk[3] ^ flip)};
        if (transform_) {
            out[i] = transform_->grid.lookUp(ink);
            continue;
        }
        // What is left of white after the ink and the black, rounded.
        const auto left = [k = std::uint32_t(ink[3])](std::uint32_t c) { return ((255 - c) * (255 - k) + 127) / 255; };
        out[i] = MakeColorRef(left(ink[0]), left(ink[1]), left(ink[2]));
    }
}
