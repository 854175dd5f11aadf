// A helper of the real-window test, built on the program's own engine:
//   pictool make FILE [W H]    writes a W x H test picture (37 x 23) to FILE as BMP
//   pictool marked FILE W H    writes a W x H 1-pixel black-and-white
//                              checkerboard with a solid block in each corner:
//                              red top-left, green top-right, blue bottom-left,
//                              yellow bottom-right
//   pictool check INPUT SAVED  succeeds when SAVED holds the monochrome of INPUT
//   pictool same A B           succeeds when A and B hold the same picture
//   pictool png FILE OUT       writes FILE's picture to OUT as PNG
//   pictool vivid FILE W H     writes a W x H picture of strong colours, no
//                              pixel of it grey, to FILE as a progressive JPEG
//                              (with fine noise, so that its decoding takes a while)
// and of screenshots (any image file Qt reads), where a marked picture shows:
//   pictool corner SHOT        prints X Y, where its top-left corner shows
//   pictool whole SHOT W H     succeeds when SHOT shows the whole marked W x H
//                              picture, shrunk, its aspect kept, and its
//                              checkerboard as an even grey; prints X Y W H
//   pictool shows SHOT FILE X Y LEFT TOP W H
//                              succeeds when SHOT shows FILE's pixels from
//                              (LEFT, TOP) on, W x H of them, exactly, from (X, Y) on
//   pictool grey SHOT X Y      succeeds when the 9 x 9 pixels around (X, Y)
//                              are all grey (equal channels); prints the middle one

#include "effects/mono.h"
#include "files/pictureloader.h"
#include "files/picturesaver.h"

#include "pixels/qrgb.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

// Odd sizes by default: BMP rows are padded.
Picture testPicture(std::int32_t width = 37, std::int32_t height = 23)
{
    return Picture::make(width, height, [=](ColorRef *out) {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                *out++ = ((x * 7) & 0xFF) | (((y * 11) & 0xFF) << 8) | (((x * y) & 0xFF) << 16);
    });
}

constexpr ColorRef kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

Picture markedPicture(std::int32_t width, std::int32_t height)
{
    const std::int32_t block = std::max(8, std::min(width, height) / 8);
    return Picture::make(width, height, [=](ColorRef *out) {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                const bool left = x < block, right = x >= width - block;
                const bool top = y < block, bottom = y >= height - block;
                *out++ = top && left       ? kRed
                    : top && right         ? kGreen
                    : bottom && left       ? kBlue
                    : bottom && right      ? kYellow
                    : (x + y) % 2 == 0 ? ColorRef(0xFFFFFF)
                                           : ColorRef(0);
            }
    });
}

QImage screenshot(const QString &file)
{
    const QImage shot = QImage(file).convertToFormat(QImage::Format_RGB32);
    if (shot.isNull())
        throw std::runtime_error("cannot read the screenshot " + file.toStdString());
    return shot;
}

bool is(const QImage &shot, int x, int y, ColorRef colour)
{
    return shot.rect().contains(x, y) && shot.pixel(x, y) == ToQRgb(colour);
}

// The block of colour in shot: the first 6 x 6 square of it, row by row,
// grown right and down as far as the colour goes. Icons and text have no
// such square.
std::optional<QRect> block(const QImage &shot, ColorRef colour)
{
    constexpr int kSquare = 6;
    for (int y = 0; y + kSquare <= shot.height(); ++y)
        for (int x = 0; x + kSquare <= shot.width(); ++x) {
            bool solid = true;
            for (int dy = 0; solid && dy < kSquare; ++dy)
                for (int dx = 0; solid && dx < kSquare; ++dx)
                    solid = is(shot, x + dx, y + dy, colour);
            if (!solid)
                continue;
            int right = x, bottom = y;
            while (is(shot, right + 1, y, colour))
                ++right;
            while (is(shot, x, bottom + 1, colour))
                ++bottom;
            return QRect(QPoint(x, y), QPoint(right, bottom));
        }
    return std::nullopt;
}

