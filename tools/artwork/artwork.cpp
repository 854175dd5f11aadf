// Draws every picture of resources/: the toolbar images, the start picture,
// the icons of the two windows and the picture of the About window. The
// output is deterministic for a given Qt and font set, so the committed files
// can be redrawn and compared at any time.
//
// Usage: lumivex_artwork <resources folder>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

QString g_out;

// The sixteen colours of the classic VGA palette, in their usual order.
const QRgb kVga[16] = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

const QRgb kSilver = qRgb(192, 192, 192);
const QRgb kClear = qRgba(0, 0, 0, 0);

// One letter per palette colour, for the pixel rows below; '.' is the
// ground (silver on toolbar images, transparent on icons).
QRgb gridColour(char c, QRgb ground)
{
    switch (c) {
    case 'K': return kVga[0];
    case 'M': return kVga[1];
    case 'G': return kVga[2];
    case 'O': return kVga[3];
    case 'N': return kVga[4];
    case 'P': return kVga[5];
    case 'T': return kVga[6];
    case 'S': return kVga[7];
    case 'D': return kVga[8];
    case 'R': return kVga[9];
    case 'L': return kVga[10];
    case 'Y': return kVga[11];
    case 'B': return kVga[12];
    case 'F': return kVga[13];
    case 'C': return kVga[14];
    case 'W': return kVga[15];
    case '.': return ground;
    default:
        std::fprintf(stderr, "unknown grid colour '%c'\n", c);
        std::exit(1);
    }
}

void fail(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

QString outPath(const QString &name)
{
    const QString path = g_out + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

// Writes an image that uses only VGA colours (and full transparency) as an
// indexed PNG; any other colour is a drawing mistake and stops the run.
void save16(const QImage &argb, const QString &name)
{
    QList<QRgb> table(std::begin(kVga), std::end(kVga));
    bool clear = false;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            clear = clear || qAlpha(argb.pixel(x, y)) == 0;
    if (clear)
        table.append(kClear);
    QImage out(argb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            QRgb c = argb.pixel(x, y);
            if (clear && qAlpha(c) == 0)
                c = kClear;
            const int i = table.indexOf(c);
            if (i < 0)
                fail(QStringLiteral("%1: colour %2 at (%3,%4) is not a VGA colour")
                         .arg(name).arg(c, 8, 16).arg(x).arg(y));
            out.setPixel(x, y, uint(i));
        }
    }
    if (!out.save(outPath(name), "PNG"))
        fail(QStringLiteral("cannot write %1").arg(name));
}

void saveRgb(const QImage &image, const QString &name)
{
    if (!image.convertToFormat(QImage::Format_RGB888).save(outPath(name), "PNG"))
        fail(QStringLiteral("cannot write %1").arg(name));
}

void saveArgb(const QImage &image, const QString &name)
{
    if (!image.convertToFormat(QImage::Format_ARGB32).save(outPath(name), "PNG"))
        fail(QStringLiteral("cannot write %1").arg(name));
}

void fillRect(QImage &img, int x, int y, int w, int h, QRgb c)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (img.valid(i, j))
                img.setPixel(i, j, c);
}

// ---------------------------------------------------------------- toolbar

// The letters P, I and C as pixel glyphs, at 1x (5 rows) and 2x (10 rows).
const std::vector<const char *> kGlyphs1[3] = {
    {"XXX", "X.X", "XXX", "X..", "X.."},
    {"X", "X", "X", "X", "X"},
    {".XX", "X..", "X..", "X..", ".XX"},
};
const std::vector<const char *> kGlyphs2[3] = {
    {"XXXXX.", "XXXXXX", "XX..XX", "XX..XX", "XXXXXX", "XXXXX.", "XX....", "XX....", "XX....",
     "XX...."},
    {"XX", "XX", "XX", "XX", "XX", "XX", "XX", "XX", "XX", "XX"},
    {".XXXXX", "XXXXXX", "XX....", "XX....", "XX....", "XX....", "XX....", "XX....", "XXXXXX",
     ".XXXXX"},
};

void drawGlyph(QImage &img, int x, int y, const std::vector<const char *> &g, QRgb c)
{
    for (int j = 0; j < int(g.size()); ++j)
        for (int i = 0; g[j][i]; ++i)
            if (g[j][i] == 'X')
                img.setPixel(x + i, y + j, c);
}

