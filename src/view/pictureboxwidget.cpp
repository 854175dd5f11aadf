/*
 * Shows a PictureBox's persistent image in a scroll area, either 1:1 from the scrolled-to corner
 * or shrunk to fit by AreaScaler. The box drives it through callbacks set in the constructor and
 * cleared in the destructor: a resize refits the widget and scrolls back to the corner, and a
 * redraw marks every picture row changed and paints at once. Each paint reads the box's surface
 * and lets showsScaled choose a path. The 1:1 path converts bands of rows through a reused QImage.
 * The shrunk path keeps an image and rescales only the destination rows under the changed picture
 * rows, then empties that range. A left press moved past the start-drag distance emits
 * dragRequested once, and a scroll or a release clears the press.
 */
#include "view/pictureboxwidget.h"

#include "pixels/qrgb.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <new>

namespace {
// The band image holds this many rows of the widest exposed width so far, so converting costs at
// most width x 64 pixels at a time.
constexpr int kBandRows = 64;
constexpr int kScrollStep = 20; // pixels an arrow key or a wheel notch moves
} // namespace

PictureBoxWidget::PictureBoxWidget(PictureBox &box, QWidget *parent) : QAbstractScrollArea(parent), box_(box)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setLineWidth(PictureBox::kBorderPixels);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setSingleStep(kScrollStep);
    verticalScrollBar()->setSingleStep(kScrollStep);
    setFocusPolicy(Qt::NoFocus);
    // Each lambda captures this; the destructor sets them back to null so a box that outlives the
    // widget calls none of them.
    box_.onAssign = [this] { emit pictureAssigned(); };
    box_.onResize = [this] { takePictureSize(); };
    box_.onRedraw = [this] { pictureChanged(0, box_.pixelHeight()); };
    takePictureSize();
}

PictureBoxWidget::~PictureBoxWidget()
{
    box_.onAssign = nullptr;
    box_.onResize = nullptr;
    box_.onRedraw = nullptr;
}

void PictureBoxWidget::setActualSize(bool on)
{
    actualSize_ = on;
    const Qt::ScrollBarPolicy bars = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(bars);
    setVerticalScrollBarPolicy(bars);
    updateScrollBars();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

int PictureBoxWidget::scrollBarExtent() const
{
    return std::max(horizontalScrollBar()->sizeHint().height(), verticalScrollBar()->sizeHint().width());
}

void PictureBoxWidget::takePictureSize()
{
    // The frame takes kBorderPixels on each side, so the viewport is left exactly the picture's
    // size.
    setFixedSize(box_.pixelWidth() + 2 * PictureBox::kBorderPixels,
                 box_.pixelHeight() + 2 * PictureBox::kBorderPixels);
    updateScrollBars();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    emit pictureResized();
}

// Marks picture rows [top, bottom) as changed and repaints now.
void PictureBoxWidget::pictureChanged(std::int32_t top, std::int32_t bottom)
{
    if (top < bottom) {
        // An empty range starts afresh at top instead of taking the minimum with a stale 0: [0, 0)
        // followed by a change to [10, 20) gives [10, 20), not [0, 20).
        dirtyTop_ = dirtyTop_ < dirtyBottom_ ? std::min(dirtyTop_, top) : top;
        dirtyBottom_ = std::max(dirtyBottom_, bottom);
    }
    viewport()->repaint();
}

void PictureBoxWidget::updateScrollBars()
{
    const QSize area = viewport()->size();
    const auto set = [](QScrollBar *bar, int length, int room, bool scrolls) {
        // Whole mode pins both ranges at 0. At actual size a picture 800 high in a 500-high view
        // scrolls over 0..300 with a page step of 500.
        bar->setRange(0, scrolls ? std::max(0, length - room) : 0);
        // An empty viewport would give a page step of 0, so it is held to at least 1.
        bar->setPageStep(std::max(room, 1));
    };
    set(horizontalScrollBar(), box_.pixelWidth(), area.width(), actualSize_);
    set(verticalScrollBar(), box_.pixelHeight(), area.height(), actualSize_);
    const bool scrolls = horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
    setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
}

void PictureBoxWidget::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void PictureBoxWidget::scrollContentsBy(int dx, int dy)
{
    pressedAt_.reset();
    viewport()->scroll(dx, dy);
}

void PictureBoxWidget::mousePressEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    pressedAt_ = event->position().toPoint();
    event->accept();
}

void PictureBoxWidget::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseMoveEvent(event);
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    pressedAt_.reset();
    emit dragRequested();
}

void PictureBoxWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseReleaseEvent(event);
    pressedAt_.reset();
}

bool PictureBoxWidget::showsScaled(const RasterView &v) const
{
    const QSize area = viewport()->size();
    // Only a view smaller than the picture on some axis shrinks it: a 400 x 300 view of an 800 x
    // 200 picture shrinks, because 400 < 800.
    return !actualSize_ && v && !area.isEmpty() && (area.width() < v.width || area.height() < v.height);
}

void PictureBoxWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const RasterView v = SurfacePixels(box_.hDC());
    if (showsScaled(v))
        paintScaled(painter, v);
    else
        paintActual(painter, event->rect(), v);
}

// The picture 1:1 from its scrolled-to corner, a band of rows at a time;
// around it (never, but for a moment while sizes change) the background.
void PictureBoxWidget::paintActual(QPainter &painter, const QRect &exposed, const RasterView &v)
{
    // Dropping the shrunk image here means it is held only while it is shown.
    scaled_ = QImage();
    const QPoint origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRect picture(origin, QSize(v.width, v.height));
    for (const QRect &around : QRegion(exposed).subtracted(picture))
        painter.fillRect(around, Qt::white);
    const QRect shown = exposed & picture;
    if (!v || shown.isEmpty())
        return;

    const int left = shown.left() - origin.x();
    const int width = shown.width();
    // The band only grows, so later paints reuse it. A failed allocation leaves it null, and the
    // paint then shows only the background.
    if (band_.width() < width)
        band_ = QImage(width, kBandRows, QImage::Format_RGB32);
    if (band_.isNull())
        return;
    for (int top = shown.top() - origin.y(); top <= shown.bottom() - origin.y(); top += kBandRows) {
        // The loop runs in picture rows. Shown rows 0..149 give bands of 64, 64 and 22 rows.
        const int rows = std::min(kBandRows, shown.bottom() - origin.y() + 1 - top);
        for (int r = 0; r < rows; ++r)
            ToQRgbRow(v.row(top + r) + left, reinterpret_cast<QRgb *>(band_.scanLine(r)), std::size_t(width));
        painter.drawImage(QPoint(origin.x() + left, origin.y() + top), band_, QRect(0, 0, width, rows));
    }
}

// The shrunk image, brought up to date, over the whole view.
void PictureBoxWidget::paintScaled(QPainter &painter, const RasterView &v)
{
    band_ = QImage();
    rescale(v);
    const QRect area = viewport()->rect();
    if (scaled_.isNull())
        painter.fillRect(area, Qt::white);
    else
        painter.drawImage(QRectF(area), scaled_, QRectF(scaled_.rect()));
}

// The shrunk image is the view's size in device pixels, held to the
// picture's size on each axis; a new size or a new picture size makes it all
// again, otherwise only the rows under the changed picture rows. Short of
// memory there is none, and the view shows its background until a later
// paint can make it: a paint never throws.
void PictureBoxWidget::rescale(const RasterView &v)
{
    try {
        rescaleRows(v);
    } catch (const std::bad_alloc &) {
        scaled_ = QImage();
    }
}

void PictureBoxWidget::rescaleRows(const RasterView &v)
{
    const QSize picture(v.width, v.height);
    const double ratio = viewport()->devicePixelRatioF();
    const QSize area = viewport()->size();
    // The size is in device pixels, held to the picture's size. A 500 x 400 view at ratio 2 of an
    // 800 x 600 picture asks for 1000 x 800 and gets 800 x 600, which drawImage then enlarges to
    // the view.
    const QSize size(std::clamp(int(std::lround(area.width() * ratio)), 1, picture.width()),
                     std::clamp(int(std::lround(area.height() * ratio)), 1, picture.height()));
    if (scaled_.size() != size || scaler_.source() != picture) {
        // Releasing the old image first keeps both from being held at once at peak memory.
        scaled_ = QImage(); // the old one goes before the new one comes
        scaled_ = QImage(size, QImage::Format_RGB32);
        scaler_ = AreaScaler(picture, size);
        // A new size or a new picture invalidates every row, so the whole picture counts as
        // changed.
        dirtyTop_ = 0;
        dirtyBottom_ = picture.height();
    }
    // A null image means the allocation failed. An empty range means nothing changed since the
    // last scale, so an exposure costs no scaling.
    if (scaled_.isNull() || dirtyTop_ >= dirtyBottom_)
        return;
    const auto [first, last] = scaler_.destinationRows(dirtyTop_, dirtyBottom_);
    // bytesPerLine may include padding, so the stride in pixels comes from the bytes per line, not
    // from the width.
    const std::ptrdiff_t stride = scaled_.bytesPerLine() / std::ptrdiff_t(sizeof(QRgb));
    scaler_.scaleRows(v, reinterpret_cast<QRgb *>(scaled_.bits()), stride, first, last);
    rowsScaled_ += last - first;
    // The range is emptied only after scaleRows returns. A bad_alloc thrown by it leaves the rows
    // marked, so a later paint scales them again.
    dirtyTop_ = dirtyBottom_ = 0;
}
