#include "effects/mono.h"

#include "pixels/rowkernel.h"

namespace {

// GreyLevel on channels taken apart by shifts. The grey of channels in
// 0..255 lies in 0..255, so RoundToInt32's range checks never act: without
// them the loops vectorise.
inline std::int32_t greyOf(ColorRef colour)
{
    const Channels c = ChannelsByShift(colour);
    return RoundToInt32InRange(GreySum(c.red, c.green, c.blue));
}

} // namespace

LUMIVEX_KERNEL
void GreyRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = greyOf(in[i]);
}

// The clamp never acts on a grey, and grey * 0x010101 is
// PackColorRef(grey, grey, grey).
LUMIVEX_KERNEL
void MonoRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = greyOf(in[i]) * 0x010101;
}
