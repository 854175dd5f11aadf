#pragma once
// The shake blend, the vibration effect: every pixel blended with the pixel
// a distance away in a keypad direction, two parts own colour to one part
// sample, per channel
//
//   channel = RoundToInt16((2 * own + sample) / 3.0)
//
// For whole channels this always equals (2 * own + sample + 1) div 3: a
// third of a whole number is never a tie, so rounding to nearest is taking
// the third of the number one larger, rounded down.
//
// ShakeColor is the blend of two colours, ShakeRow the blend of a row in
// whole numbers, ShakeBlit the blend of a whole surface.

#include "effects/channels.h"
#include "pixels/surfaces.h"

#include <cstdint>

// The blend of own with sample, colours whose top byte is 0.
inline ColorRef ShakeColor(ColorRef own, ColorRef sample)
{
    const Channels o = ChannelsByDivision(own);
    const Channels s = ChannelsByDivision(sample);
    const auto blend = [](std::int32_t a, std::int32_t b) { return RoundToInt16(double(2 * a + b) / 3.0); };
    return PackColorRef(blend(o.red, s.red), blend(o.green, s.green), blend(o.blue, s.blue));
}

// out[x] = ShakeColor(own[x], sample[clamp(x + dx, 0, n - 1)]) for x < n.
void ShakeRow(const ColorRef *own, const ColorRef *sample, ColorRef *out, std::int32_t n, std::int64_t dx);

// Blends every pixel with the pixel distance away in a keypad direction
// (1-4, 6-9; 7 is up and left), the sample point held inside the picture.
// Reads only an untouched copy of the source, so no blended pixel feeds
// another, and writes the destination once, at the end; source and
// destination may be the same surface. Other directions return at once.
// After each row the pending-events hook runs, so other commands can run in
// the middle of the pass without disturbing it. A failing SelectObject or
// first copy leaves the destination unchanged; the four scratch handles are
// released on every path, surfaces before rasters.
void ShakeBlit(Handle source, std::int32_t width, std::int32_t height, Handle destination,
               std::int32_t direction, std::int32_t distance);

// Ends every vibration pass running now at its next row, without its final
// copy: for a command that replaces the picture under a pass, whose old
// pixels the pass would otherwise paint over the new ones.
void AbandonShakePasses();

// What ShakeBlit calls after each row to let pending events run; the program
// points it at its event loop. nullptr runs nothing.
using PendingEventsHook = void (*)();
void SetPendingEventsHook(PendingEventsHook hook);
