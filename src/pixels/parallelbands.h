#pragma once
// Work over many rows on every core: ForEachBand calls work(first, end) for
// bands [first, end) of rows that together cover 0..rows, each row in exactly
// one band, and returns when every band is done. The bands are of BandRows
// rows each, the last one shorter, however many threads take them: the
// calling thread and a pool of std::thread::hardware_concurrency - 1
// threads, started at the first large work, take them one after another
// until none is left, so a thread the system lets wait does not hold the
// others up: the caller waits only for bands already begun. On a machine of
// one core, when the pool is busy with another caller's work (a band that
// itself works in bands among them), or when its threads cannot be started,
// the calling thread takes the same bands alone, in order. Below
// kOneThreadBytes of work in all there is one band, work(0, rows).
//
// Bands run at the same time: work must touch nothing another band touches,
// and must not throw. A call with rows <= 0 calls nothing.

#include <cstddef>
#include <cstdint>

// The work below which one thread does it all: 1 MiB of pixels.
constexpr std::size_t kOneThreadBytes = std::size_t{1} << 20;
// About the bytes of one band: many bands a core, each long enough that
// handing it out costs nothing beside it.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;

// The rows of each band for rows rows of rowBytes each: all of them below
// kOneThreadBytes in all, otherwise kBandBytes' worth, at least one.
std::int32_t BandRows(std::int32_t rows, std::size_t rowBytes);

using BandWork = void (*)(const void *context, std::int32_t first, std::int32_t end);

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
