#include "colour/srgbconversion.h"

#include "colour/greykernel.h"
#include "colour/gridkernel.h"
#include "colour/lastbuilt.h"
#include "colour/lcmshandles.h"
#include "colour/matrixkernel.h"
#include "colour/matrixshaper.h"
#include "colour/nclxprofile.h"

#include "pixels/parallelbands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <variant>

// What converts a row: one of the three kinds.
struct SrgbConversion::Kernel {
    std::variant<MatrixKernel, GreyKernel, GridKernel> kind;
};

namespace {

using Kernel = SrgbConversion::Kernel;

// Whether a profile of colour space describes what the file stores.
bool fits(std::uint32_t space, StoredLevels stored)
{
    const bool rgb = space == std::uint32_t(cmsSigRgbData), grey = space == std::uint32_t(cmsSigGrayData);
    switch (stored) {
    case StoredLevels::Colour:
        return rgb;
    case StoredLevels::Grey:
        return grey;
    case StoredLevels::GreyOrRgb:
        return grey || rgb;
    }
    return false;
}

// The kernel for the profile, of a picture whose file stores what stored
// says; none when it leaves the colours as they are (sRGB, a profile that
// does not fit what the file stores, or a matrix shaper that makes no
// sense). An RGB profile on grey levels converts their equal channels.
std::shared_ptr<const Kernel> kernelOf(cmsContext context, cmsHPROFILE source, StoredLevels stored)
{
    const auto made = [](auto kernel) -> std::shared_ptr<const Kernel> {
        if (!kernel)
            return nullptr;
        return std::make_shared<const Kernel>(Kernel{std::move(*kernel)});
    };
    // A whole number, not the enumeration: a file may hold any value here.
    const std::uint32_t space = cmsGetColorSpace(source);
    if (!fits(space, stored))
        return nullptr;
    if (space == std::uint32_t(cmsSigGrayData))
        return made(GreyKernel::Of(context, source));
    const std::optional<MatrixShaper> shaper = MatrixShaperOf(source);
    if (shaper && (!MakesSense(*shaper) || IsSrgb(*shaper)))
        return nullptr;
    if (shaper)
        if (std::optional<MatrixKernel> kernel = MatrixKernel::Of(*shaper))
            return made(std::move(kernel));
    return made(GridKernel::Of(context, source));
}

std::shared_ptr<const Kernel> kernelFor(const ColourDescription &colour)
{
    Context context;
    Profile source = OpenProfile(context, colour.icc);
    if (source)
        return kernelOf(context, source.get(), colour.stored);
    // nclx names RGB colours, which a grey picture's equal channels are too.
    source = colour.nclx ? NclxProfile(context, *colour.nclx) : nullptr;
    return source ? kernelOf(context, source.get(), StoredLevels::Colour) : nullptr;
}

// Pixels a row when a run of pixels is worked in bands of rows.
constexpr std::size_t kRunPixels = 4096;

} // namespace

SrgbConversion::SrgbConversion(const ColourDescription &colour)
{
    if (colour.empty())
        return;
    static LastBuilt<Kernel> last;
    std::optional<std::pair<int, int>> nclx;
    if (colour.nclx)
        nclx = std::pair(colour.nclx->primaries, colour.nclx->transfer);
    kernel_ = last.get(DescriptionKey(colour.icc, nclx, int(colour.stored)), [&] { return kernelFor(colour); });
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
    std::visit([&](const auto &kernel) { kernel.convert(in, out, count); }, kernel_->kind);
}

void SrgbConversion::convertAll(const ColorRef *in, ColorRef *out, std::size_t count) const
{
    // The run as rows of kRunPixels, the last one shorter, in bands on every core.
    const std::size_t rows = (count + kRunPixels - 1) / kRunPixels;
    if (rows > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        convert(in, out, count);
        return;
    }
    ForEachBand(std::int32_t(rows), kRunPixels * sizeof(ColorRef), [&](std::int32_t first, std::int32_t end) {
        const std::size_t begin = std::size_t(first) * kRunPixels;
        convert(in + begin, out + begin, std::min(count, std::size_t(end) * kRunPixels) - begin);
    });
}

void ConvertToSrgb(Picture &picture, const ColourDescription &colour)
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
