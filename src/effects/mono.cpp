/*
 * Forwards grey and monochrome rows to one kernel each, AVX2 or plain, picked once.
 */
#include "effects/mono.h"

#include "effects/avx2rows.h"

void GreyRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    // A static local, so the processor is asked only at the first call.
    static const auto kernel = LUMIVEX_AVX2_OR_PLAIN(GreyRowAvx2, PlainGreyRow);
    kernel(in, out, n);
}

void MonoRow(const ColorRef *in, ColorRef *out, std::size_t n)
{
    static const auto kernel = LUMIVEX_AVX2_OR_PLAIN(MonoRowAvx2, PlainMonoRow);
    kernel(in, out, n);
}
