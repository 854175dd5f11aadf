/*
 * Runs the sepia row kernel, chosen once by a static at the first call.
 */
#include "effects/sepia.h"

#include "effects/avx2rows.h"

void SepiaRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    static const auto kernel = LUMIVEX_AVX2_OR_PLAIN(SepiaRowAvx2, PlainSepiaRow);
    kernel(in, out, n);
}
