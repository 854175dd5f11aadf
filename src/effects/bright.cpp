#include "effects/bright.h"

#include "pixels/rowkernel.h"

// BrightColor's arithmetic on channels taken apart by shifts.
LUMIVEX_KERNEL
void BrightRow(const ColorRef *in, ColorRef *out, std::size_t n, std::int16_t flag)
{
    const std::int32_t delta = BrightnessDelta(flag);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = AddToChannels(ChannelsByShift(in[i]), delta);
}
