#pragma once
// A picture as a value: empty, or width x height ColorRefs. Copies share the
// pixels, which never change once the picture is made, so a copy is cheap and
// no later drawing reaches it.

#include "pixels/colorref.h"
#include "pixels/pixelbuffer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class Picture
{
public:
    Picture() = default; // the empty picture

    // Takes pixels laid out row after row, width per row; pixels.size() must
    // be width * height.
    Picture(std::int32_t width, std::int32_t height, PixelBuffer pixels);
    // The same with the pixels in a holder made beforehand, so that nothing
    // is allocated here; holder must not be null.
    Picture(std::int32_t width, std::int32_t height, std::shared_ptr<PixelBuffer> holder) noexcept;

    // Hands the pixels over when this picture is their only holder, and the
    // picture becomes empty; no value, the picture as it was, when another
    // copy shares them or the picture is empty.
    std::optional<PixelBuffer> takePixels() noexcept;

    bool isEmpty() const { return !pixels_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const ColorRef *row(std::int32_t y) const { return bits() + std::size_t(y) * std::size_t(width_); }
    const ColorRef *bits() const { return pixels_ ? pixels_->data() : nullptr; }
    ColorRef pixel(std::int32_t x, std::int32_t y) const { return row(y)[x]; }

    // A width x height picture whose pixels fill(ColorRef *) writes, row after
    // row. The memory of recycle is reused when nobody else shares it and
    // its size matches; otherwise it is left alone. Throws std::bad_alloc.
    template <class Fill>
    static Picture make(std::int32_t width, std::int32_t height, Fill &&fill, Picture &&recycle)
    {
        const std::size_t count = std::size_t(width) * std::size_t(height);
        if (recycle.pixels_ && recycle.pixels_.use_count() == 1 && recycle.pixels_->size() == count) {
            Picture p = std::move(recycle);
            fill(const_cast<ColorRef *>(p.pixels_->data()));
            p.width_ = width;
            p.height_ = height;
            return p;
        }
        PixelBuffer buffer(count);
        fill(buffer.data());
        return Picture(width, height, std::move(buffer));
    }
    // The same with nothing to recycle. (An overload, not a default
    // argument: clang takes no default argument that makes the class inside
    // the class's own definition.)
    template <class Fill>
    static Picture make(std::int32_t width, std::int32_t height, Fill &&fill)
    {
        return make(width, height, std::forward<Fill>(fill), Picture());
    }

    // Same size and pixels; two empty pictures are equal.
    friend bool operator==(const Picture &a, const Picture &b);

private:
    std::shared_ptr<const PixelBuffer> pixels_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};