struct FrameColours
{
    QRgb outline;
    QRgb outerLight, outerDark; // raised outer ring of the frame
    QRgb innerLight, innerDark; // sunken inner ring around the face
    QRgb face;
    QRgb ink;
    QRgb shadow;
};

// A framed square picture with the letters PIC, size x size device pixels at
// (x, y), drawn with unit u (1 or 2), and a drop shadow of one unit. The
// frame is an outline, a raised moulding (wide: two units, else one) and a
// sunken edge around the face.
void drawFramedSquare(QImage &img, int x, int y, int size, int u, const FrameColours &c,
                      bool wide, bool letters = true)
{
    fillRect(img, x + u, y + size, size, u, c.shadow);
    fillRect(img, x + size, y + u, u, size, c.shadow);
    fillRect(img, x, y, size, size, c.outline);
    int a = x + u, b = y + u, n = size - 2 * u;
    const auto ring = [&](QRgb topLeft, QRgb bottomRight) {
        fillRect(img, a, b, n, n, bottomRight);
        fillRect(img, a, b, n - u, u, topLeft);
        fillRect(img, a, b, u, n - u, topLeft);
        a += u, b += u, n -= 2 * u;
    };
    ring(c.outerLight, c.outerDark);
    if (wide)
        ring(c.outerDark, c.outerDark);
    ring(c.innerDark, c.innerLight);
    fillRect(img, a, b, n, n, c.face);
    if (!letters)
        return;

    const auto &glyphs = u == 1 ? kGlyphs1 : kGlyphs2;
    const int gh = int(glyphs[0].size());
    int text = 2 * u;
    for (const auto &g : glyphs)
        text += int(std::strlen(g[0]));
    int gx = a + (n - text) / 2;
    const int gy = b + (n - gh) / 2;
    for (const auto &g : glyphs) {
        drawGlyph(img, gx, gy, g, c.ink);
        gx += int(std::strlen(g[0])) + u;
    }
}

const FrameColours kMonoFrame = {kVga[0], kVga[15], kVga[8], kVga[15], kVga[0],
                                 kVga[15], kVga[1], kVga[8]};
const FrameColours kSepiaFrame = {qRgb(66, 40, 18),    qRgb(236, 214, 174), qRgb(138, 98, 56),
                                  qRgb(250, 238, 212), qRgb(102, 68, 34),   qRgb(250, 238, 212),
                                  qRgb(120, 52, 22),   qRgb(128, 128, 128)};
const FrameColours kInvertFrame = {qRgb(0, 0, 64),      qRgb(255, 255, 255), qRgb(176, 184, 216),
                                   qRgb(0, 0, 80),      qRgb(232, 236, 248), qRgb(0, 0, 128),
                                   qRgb(128, 255, 255), qRgb(128, 128, 128)};

QImage silverImage(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(kSilver);
    return img;
}

QImage framedImage(int u, const FrameColours &c)
{
    QImage img = silverImage(22 * u, 22 * u);
    drawFramedSquare(img, u, u, 19 * u, u, c, true);
    return img;
}

// Two copies of the square, the later one over the earlier, offset along the
// diagonal as a picture that shook.
QImage doubleImage(int u)
{
    QImage img = silverImage(22 * u, 22 * u);
    drawFramedSquare(img, 0, 0, 17 * u, u, kMonoFrame, false, false);
    drawFramedSquare(img, 4 * u, 4 * u, 17 * u, u, kMonoFrame, false);
    return img;
}

// A black arrow pointing up on a 16-unit square: a head of rising width over
// a shaft.
QImage arrowImage(int u, bool down)
{
    QImage img = silverImage(16 * u, 16 * u);
    const QRgb k = kVga[0];
    const int cx = 8 * u; // the arrow spans [cx - half, cx + half)
    const int headTop = 2 * u, headRows = 7 * u;
    for (int r = 0; r < headRows; ++r) {
        const int half = r + 1;
        fillRect(img, cx - half, headTop + r, 2 * half, 1, k);
    }
    fillRect(img, cx - 2 * u, headTop + headRows, 4 * u, 6 * u, k);
    if (down)
        img = img.mirrored(false, true);
    return img;
}

