#include "picture/passes.h"

#include "effects/bright.h"
#include "effects/mono.h"
#include "effects/sepia.h"
#include "effects/shake.h"
#include "pixels/parallelbands.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

void MonoPass(PictureBox &PictMain)
{
    PointPass(PictMain, MonoEffect{});
}

void SepiaPass(PictureBox &PictMain)
{
    PointPass(PictMain, SepiaEffect{});
}

void BrightUpPass(PictureBox &PictMain)
{
    PointPass(PictMain, BrightEffect{kBrighten});
}

void BrightDownPass(PictureBox &PictMain)
{
    PointPass(PictMain, BrightEffect{kDarken});
}

void InvertPass(PictureBox &PictMain)
{
    const DrawMode mode = PictMain.drawMode();
    PictMain.setDrawMode(DrawMode::Invert);
    const float W = PictMain.ScaleWidth();
    const float H = PictMain.ScaleHeight();
    // The box reaches one past the last pixel each way and so covers them all.
    PictMain.fillBox(0, 0, W, H, kBlack);
    PictMain.setDrawMode(mode);
}

void ShakePass(PictureBox &PictMain)
{
    constexpr std::int32_t kDirection = 7; // sample up and to the left
    constexpr std::int32_t kDistance = 4;
    const Handle P = PictMain.hDC();
    const std::int32_t W = RoundToInt32(PictMain.ScaleWidth());
    const std::int32_t H = RoundToInt32(PictMain.ScaleHeight());
    ShakeBlit(P, W, H, P, kDirection, kDistance);
}

namespace {

PendingEventsHook pendingEvents = nullptr;
// The rows a vibration pass blends between two runs of the hook: about this
// many bytes of them, at least one row. Small enough that pending events wait
// a few milliseconds; large enough that the slabs of a large picture are
// few, since at the end of each the window's thread waits for every band
// begun, and on a busy machine one of them may be kept waiting.
constexpr std::size_t kSlabBytes = std::size_t{16} << 20;
// Counts AbandonShakePasses calls; a pass that sees it move stops.
std::uint64_t abandonments = 0;

struct Offset {
    std::int64_t dx;
    std::int64_t dy;
};

// Keypad direction to the offset of the sample, for distance d.
bool offsetOf(std::int32_t direction, std::int64_t d, Offset &out)
{
    switch (direction) {
    case 1: out = {-d, d}; return true;
    case 2: out = {0, d}; return true;
    case 3: out = {d, d}; return true;
    case 4: out = {-d, 0}; return true;
    case 6: out = {d, 0}; return true;
    case 7: out = {-d, -d}; return true;
    case 8: out = {0, -d}; return true;
    case 9: out = {d, -d}; return true;
    default: return false;
    }
}

struct Scratch {
    Handle copySurface = 0;
    Handle copyBitmap = 0;
    Handle resultSurface = 0;
    Handle resultBitmap = 0;

    ~Scratch()
    {
        DeleteDC(copySurface);
        DeleteDC(resultSurface);
        DeleteObject(copyBitmap);
        DeleteObject(resultBitmap);
    }
};

// The shake blend of source into destination through the scratch surfaces:
// source copied, each row blended from the copy into the result, the
// result copied to destination.
void blendSurface(Handle source, std::int32_t width, std::int32_t height, Handle destination, Offset offset,
                  Scratch &s)
{
    s.copySurface = CreateCompatibleDC(source);
    s.copyBitmap = CreateCompatibleBitmap(source, width, height);
    if (!SelectObject(s.copySurface, s.copyBitmap))
        return;
    s.resultSurface = CreateCompatibleDC(destination);
    s.resultBitmap = CreateCompatibleBitmap(destination, width, height);
    if (!SelectObject(s.resultSurface, s.resultBitmap))
        return;
    if (!BitBlt(s.copySurface, 0, 0, width, height, source, 0, 0, SRCCOPY))
        return;

    // Both rasters are width x height, made here and touched by no one else,
    // so their rows stay valid while other commands run between rows.
    const RasterView copy = SurfacePixels(s.copySurface);
    const RasterView result = SurfacePixels(s.resultSurface);
    const std::uint64_t abandonedBefore = abandonments;
    const auto blendRows = [&](std::int32_t first, std::int32_t end) {
        for (std::int32_t y = first; y < end; ++y) {
            const std::int64_t sy = std::clamp<std::int64_t>(y + offset.dy, 0, height - 1);
            ShakeRow(copy.row(y), copy.row(std::int32_t(sy)), result.row(y), width, offset.dx);
        }
    };
    const std::size_t rowBytes = std::size_t(width) * sizeof(ColorRef);
    const std::int32_t slabRows = std::int32_t(std::max<std::size_t>(1, kSlabBytes / std::max<std::size_t>(rowBytes, 1)));
    for (std::int32_t y = 0; y < height;) {
        const std::int32_t slab = std::min(slabRows, height - y);
        ForEachBand(slab, rowBytes, [&blendRows, y](std::int32_t first, std::int32_t end) {
            blendRows(y + first, y + end);
        });
        for (const std::int32_t end = y + slab; y < end; ++y) {
            if (pendingEvents)
                pendingEvents();
            if (abandonments != abandonedBefore)
                return;
        }
    }
    BitBlt(destination, 0, 0, width, height, s.resultSurface, 0, 0, SRCCOPY);
}

} // namespace

void ShakeBlit(Handle source, std::int32_t width, std::int32_t height, Handle destination,
               std::int32_t direction, std::int32_t distance)
{
    Offset offset;
    if (!offsetOf(direction, distance, offset))
        return;
    Scratch scratch;
    blendSurface(source, width, height, destination, offset, scratch);
}

void AbandonShakePasses()
{
    ++abandonments;
}

void SetPendingEventsHook(PendingEventsHook hook)
{
    pendingEvents = hook;
}
