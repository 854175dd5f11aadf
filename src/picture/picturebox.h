#pragma once
// The state and operations of a picture view, free of any widget: an
// auto-sizing box with a sunken 2-pixel border whose persistent image is a
// raster held in a drawing surface. Its drawing area is exactly the size of
// the picture last assigned. Sizes are given in twips (15 to the pixel) or in
// pixels, as single-precision numbers, per the current scale mode.
//
// A widget shows it (PictureBoxWidget); the passes, the undo copy and the
// file commands work on this alone.

#include "pixels/picturevalue.h"
#include "pixels/surfaces.h"
#include "pixels/twips.h"

#include <cstdint>
#include <functional>
#include <optional>

enum class ScaleMode { Twips, Pixels };
// CopyPen draws the colour; Invert (draw mode 6) turns each pixel drawn over
// into its complement whatever the colour.
enum class DrawMode { Invert = 6, CopyPen = 13 };

class PictureBox
{
public:
    static constexpr int kBorderPixels = 2;
    static constexpr ColorRef kBackColor = kWhite;

    PictureBox();
    ~PictureBox();
    PictureBox(const PictureBox &) = delete;
    PictureBox &operator=(const PictureBox &) = delete;

    // The surface that holds the persistent image; the same for the box's life.
    Handle hDC() const { return surface_; }

    // Drawing area in the current unit.
    float ScaleWidth() const;
    float ScaleHeight() const;
    // Outer size with the border, in twips whatever the scale mode.
    float Width() const;
    float Height() const;
    std::int32_t pixelWidth() const;
    std::int32_t pixelHeight() const;

    ScaleMode scaleMode() const { return scaleMode_; }
    void setScaleMode(ScaleMode mode) { scaleMode_ = mode; }
    DrawMode drawMode() const { return drawMode_; }
    void setDrawMode(DrawMode mode) { drawMode_ = mode; }

    // A filled box between two opposite corners, in the current unit, each
    // taken to its nearest whole pixel (ties to even) and both included,
    // clipped to the drawing area; in the invert mode the colour plays no
    // part. The view shows it without a separate redraw.
    void fillBox(float x1, float y1, float x2, float y2, ColorRef colour);

    // Repaints the view now from the persistent image.
    void refresh();

    // A copy of the persistent image as it is now. recycle may hand in a
    // picture whose memory is reused when nobody else shares it; it is left
    // as it was if this throws. Throws std::bad_alloc.
    Picture image(Picture &&recycle = Picture()) const;

    // Assigns a picture: the drawing area takes its size, is cleared to white
    // and gets the picture at its top-left corner. An empty picture leaves
    // the size and whitens the area. Throws std::bad_alloc, leaving the view
    // as it was.
    void setPicture(const Picture &picture);

    // Assigns picture as setPicture does and hands back the persistent image
    // as it was, equal to what image() gave just before, without copying
    // either: the box takes over picture's pixels, which leaves picture empty,
    // and gives up its own. That needs picture to be the only holder of its
    // pixels; otherwise (or for the empty picture) nothing happens and there
    // is no value. Throws std::bad_alloc, leaving the view and picture as they
    // were.
    std::optional<Picture> exchange(Picture &&picture);

    // Called after the persistent image changed through the view or by
    // refresh(), and after the size changed; onAssign after a picture has
    // been assigned, before the other two.
    std::function<void()> onRedraw;
    std::function<void()> onResize;
    std::function<void()> onAssign;

private:
    RasterView pixels() const { return SurfacePixels(surface_); }
    // Tells the view what an assignment changed.
    void assigned(bool resized);
    // Whole pixels in the current unit, and back: a length in the current
    // unit to the nearest whole pixel, ties to even, saturated (not a number
    // gives 0).
    float pixelsToScaleUnits(std::int32_t pixels) const;
    std::int32_t scaleUnitsToPixels(float value) const;

    Handle surface_ = 0;
    Handle raster_ = 0;
    ScaleMode scaleMode_ = ScaleMode::Twips;
    DrawMode drawMode_ = DrawMode::CopyPen;
};
