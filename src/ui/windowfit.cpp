#include "ui/windowfit.h"

#include "pixels/twips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// One axis of the fitting: the formula's margin and minimum, the view's
// place and the frame's decoration along it.
struct Axis {
    float marginTwips;
    float minimumTwips;
    int place;
    int decoration;

    // The formula's outer size for a view of outer size view, in pixels. In
    // single precision, as the view reports its size in twips.
    int formula(int view) const
    {
        const float twips = std::max(float(view) * float(kTwipsPerPixel) + marginTwips, minimumTwips);
        return TwipsToPixels(twips);
    }
    int client(int view) const { return std::max(formula(view) - decoration, place + view); }
    int frame(int view) const { return client(view) + decoration; }

    // The largest view outer size in [least, most] whose frame is at most
    // limit long; least when even that one is longer. The frame grows with
    // the view, so a bisection finds it.
    int largestView(int least, int most, int limit) const
    {
        if (frame(least) > limit)
            return least;
        while (least < most) {
            const int middle = least + (most - least + 1) / 2;
            if (frame(middle) <= limit)
                least = middle;
            else
                most = middle - 1;
        }
        return least;
    }
};

// length * factor / denominator to the nearest whole number, held in [1, most].
int scaled(int length, int factor, int denominator, int most)
{
    const std::int64_t n = std::int64_t(length) * factor;
    const std::int64_t rounded = (2 * n + denominator) / (2 * std::int64_t(denominator));
    return int(std::clamp<std::int64_t>(rounded, 1, most));
}

} // namespace

WindowFit FitWindow(const WindowFitRules &rules, const WindowFitRequest &request)
{
    const Axis across{rules.widthMarginTwips, rules.minWidthTwips, rules.viewPlace.x(),
                      request.decoration.width()};
    const Axis down{rules.heightMarginTwips, rules.minHeightTwips, rules.viewPlace.y(),
                    request.decoration.height()};
    const int border = 2 * rules.border;
    const int width = std::max(request.picture.width(), 0);
    const int height = std::max(request.picture.height(), 0);
    // A window around a view that shows the picture 1:1.
    const auto actual = [&](QSize view) {
        return WindowFit{{across.client(view.width()), down.client(view.height())}, view, 1, QSize(0, 0)};
    };

    const QSize box(width + border, height + border);
    const QRect &area = request.available;
    if (width == 0 || height == 0 || area.isEmpty()
        || (across.frame(box.width()) <= area.width() && down.frame(box.height()) <= area.height()))
        return actual(box);

    // The largest area inside the border that each axis allows, up to the
    // picture with a scroll bar beside it.
    const int bar = request.actualSize ? std::max(request.scrollBarExtent, 0) : 0;
    const int roomAcross = across.largestView(1 + border, box.width() + bar, area.width()) - border;
    const int roomDown = down.largestView(1 + border, box.height() + bar, area.height()) - border;

    if (request.actualSize) {
        // A scroll bar where the picture is longer than the room, counting
        // the room the other bar takes once that one is there.
        bool acrossBar = width > roomAcross;
        bool downBar = height > roomDown;
        acrossBar = acrossBar || (downBar && width + bar > roomAcross);
        downBar = downBar || (acrossBar && height + bar > roomDown);
        const QSize view(std::min(width + (downBar ? bar : 0), roomAcross) + border,
                         std::min(height + (acrossBar ? bar : 0), roomDown) + border);
        return actual(view);
    }

    // One factor for both axes, the smaller of the two rooms' shares; the
    // axis it comes from is shown exactly at its room.
    QSize shown;
    double scale;
    if (std::int64_t(roomAcross) * height <= std::int64_t(roomDown) * width) {
        shown = QSize(roomAcross, scaled(height, roomAcross, width, roomDown));
        scale = double(roomAcross) / width;
    } else {
        shown = QSize(scaled(width, roomDown, height, roomAcross), roomDown);
        scale = double(roomDown) / height;
    }
    const QSize view = shown + QSize(border, border);
    const double ratio = request.devicePixelRatio > 0 ? request.devicePixelRatio : 1;
    const QSize device(int(std::lround(shown.width() * ratio)), int(std::lround(shown.height() * ratio)));
    const QSize image(std::clamp(device.width(), 1, width), std::clamp(device.height(), 1, height));
    return {{across.client(view.width()), down.client(view.height())}, view, scale, image};
}

QPoint PlaceFrame(const QRect &frame, const QRect &available)
{
    if (available.isEmpty())
        return frame.topLeft();
    const auto place = [](int at, int length, int start, int room) {
        return std::max(std::min(at, start + room - length), start);
    };
    return {place(frame.x(), frame.width(), available.x(), available.width()),
            place(frame.y(), frame.height(), available.y(), available.height())};
}
