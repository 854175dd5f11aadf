#pragma once
// The display scaler's row kernels (areascale.cpp), each a loop over a
// block of a row that the compiler vectorises (see pixels/rowkernel.h; the
// scaler's file is compiled with -O3), and the dispatchers that pick the
// instance for a count of rows or taps known only at run time.
//
// A pixel is read as the four bytes of its ColorRef in memory, and each of
// them is a lane, whichever channel it holds (the top byte, of no meaning,
// too); packLevels puts a shown pixel's four levels back into their bytes
// and makes the QRgb with qrgb.h's conversion.
//
// The first step sums source rows: addRows adds up to four whole rows to a
// carry, weighRows weighs whole rows (and a carry) by the row unit and the
// part rows by their overlaps. The second weighs the column sums:
// weighTaps by a table of float weights, a fixed number of taps a shown
// column, rounded; weighSpans in double, a part of a row at a time. Only
// the scaler includes this header.

#include "pixels/qrgb.h"
#include "pixels/rowkernel.h"

#include <QRgb>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace areakernels {

using Byte = std::uint8_t;

// The sum of rows[0..Count) at k, at most 4 * 255.
template <int Count>
inline std::uint16_t rowSum(const Byte *const *rows, std::size_t k)
{
    std::uint16_t sum = 0;
    if constexpr (Count > 0)
        sum = rows[0][k];
    if constexpr (Count > 1)
        sum = std::uint16_t(sum + rows[1][k]);
    if constexpr (Count > 2)
        sum = std::uint16_t(sum + rows[2][k]);
    if constexpr (Count > 3)
        sum = std::uint16_t(sum + rows[3][k]);
    return sum;
}

// The row kernels read several source rows at once, a cache line of each at
// a time; asking for each row's line kPrefetch bytes ahead measured faster
// than leaving the rows to the processor's own prefetching.
constexpr std::size_t kLine = 64;
constexpr std::size_t kPrefetch = 2048;

// carry[k] = (First ? 0 : carry[k]) + rows[0][k] + ... + rows[Count - 1][k].
template <int Count, bool First, class Sum>
LUMIVEX_KERNEL void addRows(Sum *carry, const Byte *const *rows, std::size_t n)
{
    for (std::size_t line = 0; line < n; line += kLine) {
        for (int r = 0; r < Count; ++r)
            PrefetchAhead(rows[r] + line, kPrefetch);
        const std::size_t end = std::min(n, line + kLine);
        for (std::size_t k = line; k < end; ++k) {
            const Sum sum = Sum(rowSum<Count>(rows, k));
            carry[k] = First ? sum : carry[k] + sum;
        }
    }
}

// out[k] = unit * ((Carry ? carry[k] : 0) + rows[0][k] + ... + rows[Count - 1][k])
//          + (Parts ? topWeight * top[k] + bottomWeight * bottom[k] : 0).
// A top part is the row above's bottom part (but in a call's first row), so
// it is in cache already.
template <int Count, bool Carry, bool Parts, class Sum>
LUMIVEX_KERNEL void weighRows(Sum *out, const Sum *carry, Sum unit, const Byte *const *rows, const Byte *top,
                              Sum topWeight, const Byte *bottom, Sum bottomWeight, std::size_t n)
{
    for (std::size_t line = 0; line < n; line += kLine) {
        for (int r = 0; r < Count; ++r)
            PrefetchAhead(rows[r] + line, kPrefetch);
        if constexpr (Parts)
            PrefetchAhead(bottom + line, kPrefetch);
        const std::size_t end = std::min(n, line + kLine);
        for (std::size_t k = line; k < end; ++k) {
            Sum sum = Sum(rowSum<Count>(rows, k));
            if constexpr (Carry)
                sum += carry[k];
            sum *= unit;
            if constexpr (Parts)
                sum += topWeight * Sum(top[k]) + bottomWeight * Sum(bottom[k]);
            out[k] = sum;
        }
    }
}

// The levels of shown columns, 4 lanes a pixel: each the weighted sum of the Taps column sums from the
// pixel's start, with a weight for each lane, rounded. sums holds the
// column sums from source column origin on. A mean lies in [0, 255] up to
// 0.0002, so + 0.5 and truncation round it to 0..255.
template <int Taps, class Sum>
LUMIVEX_KERNEL void weighTaps(const Sum *sums, std::int32_t origin, const std::int32_t *starts, const float *weights,
                              std::int32_t count, std::int32_t *levels)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const Sum *p = sums + 4 * std::ptrdiff_t(starts[i] - origin);
        const float *weight = weights + 4 * Taps * std::ptrdiff_t(i);
        float mean[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4 * Taps; k += 4)
            for (int c = 0; c < 4; ++c)
                mean[c] += weight[k + c] * float(p[k + c]);
        for (int c = 0; c < 4; ++c)
            levels[4 * std::ptrdiff_t(i) + c] = std::int32_t(mean[c] + 0.5f);
    }
}

