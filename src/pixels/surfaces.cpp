#include "pixels/surfaces.h"

#include "pixels/parallelbands.h"
#include "pixels/pixelbuffer.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

namespace {

enum class Kind : std::uint8_t { Free, Surface, Raster };

// One table entry. A handle is (generation << kIndexBits) | (index + 1); the
// generation moves on when an entry is freed, so a stale handle no longer
// resolves.
struct Slot {
    std::uint16_t generation = 1;
    Kind kind = Kind::Free;
    Handle selected = 0; // surface: the raster it holds
    Handle owner = 0;    // raster: the surface holding it, 0 if none
    PixelBuffer pixels;  // raster
    std::int32_t width = 0;
    std::int32_t height = 0;
};

constexpr unsigned kIndexBits = 20;
constexpr Handle kIndexMask = (Handle{1} << kIndexBits) - 1;
constexpr std::size_t kMaxSlots = kIndexMask - 1;
constexpr std::uint16_t kGenerationMask = 0xFFF;

std::vector<Slot> slots;
// First in, first out: a freed entry is reused as late as possible.
std::deque<std::uint32_t> freeSlots;
Handle stockRaster = 0;
std::size_t liveObjects = 0;
SurfaceObserver *observer = nullptr;

Handle handleOf(std::uint32_t index)
{
    return (Handle(slots[index].generation) << kIndexBits) | (index + 1);
}

Slot *find(Handle h, Kind kind)
{
    const std::uint32_t index = (h & kIndexMask) - 1;
    if (h == 0 || index >= slots.size())
        return nullptr;
    Slot &s = slots[index];
    if (s.kind != kind || s.generation != (h >> kIndexBits))
        return nullptr;
    return &s;
}

// Returns a handle to a fresh entry of the given kind, or 0 when the table is
// full or cannot grow for want of memory; it never throws. Slot pointers
// taken before this call may dangle afterwards.
Handle allocate(Kind kind)
{
    std::uint32_t index;
    if (!freeSlots.empty()) {
        index = freeSlots.front();
        freeSlots.pop_front();
    } else {
        if (slots.size() >= kMaxSlots)
            return 0;
        try {
            slots.emplace_back();
        } catch (const std::bad_alloc &) {
            return 0;
        }
        index = std::uint32_t(slots.size() - 1);
    }
    slots[index].kind = kind;
    return handleOf(index);
}

// A new raster entry that takes over pixels, of width x height; 0 (pixels
// left as they were) when the table has no room.
Handle adoptRaster(std::int32_t width, std::int32_t height, PixelBuffer &pixels)
{
    const Handle h = allocate(Kind::Raster);
    if (!h)
        return 0;
    Slot *r = find(h, Kind::Raster);
    r->pixels = std::move(pixels);
    r->width = width;
    r->height = height;
    ++liveObjects;
    return h;
}

void release(Handle h)
{
    const std::uint32_t index = (h & kIndexMask) - 1;
    Slot &s = slots[index];
    s.pixels = PixelBuffer();
    s.kind = Kind::Free;
    s.selected = 0;
    s.owner = 0;
    s.width = s.height = 0;
    s.generation = std::uint16_t((s.generation + 1) & kGenerationMask);
    if (s.generation == 0)
        s.generation = 1;
    // Freeing never throws: an entry that the free list has no memory to
    // take is merely never reused.
    try {
        freeSlots.push_back(index);
    } catch (const std::bad_alloc &) {
    }
}

Handle stock()
{
    if (!stockRaster)
        stockRaster = allocate(Kind::Raster);
    return stockRaster;
}

bool allowed(SurfaceOp op, Handle first, Handle second = 0)
{
    return !observer || observer->call(op, first, second);
}

} // namespace

Handle CreateCompatibleDC(Handle surface)
{
    if (!allowed(SurfaceOp::CreateCompatibleDC, surface))
        return 0;
    if (surface != 0 && !find(surface, Kind::Surface))
        return 0;
    const Handle held = stock();
    if (!held)
        return 0;
    const Handle h = allocate(Kind::Surface);
    if (!h)
        return 0;
    find(h, Kind::Surface)->selected = held;
    ++liveObjects;
    return h;
}

