#include "effects/shake.h"

#include "pixels/rowkernel.h"

#include <algorithm>

namespace {

// ShakeColor in whole numbers on channels taken apart by shifts:
// (2 * own + sample + 1) div 3, the division a multiplication by
// 43691 / 2^17, exact for the dividends 0..766.
inline ColorRef blend(ColorRef own, ColorRef sample)
{
    const Channels o = ChannelsByShift(own);
    const Channels s = ChannelsByShift(sample);
    const auto third = [](std::int32_t v) { return static_cast<std::int16_t>((v * 43691) >> 17); };
    return PackColorRef(third(2 * o.red + s.red + 1), third(2 * o.green + s.green + 1),
                        third(2 * o.blue + s.blue + 1));
}

} // namespace

LUMIVEX_KERNEL
void ShakeRow(const ColorRef *own, const ColorRef *sample, ColorRef *out, std::int32_t n, std::int64_t dx)
{
    if (n <= 0)
        return;
    // Columns whose sample is held at the left edge, those that sample
    // x + dx directly, and those held at the right edge.
    const std::int64_t last = n - 1;
    const std::int64_t directFrom = std::clamp<std::int64_t>(-dx, 0, n);
    const std::int64_t directTo = std::clamp<std::int64_t>(last - dx, -1, last); // inclusive
    std::int64_t x = 0;
    for (; x < directFrom; ++x)
        out[x] = blend(own[x], sample[std::clamp<std::int64_t>(x + dx, 0, last)]);
    for (; x <= directTo; ++x)
        out[x] = blend(own[x], sample[x + dx]);
    for (; x < n; ++x)
        out[x] = blend(own[x], sample[std::clamp<std::int64_t>(x + dx, 0, last)]);
}

namespace {

PendingEventsHook pendingEvents = nullptr;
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

void blend(Handle source, std::int32_t width, std::int32_t height, Handle destination, Offset offset,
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
    for (std::int32_t y = 0; y < height; ++y) {
        std::int64_t sy = y + offset.dy;
        if (sy < 0)
            sy = 0;
        if (sy >= height)
            sy = height - 1;
        ShakeRow(copy.row(y), copy.row(std::int32_t(sy)), result.row(y), width, offset.dx);
        if (pendingEvents)
            pendingEvents();
        if (abandonments != abandonedBefore)
            return;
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
    blend(source, width, height, destination, offset, scratch);
}

void AbandonShakePasses()
{
    ++abandonments;
}

void SetPendingEventsHook(PendingEventsHook hook)
{
    pendingEvents = hook;
}