void drawToolbar()
{
    for (int u = 1; u <= 2; ++u) {
        const QString at = u == 2 ? QStringLiteral("@2x") : QString();
        save16(framedImage(u, kMonoFrame), QStringLiteral("toolbar/mono%1.png").arg(at));
        saveRgb(framedImage(u, kSepiaFrame), QStringLiteral("toolbar/sepi%1.png").arg(at));
        saveRgb(framedImage(u, kInvertFrame), QStringLiteral("toolbar/han%1.png").arg(at));
        save16(doubleImage(u), QStringLiteral("toolbar/sin%1.png").arg(at));
        save16(arrowImage(u, false), QStringLiteral("toolbar/up%1.png").arg(at));
        save16(arrowImage(u, true), QStringLiteral("toolbar/down%1.png").arg(at));
    }
}

// ---------------------------------------------------------------- icons

// A writing tool standing upright, drawn from the top down as runs of equal
// rows; each row is a grid string of the tool's width.
struct Run
{
    int rows;
    const char *pattern;
};

void drawTool(QImage &img, int x, int top, const std::vector<Run> &runs)
{
    int y = top;
    for (const Run &run : runs) {
        for (int r = 0; r < run.rows; ++r, ++y)
            for (int i = 0; run.pattern[i]; ++i)
                if (run.pattern[i] != '.')
                    img.setPixel(x + i, y, gridColour(run.pattern[i], kClear));
    }
}

QImage clearImage(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(kClear);
    return img;
}

// The main window's icon in 16 colours: a pencil, a green marker and a red
// pen side by side, points down.
QImage toolsIcon32()
{
    QImage img = clearImage(32, 32);
    drawTool(img, 1, 2, {
        {1, ".KKKKKK."}, {3, "KFFFFFPK"}, {1, "KKKKKKKK"},
        {1, "KWWSSSDK"}, {1, "KDDDDDDK"}, {1, "KWWSSSDK"}, {1, "KKKKKKKK"},
        {13, "KWYYYOOK"},
        {1, "KSWWSSDK"}, {2, ".KWSSDK."}, {1, "..KSDK.."}, {1, "..KKKK.."}, {1, "...KK..."},
    });
    drawTool(img, 12, 1, {
        {1, "..KKKK.."}, {1, ".KLGGGK."}, {8, "KLLGGGGK"}, {1, "KKKKKKKK"},
        {3, "KWWSSSDK"}, {3, "KLLGGGGK"}, {4, "KWWSSSDK"},
        {1, ".KWSSDK."}, {1, ".KKKKKK."}, {3, "..KLGK.."}, {1, "..KKKK.."},
    });
    drawTool(img, 23, 2, {
        {1, "..KKKK.."}, {1, ".KWRRMK."},
        {1, "KWRRKKMK"}, {8, "KWRKWDKK"}, {1, "KWRRKKMK"},
        {5, "KWRRRRMK"}, {1, "KKKKKKKK"}, {3, "KMMMMMMK"}, {1, "KKKKKKKK"},
        {2, ".KWSSDK."}, {1, "..KSDK.."}, {1, "..KRMK.."}, {1, "...KK..."},
    });
    return img;
}

QImage toolsIcon16()
{
    QImage img = clearImage(16, 16);
    drawTool(img, 1, 1, {
        {1, "KKKK"}, {1, "KFPK"}, {1, "KSDK"}, {8, "KYOK"}, {1, "KWSK"}, {1, ".KK."},
    });
    drawTool(img, 6, 0, {
        {1, ".KK."}, {4, "KLGK"}, {1, "KKKK"}, {6, "KWSK"}, {1, ".KK."}, {1, ".LG."},
        {1, ".KK."},
    });
    drawTool(img, 11, 1, {
        {1, ".KK."}, {8, "KRMK"}, {2, "KMMK"}, {1, "KWSK"}, {1, ".KK."},
    });
    return img;
}

