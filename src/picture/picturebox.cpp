/*
 * Keeps the persistent image as a raster selected into a drawing surface made at construction, and
 * reads and writes its pixels through pixels(), so the size is always that of the raster now
 * selected. The scale conversions and outer sizes are worked out from that pixel size. setPicture
 * copies into the raster, replacing it first when the size differs; exchange swaps in the new
 * picture's buffer without copying. Both then call assigned, which fires onAssign, onResize when
 * the size changed, and onRedraw, in that order. fillBox and image work straight on the pixels, in
 * bands of rows across cores.
 */
#include "picture/picturebox.h"

#include "pixels/colorref.h"
#include "pixels/parallelbands.h"
#include "pixels/rounding.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// width x height pixels copied row block by row block on every core.
void copyInBands(ColorRef *to, const ColorRef *from, std::int32_t width, std::int32_t height)
{
    // A negative width counts as 0, so the row size cannot wrap to a huge unsigned value; both
    // buffers must be packed tight, width pixels a row.
    const std::size_t rowPixels = std::size_t(std::max(width, 0));
    ForEachBand(height, rowPixels * sizeof(ColorRef), [=](std::int32_t first, std::int32_t end) {
        // A band of rows [first, end) starts first * width pixels in: with width 1000, the band
        // from row 262 starts at pixel 262000.
        const std::size_t offset = std::size_t(first) * rowPixels;
        std::memcpy(to + offset, from + offset, std::size_t(end - first) * rowPixels * sizeof(ColorRef));
    });
}

} // namespace

// The raster starts at 0 x 0, so the drawing area is empty until a picture is assigned.
PictureBox::PictureBox()
    : surface_(CreateCompatibleDC(0)), raster_(CreateCompatibleBitmap(surface_, 0, 0))
{
    // A raster that cannot be selected leaves the surface without an image, so it counts as a
    // failure too.
    if (!surface_ || !raster_ || !SelectObject(surface_, raster_)) {
        // No destructor runs for a constructor that throws: free what was made.
        DeleteDC(surface_);
        DeleteObject(raster_);
        throw std::bad_alloc();
    }
}

PictureBox::~PictureBox()
{
    DeleteDC(surface_);
    DeleteObject(raster_);
}

std::int32_t PictureBox::pixelWidth() const
{
    return pixels().width;
}

std::int32_t PictureBox::pixelHeight() const
{
    return pixels().height;
}

float PictureBox::pixelsToScaleUnits(std::int32_t pixels) const
{
    // In twips each pixel is kTwipsPerPixel units: 10 pixels give 150.
    return scaleMode_ == ScaleMode::Pixels ? float(pixels) : float(pixels) * float(kTwipsPerPixel);
}

std::int32_t PictureBox::scaleUnitsToPixels(float value) const
{
    return scaleMode_ == ScaleMode::Pixels ? RoundToInt32(value) : TwipsToPixels(value);
}

float PictureBox::ScaleWidth() const
{
    return pixelsToScaleUnits(pixelWidth());
}

float PictureBox::ScaleHeight() const
{
    return pixelsToScaleUnits(pixelHeight());
}

float PictureBox::Width() const
{
    // The border is counted on both sides: a 100-pixel area gives (100 + 4) * 15 = 1560 twips.
    return float(pixelWidth() + 2 * kBorderPixels) * float(kTwipsPerPixel);
}

float PictureBox::Height() const
{
    return float(pixelHeight() + 2 * kBorderPixels) * float(kTwipsPerPixel);
}