Handle CreateCompatibleBitmap(Handle surface, std::int32_t width, std::int32_t height)
{
    if (!allowed(SurfaceOp::CreateCompatibleBitmap, surface))
        return 0;
    if (!find(surface, Kind::Surface) || width < 0 || height < 0)
        return 0;
    PixelBuffer pixels;
    try {
        pixels = PixelBuffer(std::size_t(width) * std::size_t(height));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return adoptRaster(width, height, pixels);
}

Handle CreateBitmapFromPixels(Handle surface, std::int32_t width, std::int32_t height, PixelBuffer &pixels)
{
    if (!allowed(SurfaceOp::CreateCompatibleBitmap, surface))
        return 0;
    if (!find(surface, Kind::Surface) || width < 0 || height < 0
        || pixels.size() != std::size_t(width) * std::size_t(height))
        return 0;
    return adoptRaster(width, height, pixels);
}

Handle SelectObject(Handle surface, Handle raster)
{
    if (!allowed(SurfaceOp::SelectObject, surface, raster))
        return 0;
    Slot *s = find(surface, Kind::Surface);
    Slot *r = find(raster, Kind::Raster);
    if (!s || !r)
        return 0;
    const bool isStock = raster == stockRaster;
    if (!isStock && r->owner != 0 && r->owner != surface)
        return 0; // a raster is held by one surface at a time
    const Handle previous = s->selected;
    if (previous != raster) {
        if (Slot *p = find(previous, Kind::Raster); p && previous != stockRaster)
            p->owner = 0;
        s->selected = raster;
        if (!isStock)
            r->owner = surface;
    }
    return previous;
}

std::int32_t BitBlt(Handle destination, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, Handle source, std::int32_t sourceX, std::int32_t sourceY,
                    std::uint32_t rasterOperation)
{
    if (!allowed(SurfaceOp::BitBlt, destination, source))
        return 0;
    if (rasterOperation != SRCCOPY || width < 0 || height < 0)
        return 0;
    const RasterView dst = SurfacePixels(destination);
    const RasterView src = SurfacePixels(source);
    if (!dst || !src)
        return 0;

    // Clip the block to both rasters, in 64 bits so no sum overflows.
    std::int64_t dx = x, dy = y, sx = sourceX, sy = sourceY, w = width, h = height;
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    w = std::min({w, std::int64_t(dst.width) - dx, std::int64_t(src.width) - sx});
    h = std::min({h, std::int64_t(dst.height) - dy, std::int64_t(src.height) - sy});
    if (w <= 0 || h <= 0)
        return 1;

    const std::size_t rowBytes = std::size_t(w) * sizeof(ColorRef);
    if (dst.bits != src.bits) {
        // Two rasters never overlap: bands of rows on every core.
        ForEachBand(std::int32_t(h), rowBytes, [&](std::int32_t first, std::int32_t end) {
            for (std::int64_t row = first; row < end; ++row)
                std::memcpy(dst.row(std::int32_t(dy + row)) + dx, src.row(std::int32_t(sy + row)) + sx, rowBytes);
        });
        return 1;
    }
    // Within one raster, copy rows in the order that reads each before it is overwritten.
    const bool upward = dy > sy;
    for (std::int64_t i = 0; i < h; ++i) {
        const std::int64_t row = upward ? h - 1 - i : i;
        std::memmove(dst.row(std::int32_t(dy + row)) + dx, src.row(std::int32_t(sy + row)) + sx, rowBytes);
    }
    return 1;
}

ColorRef GetPixel(Handle surface, std::int32_t x, std::int32_t y)
{
    if (!allowed(SurfaceOp::GetPixel, surface))
        return kInvalidColor;
    const RasterView v = SurfacePixels(surface);
    if (!v || x < 0 || y < 0 || x >= v.width || y >= v.height)
        return kInvalidColor;
    return v.row(y)[x];
}

std::int32_t SetPixelV(Handle surface, std::int32_t x, std::int32_t y, ColorRef colour)
{
    if (!allowed(SurfaceOp::SetPixelV, surface))
        return 0;
    const RasterView v = SurfacePixels(surface);
    if (!v || x < 0 || y < 0 || x >= v.width || y >= v.height)
        return 0;
    v.row(y)[x] = colour;
    return 1;
}

std::int32_t DeleteDC(Handle surface)
{
    if (!allowed(SurfaceOp::DeleteDC, surface))
        return 0;
    Slot *s = find(surface, Kind::Surface);
    if (!s)
        return 0;
    if (Slot *r = find(s->selected, Kind::Raster); r && s->selected != stockRaster)
        r->owner = 0; // released from the surface, not freed
    release(surface);
    --liveObjects;
    return 1;
}

std::int32_t DeleteObject(Handle raster)
{
    if (!allowed(SurfaceOp::DeleteObject, raster))
        return 0;
    Slot *r = find(raster, Kind::Raster);
    if (!r)
        return 0;
    if (raster == stockRaster)
        return 1; // the stock raster lives for the whole run
    if (r->owner != 0)
        return 0; // still held by a surface
    release(raster);
    --liveObjects;
    return 1;
}

PixelBuffer DeleteObjectTakingPixels(Handle raster)
{
    allowed(SurfaceOp::DeleteObject, raster);
    Slot *r = find(raster, Kind::Raster);
    if (!r || raster == stockRaster || r->owner != 0)
        return PixelBuffer();
    PixelBuffer taken = std::move(r->pixels);
    release(raster);
    --liveObjects;
    return taken;
}

RasterView SurfacePixels(Handle surface)
{
    const Slot *s = find(surface, Kind::Surface);
    if (!s)
        return {};
    const Slot *r = find(s->selected, Kind::Raster);
    if (!r)
        return {};
    // The stock raster is 0 x 0 and has no memory; give it a valid address so
    // that an empty view still tells a surface apart from a bad handle.
    static ColorRef none = 0;
    return {r->pixels.data() ? r->pixels.data() : &none, r->width, r->height};
}

std::size_t LiveSurfaceObjects()
{
    return liveObjects;
}

void SetSurfaceObserver(SurfaceObserver *o)
{
    observer = o;
}