// The About window's icon in 16 colours: a yellow lightning bolt on a tile
// that shades from black to blue, as on the About picture. The shading is an
// ordered dither of black, navy and blue.
QImage boltIcon(int size)
{
    QImage img = clearImage(size, size);
    const double k = size / 32.0;
    const int m = size >= 32 ? 1 : 0;            // margin around the tile
    const int cut = size >= 32 ? 3 : 2;          // rounding of its corners
    const int lo = m, hi = size - 1 - m;
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = lo; y <= hi; ++y) {
        for (int x = lo; x <= hi; ++x) {
            const int dx = std::min(x - lo, hi - x), dy = std::min(y - lo, hi - y);
            if (dx + dy < cut - 1)
                continue;
            const bool edge = x == lo || x == hi || y == lo || y == hi || dx + dy == cut - 1;
            if (edge) {
                img.setPixel(x, y, kVga[0]);
                continue;
            }
            // Position 0..2 down the tile: black, then navy, then blue.
            const double t = 2.0 * (y - lo) / double(hi - lo);
            const int band = int(t);
            const double frac = t - band;
            const bool upper = frac * 16.0 > bayer[y & 3][x & 3] + 0.5;
            const int level = std::min(2, band + (upper ? 1 : 0));
            img.setPixel(x, y, level == 0 ? kVga[0] : level == 1 ? kVga[4] : kVga[12]);
        }
    }
    // The bolt, rasterised without smoothing, then outlined in black.
    QPolygonF bolt;
    for (const QPointF p : {QPointF(19, 3), QPointF(8, 18), QPointF(15, 18), QPointF(11, 29),
                            QPointF(25, 12), QPointF(17.5, 12), QPointF(22, 3)})
        bolt << p * k;
    QImage mask(size, size, QImage::Format_ARGB32);
    mask.fill(kClear);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kVga[11]));
        p.drawPolygon(bolt);
    }
    QImage out = img;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (qAlpha(mask.pixel(x, y))) {
                out.setPixel(x, y, kVga[11]);
                continue;
            }
            bool near = false;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    if (mask.valid(x + i, y + j) && qAlpha(mask.pixel(x + i, y + j)))
                        near = true;
            if (near && qAlpha(img.pixel(x, y)))
                out.setPixel(x, y, kVga[0]);
        }
    }
    // A white glint along the bolt's upper edge.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (qAlpha(mask.pixel(x, y)) && mask.valid(x - 1, y) && !qAlpha(mask.pixel(x - 1, y))
                && y < size * 0.5)
                out.setPixel(x, y, kVga[15]);
    return out;
}

// ------------------------------------------------------- large tools icon

// The large icon is a list of flat shapes in a 256-unit square, painted in
// order; the same list gives the PNG sizes and the SVG, so they cannot drift.
struct Shape
{
    QPainterPath path;
    QColor fill;
    bool outlined;
};

const QColor kInk(0x1c, 0x1c, 0x22);
const double kStroke = 7.0;

QPainterPath roundedTop(double x, double y, double w, double h, double r)
{
    QPainterPath p;
    p.moveTo(x, y + h);
    p.lineTo(x, y + r);
    p.quadTo(x, y, x + r, y);
    p.lineTo(x + w - r, y);
    p.quadTo(x + w, y, x + w, y + r);
    p.lineTo(x + w, y + h);
    p.closeSubpath();
    return p;
}

QPainterPath box(double x, double y, double w, double h)
{
    QPainterPath p;
    p.addRect(x, y, w, h);
    return p;
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(points)));
    p.closeSubpath();
    return p;
}

// A body with a light stripe on its left and a dark one on its right.
void shadedBody(std::vector<Shape> &out, QPainterPath outline, double x, double w,
                const QColor &base, const QColor &light, const QColor &dark)
{
    out.push_back({outline, base, true});
    const QRectF r = outline.boundingRect();
    QPainterPath lightBand = outline.intersected(box(x + w * 0.14, r.top(), w * 0.18, r.height()));
    QPainterPath darkBand = outline.intersected(box(x + w * 0.70, r.top(), w * 0.30, r.height()));
    out.push_back({lightBand, light, false});
    out.push_back({darkBand, dark, false});
    out.push_back({outline, Qt::transparent, true});
}

