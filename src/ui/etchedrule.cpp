#include "ui/etchedrule.h"

#include <QPainter>

void EtchedRule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Filled rows, not pen lines: at any device pixel ratio each covers its
    // whole logical row from end to end.
    p.fillRect(0, 0, width(), 1, palette().color(QPalette::WindowText));
    p.fillRect(0, 1, width(), 1, palette().color(QPalette::Base));
}
