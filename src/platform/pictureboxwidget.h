#pragma once
// Shows a PictureBox: its persistent image 1:1 in device-independent pixels,
// without smoothing, inside a sunken 2-pixel border, the widget sized to the
// picture. It paints only what is exposed, converting a band of rows at a
// time, so a large picture costs no second full-size copy.

#include "platform/picturebox.h"

#include <QFrame>
#include <QImage>

class PictureBoxWidget : public QFrame
{
    Q_OBJECT

public:
    explicit PictureBoxWidget(PictureBox &box, QWidget *parent = nullptr);
    ~PictureBoxWidget() override;

    PictureBox &box() const { return box_; }

signals:
    // The widget has taken the size of a newly assigned picture.
    void pictureResized();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fitToPicture();

    PictureBox &box_;
    QImage band_;
};
