#pragma once
// Shows a PictureBox inside a sunken 2-pixel border, whole or at actual size.
//
// Whole (the default): the picture fills the view. At the picture's own size
// that is the persistent image 1:1 in device-independent pixels, without
// smoothing. At a smaller size each shown device pixel is the area-weighted
// mean of the picture pixels under it (AreaScaler), so a fine pattern shows
// as its mean colour; the shrunk image is made in device pixels, as sharp as
// the screen allows. On an axis where the view holds more device pixels than
// the picture has (a high-density screen and a mild shrink), the picture's
// own pixels show there, enlarged without smoothing, never smoothed up.
//
// Actual size: the persistent image 1:1 from the picture's top-left corner,
// with a scroll bar on each axis where the picture is larger than the view;
// the wheel, the arrow keys and Page Up / Page Down scroll it. The view takes
// the keyboard focus by Tab or a click only while it scrolls.
//
// By itself the view takes the size of each newly sized picture, 1:1, and
// then says so (pictureResized); whoever lays it out may give it another
// size afterwards. A newly sized picture starts at its top-left corner.
//
// A drag out: the left button pressed on the picture and moved the toolkit's
// start distance asks for one (dragRequested); whoever shows the view makes
// it, as the view knows nothing of what is dragged. A scroll while the
// button is down (the wheel at actual size) cancels it, and a press on a
// scroll bar never starts one, so that scrolling cannot begin a drag.
//
// Cost. The 1:1 view converts a band of rows at a time, so a large picture
// costs no second full-size copy. The shrunk image is kept between paints,
// at most one 32-bit pixel per device pixel of the view, and only while it
// is shown. It is made again only for the picture rows changed since it was
// made; the box reports each redraw as a change of the whole image, so a
// redraw scales it once, and a repaint with nothing changed (an exposure, or
// one while the vibration pass lets events run before it writes its result)
// scales nothing.

#include "view/areascale.h"
#include "picture/picturebox.h"

#include <QAbstractScrollArea>
#include <QImage>

#include <cstdint>
#include <optional>

class PictureBoxWidget : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit PictureBoxWidget(PictureBox &box, QWidget *parent = nullptr);
    ~PictureBoxWidget() override;

    PictureBox &box() const { return box_; }

    bool actualSize() const { return actualSize_; }
    // Whole or at actual size; either starts at the picture's top-left corner.
    void setActualSize(bool on);

    // How much of the view a scroll bar takes, across or down.
    int scrollBarExtent() const;

    // The shrunk image as kept now, in device pixels; empty while none is.
    QSize scaledImageSize() const { return scaled_.size(); }
    // The rows of shrunk image made over the view's life.
    std::int64_t rowsScaled() const { return rowsScaled_; }

signals:
    // The view has taken the size of a newly sized picture.
    void pictureResized();
    // A picture has been assigned to the box; the view has not yet shown it.
    void pictureAssigned();
    // The picture is being dragged out of the view.
    void dragRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void takePictureSize();
    void pictureChanged(std::int32_t top, std::int32_t bottom);
    void updateScrollBars();
    bool showsScaled(const RasterView &v) const;
    void paintActual(QPainter &painter, const QRect &exposed, const RasterView &v);
    void paintScaled(QPainter &painter, const RasterView &v);
    void rescale(const RasterView &v);
    void rescaleRows(const RasterView &v);

    PictureBox &box_;
    bool actualSize_ = false;
    QImage band_;
    QImage scaled_;
    AreaScaler scaler_{QSize(), QSize()};
    // The picture rows [dirtyTop_, dirtyBottom_) changed since scaled_ was made.
    std::int32_t dirtyTop_ = 0;
    std::int32_t dirtyBottom_ = 0;
    std::int64_t rowsScaled_ = 0;
    std::optional<QPoint> pressedAt_; // where the left button went down on the picture
};
