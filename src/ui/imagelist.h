#pragma once
// ImageList1: the toolbar's keyed images. Each is drawn on a silver ground
// (the mask colour), which becomes transparent, and centred on the list's
// size, taken from its first image; @2x artwork keeps high-DPI screens sharp.

#include <QIcon>
#include <QMap>
#include <QRgb>
#include <QSize>
#include <QString>

class ImageList
{
public:
    static constexpr QRgb kMaskColour = qRgb(192, 192, 192);

    // Appends the image of the resource ":/toolbar/<key>.png" under key.
    void add(const QString &key);
    QIcon image(const QString &key) const { return images_.value(key); }
    QSize imageSize() const { return imageSize_; }

private:
    QMap<QString, QIcon> images_;
    QSize imageSize_;
};
