// A helper of the real-window test, built on the program's own engine:
//   pictool make FILE [W H]    writes a W x H test picture (37 x 23) to FILE as BMP
//   pictool check INPUT SAVED  succeeds when SAVED holds the monochrome of INPUT
//   pictool same A B           succeeds when A and B hold the same picture

#include "effects/mono.h"
#include "platform/pictureloader.h"
#include "platform/picturesaver.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if ((args.size() == 3 || args.size() == 5) && args[1] == QLatin1String("make")) {
            const Picture picture = args.size() == 5 ? testPicture(args[3].toInt(), args[4].toInt()) : testPicture();
            SavePicture(picture, args[2]);
            return 0;
        }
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
    std::fprintf(stderr, "usage: pictool make FILE [W H] | pictool check INPUT SAVED | pictool same A B\n");
    return 2;
}