std::vector<Shape> toolShapes()
{
    std::vector<Shape> s;
    // Pencil: eraser, metal band, yellow body, wooden point, lead.
    const double px = 24, pw = 56;
    shadedBody(s, roundedTop(px, 18, pw, 34, 12), px, pw, QColor(0xe8, 0x5a, 0xa8),
               QColor(0xf6, 0x9c, 0xcc), QColor(0xb8, 0x3a, 0x84));
    shadedBody(s, box(px, 52, pw, 28), px, pw, QColor(0xc8, 0xcc, 0xd2), QColor(0xf4, 0xf6, 0xf8),
               QColor(0x90, 0x96, 0xa0));
    s.push_back({box(px, 62, pw, 8), QColor(0x90, 0x96, 0xa0), true});
    shadedBody(s, box(px, 80, pw, 110), px, pw, QColor(0xf7, 0xc4, 0x1c), QColor(0xff, 0xe6, 0x7a),
               QColor(0xd4, 0x98, 0x00));
    s.push_back({polygon({{px, 190}, {px + pw, 190}, {px + pw / 2, 246}}), QColor(0xf1, 0xcf, 0x9a),
                 true});
    s.push_back({polygon({{px + pw / 2 - 9.5, 227}, {px + pw / 2 + 9.5, 227}, {px + pw / 2, 246}}),
                 QColor(0x3a, 0x3a, 0x44), true});

    // Green marker: cap, ring, white barrel with a green band, cone, felt nib.
    const double mx = 100, mw = 56;
    shadedBody(s, roundedTop(mx, 12, mw, 96, 18), mx, mw, QColor(0x2f, 0xa8, 0x44),
               QColor(0x7c, 0xe0, 0x86), QColor(0x1d, 0x76, 0x2c));
    s.push_back({box(mx, 108, mw, 10), QColor(0x1d, 0x76, 0x2c), true});
    shadedBody(s, box(mx, 118, mw, 78), mx, mw, QColor(0xf2, 0xf2, 0xf2), QColor(0xff, 0xff, 0xff),
               QColor(0xc4, 0xc8, 0xcc));
    s.push_back({box(mx, 142, mw, 24), QColor(0x2f, 0xa8, 0x44), true});
    s.push_back({polygon({{mx, 196}, {mx + mw, 196}, {mx + mw - 12, 216}, {mx + 12, 216}}),
                 QColor(0xdc, 0xde, 0xe2), true});
    s.push_back({polygon({{mx + 17, 216}, {mx + mw - 17, 216}, {mx + mw - 19, 236}, {mx + 19, 244}}),
                 QColor(0x2f, 0xa8, 0x44), true});

    // Red pen: barrel with a clip, dark grip, metal cone, red point.
    const double rx = 176, rw = 56;
    shadedBody(s, roundedTop(rx, 16, rw, 160, 22), rx, rw, QColor(0xd9, 0x26, 0x2e),
               QColor(0xff, 0x7a, 0x7e), QColor(0xa0, 0x14, 0x1c));
    QPainterPath clip = roundedTop(rx + 30, 26, 12, 84, 3);
    clip.addEllipse(QPointF(rx + 36, 110), 6, 6);
    s.push_back({clip.simplified(), QColor(0xe4, 0xe6, 0xea), true});
    shadedBody(s, box(rx, 176, rw, 26), rx, rw, QColor(0x6e, 0x10, 0x16), QColor(0x9a, 0x2a, 0x30),
               QColor(0x4a, 0x08, 0x0c));
    s.push_back({polygon({{rx, 202}, {rx + rw, 202}, {rx + rw - 16, 234}, {rx + 16, 234}}),
                 QColor(0xcc, 0xd0, 0xd6), true});
    s.push_back({polygon({{rx + 21, 234}, {rx + rw - 21, 234}, {rx + rw / 2, 247}}),
                 QColor(0xd9, 0x26, 0x2e), true});
    return s;
}

