#pragma once
// Small helpers that several tests share.

#include "platform/picturebox.h"
#include "platform/picturesaver.h"
#include "platform/picturevalue.h"
#include "platform/surfaces.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

// The pixels of a view's persistent image, read through GetPixel, row after row.
inline QList<ColorRef> pixelsOf(const PictureBox &box)
{
    QList<ColorRef> out;
    for (int y = 0; y < box.pixelHeight(); ++y)
        for (int x = 0; x < box.pixelWidth(); ++x)
            out.append(GetPixel(box.hDC(), x, y));
    return out;
}

// The pixels of a picture, row after row.
inline QList<ColorRef> pixelsOf(const Picture &p)
{
    QList<ColorRef> out;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            out.append(p.pixel(x, y));
    return out;
}

// The picture with f applied to each pixel: what a point effect must give.
template <class F>
Picture mapped(const Picture &p, F f)
{
    return Picture::make(p.width(), p.height(), [&](ColorRef *out) {
        for (std::int32_t y = 0; y < p.height(); ++y)
            for (std::int32_t x = 0; x < p.width(); ++x)
                *out++ = f(p.pixel(x, y));
    });
}

// A file's bytes; empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a fixture file, or stops the test program.
inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("fixture not written: %s", qPrintable(path));
}

// A picture's BMP file bytes, as the saver writes them.
inline QByteArray bmpOf(const Picture &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!WriteBmp(picture, buffer))
        qFatal("fixture not encoded");
    return bytes;
}

// The JPEG with the frame size in its start-of-frame header replaced.
inline QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    for (qsizetype i = 2; i + 9 < jpeg.size();) {
        if (uchar(jpeg[i]) != 0xFF)
            qFatal("fixture has no start-of-frame header");
        const uchar marker = uchar(jpeg[i + 1]);
        const int length = uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
        i += 2 + length;
    }
    qFatal("fixture has no start-of-frame header");
}