// weighTaps, in double, for shown columns that meet more than kTableTaps
// source columns, a part at a time: adds to each shown column's means the
// weighted sums of the source columns [from, to) in its span. sums holds
// the column sums of [from, to).
template <class Sum, class Span>
LUMIVEX_KERNEL void weighSpans(const Sum *sums, std::int32_t from, std::int32_t to, const Span *spans,
                               std::int32_t count, double middleWeight, double *means)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const Span &span = spans[i];
        const std::int32_t last = span.first + span.count - 1;
        double mean[4];
        for (int c = 0; c < 4; ++c)
            mean[c] = means[4 * std::ptrdiff_t(i) + c];
        for (std::int32_t x = std::max(span.first, from); x <= last && x < to; ++x) {
            const double weight = x == span.first ? span.firstWeight : x == last ? span.lastWeight : middleWeight;
            const Sum *p = sums + 4 * std::ptrdiff_t(x - from);
            for (int c = 0; c < 4; ++c)
                mean[c] += weight * double(p[c]);
        }
        for (int c = 0; c < 4; ++c)
            means[4 * std::ptrdiff_t(i) + c] = mean[c];
    }
}

// Levels, each in 0..255, to opaque QRgb: the four lanes of each pixel back
// to the four bytes of a ColorRef, written where its QRgb goes, then qrgb.h's
// conversion of the row in place.
LUMIVEX_KERNEL
inline void packLevels(const std::int32_t *levels, std::int32_t count, QRgb *out)
{
    auto *bytes = reinterpret_cast<Byte *>(out);
    for (std::ptrdiff_t k = 0; k < 4 * std::ptrdiff_t(count); ++k)
        bytes[k] = Byte(levels[k]);
    ToQRgbRow(reinterpret_cast<const ColorRef *>(out), out, std::size_t(count));
}

// The weighTaps for this many taps, 1 to kTableTaps.
template <class Sum>
void weighTapsFor(int taps, const Sum *sums, std::int32_t origin, const std::int32_t *starts, const float *weights,
                  std::int32_t count, std::int32_t *levels)
{
    switch (taps) {
    case 1: weighTaps<1>(sums, origin, starts, weights, count, levels); break;
    case 2: weighTaps<2>(sums, origin, starts, weights, count, levels); break;
    case 3: weighTaps<3>(sums, origin, starts, weights, count, levels); break;
    case 4: weighTaps<4>(sums, origin, starts, weights, count, levels); break;
    case 5: weighTaps<5>(sums, origin, starts, weights, count, levels); break;
    case 6: weighTaps<6>(sums, origin, starts, weights, count, levels); break;
    case 7: weighTaps<7>(sums, origin, starts, weights, count, levels); break;
    default: weighTaps<8>(sums, origin, starts, weights, count, levels); break;
    }
}

// The weighRows for this count of whole rows, carry and parts.
template <class Sum>
void weighRowsFor(Sum *out, const Sum *carry, Sum unit, const Byte *const *rows, int count, const Byte *top,
                  Sum topWeight, const Byte *bottom, Sum bottomWeight, std::size_t n)
{
    const bool parts = topWeight != 0 || bottomWeight != 0;
    const auto call = [&](auto kernel) { kernel(out, carry, unit, rows, top, topWeight, bottom, bottomWeight, n); };
    if (carry) {
        call(parts ? weighRows<0, true, true, Sum> : weighRows<0, true, false, Sum>);
        return;
    }
    switch (count) {
    case 0: call(parts ? weighRows<0, false, true, Sum> : weighRows<0, false, false, Sum>); break;
    case 1: call(parts ? weighRows<1, false, true, Sum> : weighRows<1, false, false, Sum>); break;
    case 2: call(parts ? weighRows<2, false, true, Sum> : weighRows<2, false, false, Sum>); break;
    case 3: call(parts ? weighRows<3, false, true, Sum> : weighRows<3, false, false, Sum>); break;
    default: call(parts ? weighRows<4, false, true, Sum> : weighRows<4, false, false, Sum>); break;
    }
}

// The addRows for this count of rows, 1 to 4.
template <class Sum>
void addRowsFor(Sum *carry, bool first, const Byte *const *rows, int count, std::size_t n)
{
    switch (count) {
    case 1: (first ? addRows<1, true, Sum> : addRows<1, false, Sum>)(carry, rows, n); break;
    case 2: (first ? addRows<2, true, Sum> : addRows<2, false, Sum>)(carry, rows, n); break;
    case 3: (first ? addRows<3, true, Sum> : addRows<3, false, Sum>)(carry, rows, n); break;
    default: (first ? addRows<4, true, Sum> : addRows<4, false, Sum>)(carry, rows, n); break;
    }
}

} // namespace areakernels
