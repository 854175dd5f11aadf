/*
 * Allocates and frees raster memory: from 2 MiB up on Linux, 2 MiB-aligned blocks with a hint to
 * use huge pages, otherwise 64-byte-aligned blocks; the byte count given to FreeLarge picks which
 * way it is released.
 */
#include "pixels/largepages.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kSmallAlign = 64;
}

void *AllocateLarge(std::size_t bytes)
{
    // A size of 0 becomes 1, as FreeLarge does too, so both pick the same path.
    if (bytes == 0)
        bytes = 1;
#if defined(__linux__)
    if (bytes >= kLargePage) {
        // aligned_alloc wants a multiple of the alignment: 3 MiB rounds up to 4 MiB.
        const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        void *p = std::aligned_alloc(kLargePage, rounded);
        if (p)
            madvise(p, rounded, MADV_HUGEPAGE);
        return p;
    }
#endif
    return ::operator new(bytes, std::align_val_t{kSmallAlign}, std::nothrow);
}

void FreeLarge(void *p, std::size_t bytes)
{
    if (!p)
        return;
#if defined(__linux__)
    if (bytes == 0)
        bytes = 1;
    // The same byte count as at allocation must come in here, or the wrong release is used.
    if (bytes >= kLargePage) {
        std::free(p);
        return;
    }
#else
    (void)bytes;
#endif
    ::operator delete(p, std::align_val_t{kSmallAlign});
}
