/*
 * Loads a key's 1x and @2x artwork and clears its mask colour. Each image is centred on the list's
 * size at its own scale, and both go into one icon.
 */
#include "ui/imagelist.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

void ImageList::add(const QString &key)
{
    QIcon icon;
    for (const int scale : {1, 2}) {
        const QString suffix = scale == 2 ? QStringLiteral("@2x") : QString();
        QImage image(QStringLiteral(":/toolbar/%1%2.png").arg(key, suffix));
        if (image.isNull())
            continue;
        // An @2x file loads with ratio 2; it is painted here pixel for pixel,
        // and the canvas takes the ratio afterwards.
        image.setDevicePixelRatio(1);
        // The first 1x image loaded fixes the size that every later image is centred on.
        if (imageSize_.isEmpty() && scale == 1)
            imageSize_ = image.size();
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] == kMaskColour)
                    line[x] = 0;
        }
        QPixmap canvas(imageSize_ * scale);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        // With a 24×24 list size, a 44×44 @2x image goes on a 48×48 canvas at offset (2, 2).
        p.drawImage((canvas.width() - image.width()) / 2, (canvas.height() - image.height()) / 2, image);
        p.end();
        canvas.setDevicePixelRatio(scale);
        icon.addPixmap(canvas);
    }
    images_.insert(key, icon);
}
