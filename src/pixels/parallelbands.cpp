#include "pixels/parallelbands.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>

namespace {

// More bands than this never pay on the machines the program runs on; the
// cap keeps the thread handles on the stack.
constexpr std::int32_t kMostBands = 64;

std::int32_t cores()
{
    static const std::int32_t count =
        std::clamp<std::int32_t>(std::int32_t(std::thread::hardware_concurrency()), 1, kMostBands);
    return count;
}

} // namespace

std::int32_t BandCount(std::int32_t rows, std::size_t rowBytes)
{
    if (rows <= 0)
        return 0;
    const std::size_t total = std::size_t(rows) * rowBytes;
    if (total < kOneThreadBytes)
        return 1;
    return std::min(cores(), rows);
}

void RunBands(std::int32_t rows, std::size_t rowBytes, BandWork work, const void *context)
{
    const std::int32_t bands = BandCount(rows, rowBytes);
    if (bands <= 0)
        return;
    if (bands == 1) {
        work(context, 0, rows);
        return;
    }
    // Band b covers [edge(b), edge(b + 1)).
    const auto edge = [rows, bands](std::int32_t b) {
        return std::int32_t(std::int64_t(rows) * b / bands);
    };
    std::array<std::thread, kMostBands> threads;
    for (std::int32_t b = 1; b < bands; ++b) {
        const std::int32_t first = edge(b), end = edge(b + 1);
        try {
            threads[std::size_t(b)] = std::thread(work, context, first, end);
        } catch (const std::system_error &) {
            work(context, first, end);
        }
    }
    work(context, 0, edge(1));
    for (std::int32_t b = 1; b < bands; ++b)
        if (threads[std::size_t(b)].joinable())
            threads[std::size_t(b)].join();
}
