#pragma once
// The etched rule: a dark row over a light one, each one pixel high, filled
// rows rather than pen lines, so that at any device pixel ratio each covers
// its whole logical row from end to end.
//
// DrawEtchedRule draws one anywhere; EtchedRule is the widget under the
// main window's toolbar: Line1 in the window text colour over Line2 in the
// base colour (QPalette::WindowText over QPalette::Base), both the widget's
// width.

#include <QColor>
#include <QPoint>
#include <QWidget>

class QPainter;

// The dark row from topLeft, darkLength pixels long, and the light row under
// it, lightLength long.
void DrawEtchedRule(QPainter &painter, QPoint topLeft, int darkLength, int lightLength, const QColor &dark,
                    const QColor &light);

class EtchedRule : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};
