/*
 * Runs each brightness row through one kernel, AVX2 or plain, chosen at the first call.
 */
#include "effects/bright.h"

#include "effects/avx2rows.h"

void BrightRow(const ColorRef *in, ColorRef *out, std::size_t n, std::int16_t flag)
{
    static const auto kernel = LUMIVEX_AVX2_OR_PLAIN(BrightRowAvx2, PlainBrightRow);
    kernel(in, out, n, flag);
}
