#pragma once
// The passes that rewrite every pixel of the working picture, and ShakeBlit,
// the vibration effect's pass from one drawing surface to another, which
// lets pending events run after each row.

#include "effects/channels.h"
#include "picture/picturebox.h"
#include "pixels/parallelbands.h"
#include "pixels/surfaces.h"

#include <concepts>
#include <cstddef>
#include <cstdint>

// Replaces every pixel p of the persistent image by f(p). The view must be in
// pixel units. The picture is copied into a scratch raster, transformed there,
// and copied back in one block; the scratch surface and raster are freed
// before it returns. f is a colour function, called once a pixel, rows from
// the top and each row from the left; where it also offers row(in, out, n),
// that kernel does the work instead, in bands of rows on every core
// (pixels/parallelbands.h), so it must give what f gives pixel by pixel.
//
// When the scratch raster cannot be made or filled, nothing is transformed
// and the picture is left as it was.
template <class F>
void PointPass(PictureBox &PictMain, const F &f)
{
    const std::int32_t W = RoundToInt32(PictMain.ScaleWidth());
    const std::int32_t H = RoundToInt32(PictMain.ScaleHeight());
    const Handle P = PictMain.hDC();
    const Handle S = CreateCompatibleDC(P);
    const Handle R = CreateCompatibleBitmap(P, W, H);
    SelectObject(S, R);
    if (BitBlt(S, 0, 0, W, H, P, 0, 0, SRCCOPY)) {
        const RasterView v = SurfacePixels(S);
        if (v && v.width == W && v.height == H) {
            if constexpr (requires(ColorRef *row) { f.row(row, row, std::size_t{}); }) {
                // The rows of a band are one run of pixels.
                ForEachBand(H, std::size_t(W) * sizeof(ColorRef), [&f, &v, W](std::int32_t first, std::int32_t end) {
                    f.row(v.row(first), v.row(first), std::size_t(end - first) * std::size_t(W));
                });
            } else {
                for (std::int32_t y = 0; y < H; ++y) {
                    ColorRef *row = v.row(y);
                    for (std::int32_t x = 0; x < W; ++x)
                        row[x] = f(row[x]);
                }
            }
            BitBlt(P, 0, 0, W, H, S, 0, 0, SRCCOPY);
        }
    }
    DeleteDC(S);
    DeleteObject(R);
}

// A pass of one effect over the persistent image, as its command runs it;
// the view must be in pixel units.
using EffectPass = void (*)(PictureBox &PictMain);

// The point effects through PointPass, each with its row kernel.
void MonoPass(PictureBox &PictMain);
void SepiaPass(PictureBox &PictMain);
void BrightUpPass(PictureBox &PictMain);
void BrightDownPass(PictureBox &PictMain);

// Turns every pixel of the persistent image into its complement (XOR
// 0x00FFFFFF) by a filled box in the invert draw mode over the whole area;
// the draw mode is left as it was found. The view must be in pixel units.
void InvertPass(PictureBox &PictMain);

// The shake blend of the persistent image onto itself, each pixel with the
// one 4 pixels up and to the left (keypad direction 7). The view must be in
// pixel units.
void ShakePass(PictureBox &PictMain);

// Blends every pixel with the pixel distance away in a keypad direction
// (1-4, 6-9; 7 is up and left), the sample point held inside the picture,
// a row at a time by ShakeRow (effects/shake.h).
// Reads only an untouched copy of the source, so no blended pixel feeds
// another, and writes the destination once, at the end; source and
// destination may be the same surface. Other directions return at once.
// The rows are blended a slab at a time, each slab in bands on every core
// (pixels/parallelbands.h); between slabs, on the calling thread, the
// pending-events hook runs once for each row of the slab, so it runs once a
// row in all, the last row included, and other commands can run in the
// middle of the pass without disturbing it. A failing SelectObject or
// first copy leaves the destination unchanged; the four scratch handles are
// released on every path, surfaces before rasters.
void ShakeBlit(Handle source, std::int32_t width, std::int32_t height, Handle destination,
               std::int32_t direction, std::int32_t distance);

// Ends every vibration pass running now at its next row, without its final
// copy: for a command that replaces the picture under a pass, whose old
// pixels the pass would otherwise paint over the new ones.
void AbandonShakePasses();

// What ShakeBlit calls once a row, on its own thread, to let pending events
// run; the program points it at its event loop. nullptr runs nothing.
using PendingEventsHook = void (*)();
void SetPendingEventsHook(PendingEventsHook hook);
