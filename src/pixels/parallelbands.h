#pragma once
// Work over many rows split into bands, one band a core: ForEachBand calls
// work(first, end) for disjoint bands [first, end) of rows that together
// cover 0..rows, each band once, and returns when every band is done. The
// calling thread takes one band and new threads the others, up to
// std::thread::hardware_concurrency bands; below kOneThreadBytes of work in
// all, or on a machine of one core, the calling thread does everything in
// one call, work(0, rows). Starting a thread costs tens of microseconds,
// against the milliseconds a megabyte of pixels takes from memory. When a
// thread cannot be started, the calling thread does that band too.
//
// The bands run at the same time: work must touch nothing another band
// touches, and must not throw. Bands are in row order; band sizes differ by
// at most one row. A call with rows <= 0 calls nothing.

#include <cstddef>
#include <cstdint>

// The work below which one thread does it all: 1 MiB of pixels.
constexpr std::size_t kOneThreadBytes = std::size_t{1} << 20;

using BandWork = void (*)(const void *context, std::int32_t first, std::int32_t end);

// How many bands ForEachBand makes of rows rows of rowBytes each.
std::int32_t BandCount(std::int32_t rows, std::size_t rowBytes);

// The untyped form: work(context, first, end) for each band.
void RunBands(std::int32_t rows, std::size_t rowBytes, BandWork work, const void *context);

template <class Work>
void ForEachBand(std::int32_t rows, std::size_t rowBytes, const Work &work)
{
    RunBands(
        rows, rowBytes,
        [](const void *context, std::int32_t first, std::int32_t end) {
            (*static_cast<const Work *>(context))(first, end);
        },
        &work);
}
