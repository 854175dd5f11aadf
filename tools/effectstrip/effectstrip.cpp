// lumivex_effectstrip OUTPUT.png: a before-and-after sheet of the six
// effects. Each tile shows the start picture and what the effect's own
// command makes of it, both scaled to half size, under the button's image
// and caption. Needs a Qt platform; QT_QPA_PLATFORM=offscreen will do.

#include "picture/picture.h"
#include "files/pictureloader.h"
#include "pixels/qrgb.h"
#include "ui/commands.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int kColumns = 2;
// Tiles flow left to right, kColumns per row, and each tile's size is derived from the constants
// below, so changing one of them resizes the whole sheet.
constexpr QSize kThumb(160, 120);
constexpr int kMargin = 16;     // around the sheet and between tiles
constexpr int kPadding = 12;    // inside a tile
constexpr int kCaption = 28;    // height of a tile's caption row
constexpr int kArrow = 28;      // width of the gap between before and after
constexpr QRgb kSheet = 0xFFEEEEF0;
constexpr QRgb kTile = 0xFFFFFFFF;
constexpr QRgb kInk = 0xFF303036;
constexpr QRgb kRule = 0xFFC8C8CE;
constexpr QRgb kGloss = 0xFF808088;

// Builds a QImage the same size as the picture, one scan line at a time; ToQRgbRow writes exactly
// width pixels straight into each 32-bit line.
QImage toImage(const Picture &picture)
{
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        ToQRgbRow(picture.row(y), reinterpret_cast<QRgb *>(image.scanLine(y)), std::size_t(picture.width()));
    return image;
}

QImage thumbnail(const Picture &picture)
{
    // Keeping the aspect ratio means a thumbnail can be smaller than kThumb in one direction: a
    // 320x200 picture scales by min(0.5, 0.6) to 160x100.
    return toImage(picture).scaled(kThumb, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A toolbar image with its silver ground made transparent.
QImage buttonImage(const char *key)
{
    // Converting to ARGB32 gives the image an alpha channel, so setting a matching pixel to 0
    // makes it fully transparent.
    QImage image = QImage(QStringLiteral(":/toolbar/%1@2x.png").arg(QLatin1String(key)))
                       .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(192, 192, 192))
                image.setPixel(x, y, 0);
    // The ratio marks the image as doubled resolution; the caller still draws it into an explicit
    // 22x22 rectangle.
    image.setDevicePixelRatio(2);
    return image;
}

void drawPicture(QPainter &p, const QPoint &at, const QImage &image)
{
    p.setPen(QPen(QColor(kRule), 1));
    // Widening the rectangle by half a pixel puts the one-pixel antialiased pen on pixel centres,
    // so the frame is one crisp pixel just outside the image.
    p.drawRect(QRectF(at, image.size()).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.drawImage(at, image);
}

void drawArrow(QPainter &p, const QRectF &gap)
{
    const QPointF c = gap.center();
    QPainterPath head;
    head.moveTo(c + QPointF(6, 0));
    head.lineTo(c + QPointF(-3, -6));
    head.lineTo(c + QPointF(-3, 6));
    head.closeSubpath();
    p.setPen(QPen(QColor(kInk), 2));
    // The shaft ends at the centre, under the triangle's body, which spans from 3 left to 6 right
    // of it.
    p.drawLine(c + QPointF(-9, 0), c + QPointF(0, 0));
    p.fillPath(head, QColor(kInk));
}

} // namespace

int main(int argc, char *argv[])
{
    // The limit is set before the start picture is read or any effect runs.
    SetPictureAllocationLimit();
    // Fonts and text drawing need a running QGuiApplication, so it is built before anything is
    // painted, even before the usage check.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumivex_effectstrip OUTPUT.png\n");
        return 2;
    }

    QFile file(QStringLiteral(":/pictures/start.png"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no built-in start picture\n");
        return 1;
    }
    const Picture start = ReadPicture(file);
    const QImage before = thumbnail(start);

    const auto &buttons = EffectButtons();
    // With the constants above a tile is 24+320+28 = 372 by 24+28+120 = 172 pixels.
    const int tileWidth = 2 * kPadding + 2 * kThumb.width() + kArrow;
    const int tileHeight = 2 * kPadding + kCaption + kThumb.height();
    // Ceiling division, so an odd button count leaves the last row half filled; six buttons give 3
    // rows and a 792x580 sheet.
    const int rows = int(buttons.size() + kColumns - 1) / kColumns;
    QImage sheet(kMargin + kColumns * (tileWidth + kMargin), kMargin + rows * (tileHeight + kMargin),
                 QImage::Format_RGB32);
    sheet.fill(kSheet);

    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    font.setPixelSize(14);
    p.setFont(font);

    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const EffectButton &button = buttons[i];
        // A new box and undo copy for each button, each given the same start picture, as a toolbar
        // press would act on them.
        PictureBox PictMain;
        UndoCopy PictSub;
        PictMain.setPicture(start);
        button.command(PictMain, PictSub);
        const QImage after = thumbnail(PictMain.image());

        // Button i goes to column i%2, row i/2; i = 3 lands at (404, 204).
        const QPoint tile(kMargin + int(i % kColumns) * (tileWidth + kMargin),
                          kMargin + int(i / kColumns) * (tileHeight + kMargin));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kTile));
        p.drawRoundedRect(QRectF(tile, QSizeF(tileWidth, tileHeight)), 6, 6);

        const QPoint caption = tile + QPoint(kPadding, kPadding);
        p.drawImage(QRectF(caption, QSizeF(22, 22)), buttonImage(button.key));
        p.setPen(QColor(kInk));
        const QString text = QString::fromUtf16(button.caption);
        // Caption text starts 30 pixels right of the 22-pixel icon, leaving an 8-pixel gap.
        const QRect textBox(caption + QPoint(30, 0), QSize(tileWidth, 22));
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text);
        // The gloss box is moved right by the caption's measured width plus 10, so it follows the
        // caption whatever its length.
        p.setPen(QColor(kGloss));
        // What the button does, in English, beside its caption.
        p.drawText(textBox.translated(p.fontMetrics().horizontalAdvance(text) + 10, 0),
                   Qt::AlignVCenter | Qt::AlignLeft, QString::fromLatin1(button.name));

        const QPoint pictures = caption + QPoint(0, kCaption);
        drawPicture(p, pictures, before);
        drawArrow(p, QRectF(pictures + QPoint(kThumb.width(), 0), QSizeF(kArrow, kThumb.height())));
        drawPicture(p, pictures + QPoint(kThumb.width() + kArrow, 0), after);
    }
    // Painting must end before the sheet is saved.
    p.end();

    // The format is forced to PNG whatever the file name's extension; a failed write returns 1,
    // bad usage 2.
    if (!sheet.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