int corner(const QString &file)
{
    const std::optional<QRect> red = block(screenshot(file), kRed);
    if (!red) {
        std::fprintf(stderr, "no red corner in %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%d %d\n", red->x(), red->y());
    return 0;
}

// The marked picture's corners span the shown rectangle; its aspect is the
// picture's to the pixel, no larger, and the middle, far from the corner
// blocks, is mid-grey within 127.5 / (picture pixels under one shown pixel).
int whole(const QString &file, std::int32_t width, std::int32_t height)
{
    const QImage shot = screenshot(file);
    const std::optional<QRect> red = block(shot, kRed);
    const std::optional<QRect> yellow = block(shot, kYellow);
    if (!red || !yellow) {
        std::fprintf(stderr, "the red or the yellow corner is not shown\n");
        return 1;
    }
    const QRect shown(red->topLeft(), yellow->bottomRight());
    std::printf("%d %d %d %d\n", shown.x(), shown.y(), shown.width(), shown.height());
    if (!is(shot, shown.right(), shown.top(), kGreen) || !is(shot, shown.left(), shown.bottom(), kBlue)) {
        std::fprintf(stderr, "the green or the blue corner is not where the picture ends\n");
        return 1;
    }
    if (shown.width() > width || shown.height() > height
        || std::llabs(std::int64_t(shown.width()) * height - std::int64_t(shown.height()) * width)
               > std::max(width, height)) {
        std::fprintf(stderr, "shown %d x %d: not the %d x %d picture's aspect, or larger\n", shown.width(),
                     shown.height(), width, height);
        return 1;
    }
    const double under = double(width) / shown.width() * height / shown.height();
    const double spread = 127.5 / under + 1;
    for (int y = shown.top() + shown.height() / 4; y < shown.bottom() - shown.height() / 4; ++y)
        for (int x = shown.left() + shown.width() / 4; x < shown.right() - shown.width() / 4; ++x) {
            const QRgb p = shot.pixel(x, y);
            for (int channel : {qRed(p), qGreen(p), qBlue(p)})
                if (std::abs(channel - 127.5) > spread) {
                    std::fprintf(stderr, "(%d, %d) is %06x, not grey within %.1f\n", x, y, p & 0xFFFFFF, spread);
                    return 1;
                }
        }
    return 0;
}

int shows(const QStringList &args)
{
    const QImage shot = screenshot(args[2]);
    const Picture picture = LoadPicture(args[3]);
    const int at[] = {args[4].toInt(), args[5].toInt(), args[6].toInt(), args[7].toInt(), args[8].toInt(),
                      args[9].toInt()};
    const auto [x0, y0, left, top, width, height] = at;
    if (left < 0 || top < 0 || left + width > picture.width() || top + height > picture.height()) {
        std::fprintf(stderr, "outside the %d x %d picture\n", picture.width(), picture.height());
        return 2;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb want = ToQRgb(picture.pixel(left + x, top + y));
            if (!shot.rect().contains(x0 + x, y0 + y) || shot.pixel(x0 + x, y0 + y) != want) {
                std::fprintf(stderr, "screen (%d, %d) does not show picture pixel (%d, %d) %06x\n", x0 + x, y0 + y,
                             left + x, top + y, want & 0xFFFFFF);
                return 1;
            }
        }
    return 0;
}

} // namespace

int vivid(const QString &file, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int red = 40 + 200 * x / width;
            // A little noise, 0 to 15 a channel, so that the decoder has
            // detail to work through and the read lasts.
            const unsigned noise = (unsigned(x) * 2654435761u ^ unsigned(y) * 2246822519u) >> 20;
            *row++ = uchar(red + (noise & 15) - 8);
            *row++ = uchar(20 + 60 * y / height + ((noise >> 4) & 15));
            *row++ = uchar(280 - red + ((noise >> 8) & 15) - 8);
        }
    }
    // Progressive: it decodes in several passes, so that its read lasts.
    QImageWriter writer(file, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(true);
    return writer.write(image) ? 0 : 1;
}

int grey(const QString &shot, int x, int y)
{
    const QImage image(shot);
    const QRgb middle = image.pixel(x, y);
    std::printf("%d %d %d\n", qRed(middle), qGreen(middle), qBlue(middle));
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const QRgb c = image.pixel(x + dx, y + dy);
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
                return 1;
        }
    }
    return 0;
}

int main(int argc, char **argv)
{
    SetPictureAllocationLimit();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if ((args.size() == 3 || args.size() == 5) && args[1] == QLatin1String("make")) {
            const Picture picture = args.size() == 5 ? testPicture(args[3].toInt(), args[4].toInt()) : testPicture();
            SavePicture(picture, args[2]);
            return 0;
        }
        if (args.size() == 5 && args[1] == QLatin1String("marked")) {
            SavePicture(markedPicture(args[3].toInt(), args[4].toInt()), args[2]);
            return 0;
        }
        if (args.size() == 5 && args[1] == QLatin1String("vivid"))
            return vivid(args[2], args[3].toInt(), args[4].toInt());
        if (args.size() == 5 && args[1] == QLatin1String("grey"))
            return grey(args[2], args[3].toInt(), args[4].toInt());
        if (args.size() == 3 && args[1] == QLatin1String("corner"))
            return corner(args[2]);
        if (args.size() == 5 && args[1] == QLatin1String("whole"))
            return whole(args[2], args[3].toInt(), args[4].toInt());
        if (args.size() == 10 && args[1] == QLatin1String("shows"))
            return shows(args);
        if (args.size() == 4 && args[1] == QLatin1String("check")) {
            const Picture input = LoadPicture(args[2]);
            const Picture saved = LoadPicture(args[3]);
            const Picture expected = Picture::make(input.width(), input.height(), [&](ColorRef *out) {
                for (std::int32_t y = 0; y < input.height(); ++y)
                    for (std::int32_t x = 0; x < input.width(); ++x)
                        *out++ = MonoColor(input.pixel(x, y));
            });
            if (saved == expected)
                return 0;
            std::fprintf(stderr, "saved picture (%dx%d) differs from the monochrome of the input (%dx%d)\n",
                         saved.width(), saved.height(), input.width(), input.height());
            return 1;
        }
        if (args.size() == 4 && args[1] == QLatin1String("png")) {
            const Picture picture = LoadPicture(args[2]);
            QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
            for (std::int32_t y = 0; y < picture.height(); ++y)
                for (std::int32_t x = 0; x < picture.width(); ++x)
                    image.setPixel(x, y, ToQRgb(picture.pixel(x, y)));
            return QImageWriter(args[3], "png").write(image) ? 0 : 1;
        }
        if (args.size() == 4 && args[1] == QLatin1String("same")) {
            if (LoadPicture(args[2]) == LoadPicture(args[3]))
                return 0;
            std::fprintf(stderr, "%s and %s hold different pictures\n", qPrintable(args[2]), qPrintable(args[3]));
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: pictool make FILE [W H] | marked FILE W H | check INPUT SAVED | same A B | png FILE OUT\n"
                         "       | vivid FILE W H | corner SHOT | whole SHOT W H | grey SHOT X Y\n"
                         "       | shows SHOT FILE X Y LEFT TOP W H\n");
    return 2;
}