QImage toolsIconLarge(int size)
{
    QImage img = clearImage(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    for (const Shape &shape : toolShapes()) {
        p.setPen(shape.outlined ? QPen(kInk, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                                : QPen(Qt::NoPen));
        p.setBrush(shape.fill.alpha() ? QBrush(shape.fill) : QBrush(Qt::NoBrush));
        p.drawPath(shape.path);
    }
    return img;
}

QString svgPathData(const QPainterPath &path)
{
    QString d;
    const auto num = [](double v) { return QString::number(v, 'g', 6); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            d += QStringLiteral("M%1 %2").arg(num(e.x), num(e.y));
            break;
        case QPainterPath::LineToElement:
            d += QStringLiteral("L%1 %2").arg(num(e.x), num(e.y));
            break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element to = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(num(e.x), num(e.y), num(c2.x), num(c2.y), num(to.x), num(to.y));
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return d + QLatin1Char('Z');
}

void saveToolsSvg(const QString &name)
{
    QFile file(outPath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write %1").arg(name));
    QTextStream out(&file);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
           "viewBox=\"0 0 256 256\">\n"
        << "<title>Lumivex</title>\n"
        << "<g stroke=\"" << kInk.name() << "\" stroke-width=\"" << kStroke
        << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
    for (const Shape &shape : toolShapes()) {
        out << "<path d=\"" << svgPathData(shape.path) << "\" fill=\""
            << (shape.fill.alpha() ? shape.fill.name() : QStringLiteral("none")) << "\"";
        if (!shape.outlined)
            out << " stroke=\"none\"";
        out << "/>\n";
    }
    out << "</g>\n</svg>\n";
}

// ------------------------------------------------------------ pictures

// An integer hash of a pixel position, for a dither that is the same on
// every run.
double noise(int x, int y)
{
    quint32 h = quint32(x) * 374761393u + quint32(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xffff) / 65536.0 - 0.5;
}

double toLinear(double c)
{
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double toSrgb(double l)
{
    l = std::clamp(l, 0.0, 1.0);
    return 255.0 * (l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055);
}

// A soft copy of an image's alpha: three box blurs in each direction.
QImage blurredAlpha(const QImage &src, int radius)
{
    const int w = src.width(), h = src.height();
    std::vector<double> a(size_t(w) * h), t(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = qAlpha(src.pixel(x, y));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += a[size_t(y) * w + std::clamp(x + i, 0, w - 1)];
                t[size_t(y) * w + x] = sum / (2 * radius + 1);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int j = -radius; j <= radius; ++j)
                    sum += t[size_t(std::clamp(y + j, 0, h - 1)) * w + x];
                a[size_t(y) * w + x] = sum / (2 * radius + 1);
            }
    }
    QImage out(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.setPixel(x, y, qRgba(0, 0, 0, int(std::lround(a[size_t(y) * w + x]))));
    return out;
}

QString g_titleFamily;
QString g_subtitleFamily;

// The built-in start picture: the name over a gradient from red on the left
// to blue on the right, mixed in linear light so that the middle stays a
// clear violet rather than a muddy one.
QImage startPicture()
{
    const int w = 320, h = 240;
    QImage img(w, h, QImage::Format_RGB32);
    const double red[3] = {toLinear(226), toLinear(28), toLinear(36)};
    const double blue[3] = {toLinear(24), toLinear(52), toLinear(214)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double t = x / double(w - 1);
            // Lighter towards the top, a little darker at the bottom corners.
            const double v = 1.12 - 0.34 * (y / double(h - 1));
            const double dx = (x - w / 2.0) / w, dy = (y - h * 0.42) / h;
            const double glow = 0.10 * std::exp(-(dx * dx * 5 + dy * dy * 9));
            int c[3];
            for (int k = 0; k < 3; ++k) {
                const double lin = (red[k] + (blue[k] - red[k]) * t) * v + glow;
                c[k] = std::clamp(int(std::lround(toSrgb(lin) + noise(x + 7 * k, y))), 0, 255);
            }
            img.setPixel(x, y, qRgb(c[0], c[1], c[2]));
        }
    }

    QFont title(g_titleFamily);
    title.setPixelSize(66);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    QFont subtitle(g_subtitleFamily);
    subtitle.setPixelSize(12);
    subtitle.setLetterSpacing(QFont::AbsoluteSpacing, 3.2);
    const QString name = QStringLiteral("Lumivex");
    const QString tagline = QStringLiteral("PICTURE  COLOUR  EFFECTS");

    QPainterPath text;
    {
        const QFontMetricsF fm(title);
        const QRectF ink = fm.tightBoundingRect(name);
        const double x = (w - ink.width()) / 2 - ink.left();
        const double base = 122;
        text.addText(x, base, title, name);
    }
    QPainterPath sub;
    {
        const QFontMetricsF fm(subtitle);
        const double x = (w - fm.horizontalAdvance(tagline)) / 2;
        sub.addText(x, 160, subtitle, tagline);
    }

    // Soft shadow under the title, offset down and right.
    QImage mask(w, h, QImage::Format_ARGB32);
    mask.fill(kClear);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(text.translated(2.5, 3.5), Qt::black);
        p.fillPath(sub.translated(1, 1.5), Qt::black);
    }
    const QImage shadow = blurredAlpha(mask, 2);

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.55);
    p.drawImage(0, 0, shadow);
    p.setOpacity(1.0);
    QLinearGradient face(0, 70, 0, 124);
    face.setColorAt(0, QColor(255, 255, 255));
    face.setColorAt(1, QColor(236, 232, 248));
    p.fillPath(text, face);
    // Thin rules either side of the tagline.
    const QRectF tb = sub.boundingRect();
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.0));
    p.drawLine(QPointF(tb.left() - 34, 155.5), QPointF(tb.left() - 10, 155.5));
    p.drawLine(QPointF(tb.right() + 10, 155.5), QPointF(tb.right() + 34, 155.5));
    p.fillPath(sub, QColor(255, 255, 255, 225));
    p.end();
    return img;
}

