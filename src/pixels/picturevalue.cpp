/*
 * Holds the pixels behind a shared pointer, so copies share one buffer that stays unchanged once
 * made. takePixels and make give the buffer's sole holder a way to move it out or refill it
 * without copying; equality compares sizes, then the shared buffer, then pixel by pixel.
 */
#include "pixels/picturevalue.h"

#include <algorithm>
#include <cassert>

Picture::Picture(std::int32_t width, std::int32_t height, PixelBuffer pixels)
    : Picture(width, height, std::make_shared<PixelBuffer>(std::move(pixels)))
{
}

// The buffer itself is never made const, so that its only holder may move
// it out again (takePixels).
Picture::Picture(std::int32_t width, std::int32_t height, std::shared_ptr<PixelBuffer> holder) noexcept
    : pixels_(std::move(holder)), width_(width), height_(height)
{
    assert(width >= 0 && height >= 0);
    assert(pixels_ && pixels_->size() == std::size_t(width) * std::size_t(height));
}

std::optional<PixelBuffer> Picture::takePixels() noexcept
{
    // Only the sole holder may move the buffer out, since no other copy can still see it.
    if (!pixels_ || pixels_.use_count() != 1)
        return std::nullopt;
    PixelBuffer taken = std::move(const_cast<PixelBuffer &>(*pixels_));
    *this = Picture();
    return taken;
}

bool operator==(const Picture &a, const Picture &b)
{
    if (a.isEmpty() != b.isEmpty() || a.width_ != b.width_ || a.height_ != b.height_)
        return false;
    // The same buffer, or two empty pictures, need no pixel comparison.
    if (a.isEmpty() || a.pixels_ == b.pixels_)
        return true;
    const std::size_t n = std::size_t(a.width_) * std::size_t(a.height_);
    return std::equal(a.bits(), a.bits() + n, b.bits());
}
