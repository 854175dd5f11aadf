#include "pixels/picturevalue.h"

#include <algorithm>
#include <cassert>

Picture::Picture(std::int32_t width, std::int32_t height, PixelBuffer pixels)
    : pixels_(std::make_shared<const PixelBuffer>(std::move(pixels))), width_(width), height_(height)
{
    assert(width >= 0 && height >= 0);
    assert(pixels_->size() == std::size_t(width) * std::size_t(height));
}

bool operator==(const Picture &a, const Picture &b)
{
    if (a.isEmpty() != b.isEmpty() || a.width_ != b.width_ || a.height_ != b.height_)
        return false;
    if (a.isEmpty() || a.pixels_ == b.pixels_)
        return true;
    const std::size_t n = std::size_t(a.width_) * std::size_t(a.height_);
    return std::equal(a.bits(), a.bits() + n, b.bits());
}