void PictureBox::fillBox(float x1, float y1, float x2, float y2, ColorRef colour)
{
    const RasterView v = pixels();
    // Corners to whole pixels, both included, then clipped to the area.
    auto span = [this](float a, float b, std::int32_t limit, std::int32_t &from, std::int32_t &to) {
        // In twips, corners at 30 and -20 give pixels 2 and -1; the span becomes 0..2, cut at
        // limit - 1. Two corners both left of 0 give from > to, and nothing is drawn.
        const std::int32_t pa = scaleUnitsToPixels(a), pb = scaleUnitsToPixels(b);
        from = std::max<std::int32_t>(std::min(pa, pb), 0);
        to = std::min<std::int32_t>(std::max(pa, pb), limit - 1);
        return from <= to;
    };
    std::int32_t left, right, top, bottom;
    if (!span(x1, x2, v.width, left, right) || !span(y1, y2, v.height, top, bottom))
        return;
    const std::size_t n = std::size_t(right - left + 1);
    // XOR with kWhite flips the 24 colour bits and leaves the top byte, so inverting twice gives
    // back the pixel.
    const bool invert = drawMode_ == DrawMode::Invert;
    // Rows apart touch pixels apart: bands of them on every core.
    ForEachBand(bottom - top + 1, n * sizeof(ColorRef), [&](std::int32_t first, std::int32_t end) {
        for (std::int32_t y = top + first; y < top + end; ++y) {
            ColorRef *row = v.row(y) + left;
            if (invert) {
                for (std::size_t i = 0; i < n; ++i)
                    row[i] ^= kWhite;
            } else {
                std::fill_n(row, n, colour);
            }
        }
    });
    if (onRedraw)
        onRedraw();
}

void PictureBox::refresh()
{
    if (onRedraw)
        onRedraw();
}

Picture PictureBox::image(Picture &&recycle) const
{
    const RasterView v = pixels();
    return Picture::make(
        v.width, v.height,
        [&v](ColorRef *out) { copyInBands(out, v.bits, v.width, v.height); },
        std::move(recycle));
}

void PictureBox::setPicture(const Picture &picture)
{
    const RasterView old = pixels();
    // An empty picture keeps the current size, so only the clearing to white happens.
    const std::int32_t width = picture.isEmpty() ? old.width : picture.width();
    const std::int32_t height = picture.isEmpty() ? old.height : picture.height();
    const bool resized = width != old.width || height != old.height;
    // The new raster is made and selected before the old one is freed, so a throw leaves the old
    // image in place and the view unchanged.
    if (resized) {
        const Handle raster = CreateCompatibleBitmap(surface_, width, height);
        if (!raster)
            throw std::bad_alloc();
        if (!SelectObject(surface_, raster)) {
            DeleteObject(raster);
            throw std::bad_alloc();
        }
        DeleteObject(raster_);
        raster_ = raster;
    }
    const RasterView v = pixels();
    const std::size_t count = std::size_t(v.width) * std::size_t(v.height);
    if (picture.isEmpty())
        std::fill_n(v.bits, count, kBackColor);
    else
        copyInBands(v.bits, picture.bits(), v.width, v.height);
    assigned(resized);
}

std::optional<Picture> PictureBox::exchange(Picture &&picture)
{
    const RasterView old = pixels();
    const std::int32_t width = picture.width(), height = picture.height();
    // Every allocation first, while nothing has changed yet; from the
    // raster's making on, nothing throws (surfaces.h): a refusal gives the
    // pixels back to picture, and the switch cannot fail half-way.
    auto previous = std::make_shared<PixelBuffer>();
    // Allocated in advance, so giving the pixels back to picture on failure needs no memory.
    auto giveBack = std::make_shared<PixelBuffer>();
    // No value when picture is empty or shares its pixels; nothing has changed yet.
    std::optional<PixelBuffer> taken = picture.takePixels();
    if (!taken)
        return std::nullopt;
    const Handle raster = CreateBitmapFromPixels(surface_, width, height, *taken);
    if (!raster || !SelectObject(surface_, raster)) {
        *giveBack = raster ? DeleteObjectTakingPixels(raster) : std::move(*taken);
        picture = Picture(width, height, std::move(giveBack));
        throw std::bad_alloc();
    }
    *previous = DeleteObjectTakingPixels(raster_);
    raster_ = raster;
    assigned(width != old.width || height != old.height);
    return Picture(old.width, old.height, std::move(previous));
}

void PictureBox::assigned(bool resized)
{
    if (onAssign)
        onAssign();
    if (resized && onResize)
        onResize();
    if (onRedraw)
        onRedraw();
}