// The About picture: a tall strip from black at the top to blue at the
// bottom with a yellow lightning bolt near its top.
QImage aboutPicture()
{
    const int w = 70, h = 170;
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const double t = y / double(h - 1);
        const double b = toSrgb(toLinear(255) * std::pow(t, 1.6) * 0.92 + 0.0);
        const double g = toSrgb(toLinear(60) * std::pow(t, 2.2));
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgb(0, std::clamp(int(std::lround(g + noise(x, y))), 0, 255),
                              std::clamp(int(std::lround(b + noise(x + 3, y))), 0, 255)));
    }
    QPainterPath bolt;
    bolt.addPolygon(QPolygonF({QPointF(40, 10), QPointF(15, 48), QPointF(31, 48), QPointF(22, 80),
                               QPointF(55, 36), QPointF(38, 36), QPointF(48, 10)}));
    bolt.closeSubpath();

    // A faint yellow glow around the bolt.
    QImage mask(w, h, QImage::Format_ARGB32);
    mask.fill(kClear);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(bolt, Qt::black);
    }
    const QImage glow = blurredAlpha(mask, 4);
    QImage tinted(w, h, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter p(&tinted);
        p.drawImage(0, 0, glow);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), QColor(255, 214, 40));
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.6);
    p.drawImage(0, 0, tinted);
    p.setOpacity(1.0);
    QLinearGradient fill(0, 10, 0, 80);
    fill.setColorAt(0, QColor(255, 250, 170));
    fill.setColorAt(0.45, QColor(255, 226, 30));
    fill.setColorAt(1, QColor(250, 180, 0));
    p.setPen(QPen(QColor(150, 90, 0), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(fill);
    p.drawPath(bolt);
    p.end();
    return img;
}

QString family(const char *file)
{
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    if (id < 0)
        fail(QStringLiteral("cannot load the font %1").arg(QString::fromLatin1(file)));
    return QFontDatabase::applicationFontFamilies(id).value(0);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    drawToolbar();
    save16(toolsIcon32(), QStringLiteral("icons/lumivex-32.png"));
    save16(toolsIcon16(), QStringLiteral("icons/lumivex-16.png"));
    save16(boltIcon(32), QStringLiteral("icons/about-32.png"));
    save16(boltIcon(16), QStringLiteral("icons/about-16.png"));
    save16(boltIcon(64), QStringLiteral("icons/about-32@2x.png"));
    save16(boltIcon(32), QStringLiteral("icons/about-16@2x.png"));
    save16(toolsIcon32(), QStringLiteral("icons/lumivex-16@2x.png"));
    saveArgb(toolsIconLarge(64), QStringLiteral("icons/lumivex-32@2x.png"));
    for (int size : {48, 64, 128, 256})
        saveArgb(toolsIconLarge(size), QStringLiteral("icons/lumivex-%1.png").arg(size));
    saveToolsSvg(QStringLiteral("icons/lumivex.svg"));

    g_titleFamily = family("/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf");
    g_subtitleFamily = family("/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf");
    saveRgb(startPicture(), QStringLiteral("pictures/start.png"));
    saveRgb(aboutPicture(), QStringLiteral("pictures/about.png"));
    return 0;
}
