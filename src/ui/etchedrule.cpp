/*
 * Paints an etched rule as two one-pixel rows, dark on top and light directly under it; EtchedRule
 * draws both rows across its full width.
 */
#include "ui/etchedrule.h"

#include <QPainter>

void DrawEtchedRule(QPainter &painter, QPoint topLeft, int darkLength, int lightLength, const QColor &dark,
                    const QColor &light)
{
    painter.fillRect(topLeft.x(), topLeft.y(), darkLength, 1, dark);
    painter.fillRect(topLeft.x(), topLeft.y() + 1, lightLength, 1, light);
}

void EtchedRule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    DrawEtchedRule(p, QPoint(0, 0), width(), width(), palette().color(QPalette::WindowText),
                   palette().color(QPalette::Base));
}
