#pragma once
// In-memory drawing surfaces and rasters behind 32-bit handles, with the
// operations the passes use, under their customary names.
//
// A raster is width x height ColorRefs, 8 bits a channel, stored exactly. A
// surface holds one raster at a time; a new surface holds an empty stock
// raster, so a block copy from it moves nothing. Handles are never 0; an
// operation given 0, an unknown or deleted handle, or one of the wrong kind
// returns 0 (GetPixel: kInvalidColor) and touches nothing. Block copies clip
// to both rasters: nothing ever reads or writes outside a raster. A large
// copy between two rasters runs in bands of rows on every core
// (pixels/parallelbands.h); within one raster it runs on the calling thread.
//
// No operation throws: one that cannot have the memory it needs fails as
// any other refusal does, and freeing always succeeds.
//
// Pixel work resolves a handle once (SurfacePixels) and then runs over raw
// scanlines; there is no lookup, lock or allocation per pixel.

#include "pixels/colorref.h"
#include "pixels/pixelbuffer.h"

#include <cstddef>
#include <cstdint>

using Handle = std::uint32_t;

constexpr std::uint32_t SRCCOPY = 0x00CC0020;
constexpr ColorRef kInvalidColor = -1; // GetPixel's answer when it cannot read

Handle CreateCompatibleDC(Handle surface);
Handle CreateCompatibleBitmap(Handle surface, std::int32_t width, std::int32_t height);
Handle SelectObject(Handle surface, Handle raster);
std::int32_t BitBlt(Handle destination, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, Handle source, std::int32_t sourceX, std::int32_t sourceY,
                    std::uint32_t rasterOperation);
ColorRef GetPixel(Handle surface, std::int32_t x, std::int32_t y);
std::int32_t SetPixelV(Handle surface, std::int32_t x, std::int32_t y, ColorRef colour);
std::int32_t DeleteDC(Handle surface);
std::int32_t DeleteObject(Handle raster);

// Pictures handed over without a copy. CreateBitmapFromPixels makes a
// width x height raster of pixels (which must hold exactly that many) and
// moves them in; it fails as CreateCompatibleBitmap does (and is seen as
// one), leaving pixels as they were. DeleteObjectTakingPixels frees a raster
// as DeleteObject does but hands back its pixels; an empty buffer where
// DeleteObject would fail, and for the stock raster. It is seen as a
// DeleteObject that cannot be refused.
Handle CreateBitmapFromPixels(Handle surface, std::int32_t width, std::int32_t height, PixelBuffer &pixels);
PixelBuffer DeleteObjectTakingPixels(Handle raster);

// Raw access to the raster a surface holds: rows of width pixels, one after
// the other. Empty (bits == nullptr) for a handle that is not a surface. Valid
// until that raster is freed or another is selected into the surface.
struct RasterView {
    ColorRef *bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;

    explicit operator bool() const { return bits != nullptr; }
    ColorRef *row(std::int32_t y) const { return bits + std::size_t(y) * std::size_t(width); }
};
RasterView SurfacePixels(Handle surface);

// Handles alive right now, surfaces and rasters (the stock raster excluded).
std::size_t LiveSurfaceObjects();

// Test seam: sees every operation before it runs, in order, and can make it
// fail as if the system had refused it. GetPixel and SetPixelV are reported
// too. Pass nullptr to remove.
enum class SurfaceOp : std::uint8_t {
    CreateCompatibleDC,
    CreateCompatibleBitmap,
    SelectObject,
    BitBlt,
    GetPixel,
    SetPixelV,
    DeleteDC,
    DeleteObject,
};
class SurfaceObserver
{
public:
    virtual ~SurfaceObserver() = default;
    // first and second are the handle arguments in call order (0 where the
    // operation takes fewer). Return false to make the operation fail.
    virtual bool call(SurfaceOp op, Handle first, Handle second) = 0;
};
void SetSurfaceObserver(SurfaceObserver *observer);
