#include "pixels/pixelbuffer.h"

#include "pixels/largepages.h"

#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>

namespace {

// Blocks below this size come and go through the ordinary allocator.
constexpr std::size_t kPoolMinimum = std::size_t{1} << 20;
// Two blocks: enough for the undo copy and a scratch raster, or the two
// scratch rasters of the vibration pass, to be reused warm.
constexpr std::size_t kPoolSlots = 2;

struct Block {
    void *p = nullptr;
    std::size_t bytes = 0;
};

// Pictures are made on a reading thread while the window's thread works on
// its own, so the pool is shared under a lock.
std::array<Block, kPoolSlots> pool;
std::mutex poolMutex;
std::atomic<PixelAllocationFilter> allocationFilter = nullptr;

// A pooled block serves a request that it covers without wasting more than a
// quarter of itself.
bool fits(const Block &b, std::size_t bytes)
{
    return b.p && b.bytes >= bytes && b.bytes - bytes <= b.bytes / 4;
}

void *take(std::size_t bytes, std::size_t &capacity)
{
    if (bytes >= kPoolMinimum) {
        const std::lock_guard<std::mutex> lock(poolMutex);
        for (Block &b : pool) {
            if (fits(b, bytes)) {
                capacity = b.bytes;
                void *const p = b.p;
                b = {};
                return p;
            }
        }
    }
    capacity = bytes;
    return AllocateLarge(bytes);
}

void give(void *p, std::size_t bytes)
{
    if (bytes >= kPoolMinimum) {
        const std::lock_guard<std::mutex> lock(poolMutex);
        // Keep the newest blocks: free the oldest slot's block if all are full.
        for (Block &b : pool) {
            if (!b.p) {
                b = {p, bytes};
                return;
            }
        }
        FreeLarge(pool[0].p, pool[0].bytes);
        for (std::size_t i = 1; i < kPoolSlots; ++i)
            pool[i - 1] = pool[i];
        pool[kPoolSlots - 1] = {p, bytes};
        return;
    }
    FreeLarge(p, bytes);
}

} // namespace

PixelBuffer::PixelBuffer(std::size_t count)
{
    if (count > SIZE_MAX / sizeof(ColorRef))
        throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(ColorRef);
    const PixelAllocationFilter filter = allocationFilter.load();
    if (filter && !filter(bytes))
        throw std::bad_alloc();
    void *p = take(bytes, capacity_);
    if (!p)
        throw std::bad_alloc();
    data_ = static_cast<ColorRef *>(p);
    count_ = count;
}

PixelBuffer::~PixelBuffer()
{
    release();
}

// A moved-from buffer is empty: it takes this one's empty members.
PixelBuffer::PixelBuffer(PixelBuffer &&other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
}

PixelBuffer &PixelBuffer::operator=(PixelBuffer &&other) noexcept
{
    if (this != &other) {
        release();
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
        std::swap(capacity_, other.capacity_);
    }
    return *this;
}

void PixelBuffer::release()
{
    if (data_)
        give(data_, capacity_);
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

void SetPixelAllocationFilter(PixelAllocationFilter filter)
{
    allocationFilter = filter;
}

void TrimPixelPool(std::size_t keep)
{
    const std::lock_guard<std::mutex> lock(poolMutex);
    std::size_t held = 0;
    for (const Block &b : pool)
        held += b.p ? 1 : 0;
    for (Block &b : pool) {
        if (held <= keep)
            break;
        if (b.p) {
            FreeLarge(b.p, b.bytes);
            b = {};
            --held;
        }
    }
}

std::size_t PixelPoolBytes()
{
    const std::lock_guard<std::mutex> lock(poolMutex);
    std::size_t total = 0;
    for (const Block &b : pool)
        total += b.p ? b.bytes : 0;
    return total;
}
