/*
 * Shows a PictureBox's raster inside a sunken frame. The widget hooks the box's resize and redraw
 * callbacks and clears them on destruction, so the box never calls into a destroyed widget.
 * Painting converts only the exposed rectangle, in bands of rows, through one reused image.
 */
#include "platform/pictureboxwidget.h"

#include "platform/qrgb.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kBandRows = 64;
} // namespace

PictureBoxWidget::PictureBoxWidget(PictureBox &box, QWidget *parent) : QFrame(parent), box_(box)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    // The border width matches the PictureBox constant that fitToPicture adds on each side.
    setLineWidth(PictureBox::kBorderPixels);
    // paintEvent fills every exposed pixel itself, so Qt can skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    box_.onResize = [this] { fitToPicture(); };
    // repaint draws at once, before onRedraw returns, rather than queueing an update.
    box_.onRedraw = [this] { repaint(); };
    fitToPicture();
}

PictureBoxWidget::~PictureBoxWidget()
{
    box_.onResize = nullptr;
    box_.onRedraw = nullptr;
}

void PictureBoxWidget::fitToPicture()
{
    setFixedSize(box_.pixelWidth() + 2 * PictureBox::kBorderPixels,
                 box_.pixelHeight() + 2 * PictureBox::kBorderPixels);
    emit pictureResized();
}

void PictureBoxWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    drawFrame(&painter);

    const RasterView v = SurfacePixels(box_.hDC());
    const QPoint origin = contentsRect().topLeft();
    const QRect exposed = event->rect() & QRect(origin, QSize(v.width, v.height));
    // Outside the picture (never, but for a moment while sizes change) the
    // background shows.
    painter.fillRect(event->rect() & contentsRect(), Qt::white);
    if (!v || exposed.isEmpty())
        return;

    const int left = exposed.left() - origin.x();
    const int width = exposed.width();
    // The band only ever grows in width; a narrower exposure reuses the wider image and draws only
    // its left part.
    if (band_.width() < width)
        band_ = QImage(width, kBandRows, QImage::Format_RGB32);
    for (int top = exposed.top() - origin.y(); top <= exposed.bottom() - origin.y(); top += kBandRows) {
        const int rows = std::min(kBandRows, exposed.bottom() - origin.y() + 1 - top);
        for (int r = 0; r < rows; ++r)
            ToQRgbRow(v.row(top + r) + left, reinterpret_cast<QRgb *>(band_.scanLine(r)), std::size_t(width));
        painter.drawImage(QPoint(origin.x() + left, origin.y() + top), band_, QRect(0, 0, width, rows));
    }
}
