#pragma once
// Test fixture: a scratch surface holding its own width x height raster,
// written and read through SetPixelV and GetPixel. Freed with the object.

#include "pixels/surfaces.h"

#include <QList>

class Canvas
{
public:
    Canvas(std::int32_t width, std::int32_t height)
        : dc_(CreateCompatibleDC(0)), bitmap_(CreateCompatibleBitmap(dc_, width, height)), width_(width),
          height_(height)
    {
        SelectObject(dc_, bitmap_);
    }
    Canvas(std::int32_t width, std::int32_t height, const QList<ColorRef> &pixels) : Canvas(width, height)
    {
        set(pixels);
    }
    ~Canvas()
    {
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    Handle dc() const { return dc_; }
    Handle bitmap() const { return bitmap_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

    // Row after row, width per row.
    void set(const QList<ColorRef> &pixels) const
    {
        for (std::int32_t y = 0; y < height_; ++y)
            for (std::int32_t x = 0; x < width_; ++x)
                SetPixelV(dc_, x, y, pixels[qsizetype(y) * width_ + x]);
    }
    QList<ColorRef> pixels() const
    {
        QList<ColorRef> out;
        out.reserve(qsizetype(width_) * height_);
        for (std::int32_t y = 0; y < height_; ++y)
            for (std::int32_t x = 0; x < width_; ++x)
                out.append(GetPixel(dc_, x, y));
        return out;
    }

private:
    Handle dc_;
    Handle bitmap_;
    std::int32_t width_;
    std::int32_t height_;
};
