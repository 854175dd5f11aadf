#pragma once
// Owned memory for a block of pixels, drawn from a small pool of recently
// freed big blocks so that pass after pass works on memory that is already
// touched. Buffers may be made and freed on any thread; the pool is shared.

#include "pixels/colorref.h"

#include <cstddef>

class PixelBuffer
{
public:
    PixelBuffer() = default;
    // count pixels, contents undefined; throws std::bad_alloc when the memory
    // cannot be had.
    explicit PixelBuffer(std::size_t count);
    ~PixelBuffer();

    PixelBuffer(PixelBuffer &&other) noexcept;
    PixelBuffer &operator=(PixelBuffer &&other) noexcept;
    PixelBuffer(const PixelBuffer &) = delete;
    PixelBuffer &operator=(const PixelBuffer &) = delete;

    ColorRef *data() const { return data_; }
    std::size_t size() const { return count_; }

private:
    void release();

    ColorRef *data_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0; // in bytes, as allocated
};

// Test seam: asked before each allocation with its size in bytes, on the
// thread that allocates; returning false makes it fail as if the memory could
// not be had. nullptr removes it.
using PixelAllocationFilter = bool (*)(std::size_t bytes);
void SetPixelAllocationFilter(PixelAllocationFilter filter);

// Gives pooled blocks back to the system until at most keep remain.
void TrimPixelPool(std::size_t keep);
// Gives every pooled block back to the system.
inline void ReleasePixelPool() { TrimPixelPool(0); }
// Bytes held by the pool right now.
std::size_t PixelPoolBytes();
