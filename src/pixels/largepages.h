#pragma once
#include <cstddef>

// Memory for big rasters. Where the system offers large pages they are asked
// for, which makes the first touch of a fresh 100 MB raster about twice as
// cheap; elsewhere this is plain aligned allocation. Returns nullptr when the
// memory cannot be had.
void *AllocateLarge(std::size_t bytes);
void FreeLarge(void *p, std::size_t bytes);
