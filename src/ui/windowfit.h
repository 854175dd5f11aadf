#pragma once
// The main window's size for its picture on one screen, and where its frame
// goes. Pure: sizes in, sizes out; nothing here knows a widget.
//
// The window's outer size, frame included, is the fitting formula on the
// picture view's outer size (the picture and its border), in twips:
//
//   width  = max(view width  + width margin,  minimum width)
//   height = max(view height + height margin, minimum height)
//
// rounded to whole pixels. Its client area (the outer size less the frame's
// decoration) grows further wherever it would not hold the view at the
// view's place, so a title or menu bar taller than the margins allow for
// never cuts the picture off.
//
// Whenever that window lies inside the screen's available area, it is the
// answer and the picture shows at actual size. Otherwise:
//
// - whole (the default): the picture shows scaled by one factor below 1,
//   its aspect kept, in the largest view with which the window still lies
//   inside the available area; the scale binds on one axis exactly and the
//   other is rounded to the nearest pixel, each at least 1 pixel;
// - at actual size: the view holds as much of the picture 1:1 as the
//   available area allows, with a scroll bar on each axis where the picture
//   is larger than the view.
//
// The margins, minimums and the view's place stay what they are, so the
// window keeps the formula's minimum size even where that is larger than the
// available area; no picture is ever enlarged. Twips are kTwipsPerPixel to
// the pixel (pixels/twips.h).

#include <QPoint>
#include <QRect>
#include <QSize>

// The fixed parts of the fitting: the formula's margins and minimums, the
// main window's by default, and where the view stands in the window.
struct WindowFitRules {
    float widthMarginTwips = 550;
    float heightMarginTwips = 1600;
    float minWidthTwips = 5460;
    float minHeightTwips = 3500;
    int border = 0;   // the view's border on each side, in pixels
    QPoint viewPlace; // the view's top-left in the client area, menu bar included
};

// What the window is to be fitted to.
struct WindowFitRequest {
    QSize picture;              // in pixels; an empty picture shows no scale
    QSize decoration;           // how much wider and taller the frame is than the client area
    QRect available;            // the screen's available area; an empty one sets no bound
    double devicePixelRatio = 1;
    bool actualSize = false;    // 1:1 with scroll bars rather than whole
    int scrollBarExtent = 0;    // how much of the view a scroll bar takes
};

struct WindowFit {
    QSize client;     // the window without its frame
    QSize view;       // the view's outer size: border and any scroll bars included
    double scale = 1; // shown pixels per picture pixel; 1 at actual size
    // The shrunk image the view keeps, in device pixels: the shown size times
    // the device pixel ratio, but never more than the picture on either
    // axis. 0 x 0 while the picture shows at actual size.
    QSize image{0, 0};
};

WindowFit FitWindow(const WindowFitRules &rules, const WindowFitRequest &request);

// Where a frame of frame's size goes on available: at frame's top-left
// wherever it lies inside, otherwise moved just far enough to lie inside; at
// the area's left or top edge on an axis where it is larger than the area.
// An empty area leaves the frame where it is.
QPoint PlaceFrame(const QRect &frame, const QRect &available);
