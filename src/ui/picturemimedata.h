#pragma once
// The working picture as another program takes it, from the clipboard or a
// drag: PNG, BMP or JPEG data, and for a drag also a PNG file.
//
// It holds the picture as it was when it was made, sharing its pixels, and
// encodes nothing until a program asks for a kind (retrieveData): then that
// kind is encoded for that request and not kept. So while the clipboard or
// the drag holds it, its cost is the picture's pixels, 4 bytes a pixel; a
// request costs, while it is answered, a 32-bit image of the picture and the
// encoded data. When the clipboard lets it go (another program takes the
// clipboard), its pixels go with it.
//
// With a file to offer, it also offers text/uri-list: the file, written as
// PNG only when it is first asked for, once. A file that cannot be written
// is offered as no file at all.

#include "pixels/picturevalue.h"

#include <QMimeData>
#include <QString>

class PictureMimeData : public QMimeData
{
    Q_OBJECT

public:
    // file: where a drag's PNG file goes; empty: no file is offered.
    explicit PictureMimeData(Picture picture, QString file = {});

    const Picture &picture() const { return picture_; }

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QByteArray fileList() const;

    Picture picture_;
    QString file_;
    mutable bool written_ = false; // the file is written
};
