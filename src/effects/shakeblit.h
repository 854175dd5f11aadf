#pragma once
// Unit Module1: the shake blend.
#include "platform/surfaces.h"

#include <cstdint>

// Blends every pixel with the pixel distance away in a keypad direction
// (1-4, 6-9; 7 is up and left), two parts own colour to one part sample:
// channel = RoundToInt16((2 * own + sample) / 3.0), the sample point held
// inside the picture. Reads only an untouched copy of the source, so no
// blended pixel feeds another, and writes the destination once, at the end;
// source and destination may be the same surface. Other directions return at
// once. After each row the pending-events hook runs, so other commands can
// run in the middle of the pass without disturbing it. A failing
// SelectObject or first copy leaves the destination unchanged; the four
// scratch handles are released on every path, surfaces before rasters.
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
