#pragma once
// Line1 (window text colour) over Line2 (the palette's base colour), one
// pixel apart: the etched rule under the toolbar.

#include <QWidget>

class EtchedRule : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};
