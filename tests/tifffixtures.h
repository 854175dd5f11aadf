#pragma once
// TIFF files for the tests, written by libtiff: any sample depth, RGB, grey
// or CMYK, classic or BigTIFF in either byte order, with or without an
// embedded profile. And files of one directory written field by field,
// classic or BigTIFF, for the directories no encoder writes.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <tiffio.h>

#include <algorithm>
#include <vector>

struct TiffSource {
    int width = 1;
    int height = 1;
    int samplesPerPixel = 3;
    int bitsPerSample = 8;
    int photometric = PHOTOMETRIC_RGB; // PHOTOMETRIC_SEPARATED: CMYK inks, 0 for none
    bool big = false;                  // BigTIFF
    bool bigEndian = false;            // "MM", else "II"
    bool planar = false;               // stored one sample of every pixel at a time
    QByteArray samples;                // the rows, pixel by pixel, each packed to whole bytes, top first;
                                       // samples of 16 bits in the machine's byte order
    QByteArray icc;                    // the embedded profile, none when empty
    int tile = 0;                      // square tiles of this side, else one strip
};

// The bytes of the TIFF file that libtiff writes for source, one strip of
// uncompressed rows or uncompressed tiles (their parts past the picture
// zero); stops the test program when it cannot.
inline QByteArray tiffOf(const TiffSource &source)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("fixture.tif")));
    const QByteArray mode = QByteArray("w") + (source.big ? "8" : "") + (source.bigEndian ? "b" : "l");
    TIFF *tiff = TIFFOpen(path.constData(), mode.constData());
    if (!tiff)
        qFatal("libtiff cannot write %s", path.constData());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, source.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, source.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, source.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, source.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, source.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, source.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (source.tile) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, source.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, source.tile);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, source.height);
    }
    if (source.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    const int colours = source.photometric == PHOTOMETRIC_SEPARATED ? 4 : source.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    if (source.samplesPerPixel > colours) { // the rest: unassociated alpha
        std::vector<uint16_t> extra(std::size_t(source.samplesPerPixel - colours), EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
    }
    if (!source.icc.isEmpty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(source.icc.size()), source.icc.constData());
    const qsizetype row = (qsizetype(source.width) * source.samplesPerPixel * source.bitsPerSample + 7) / 8;
    if (source.samples.size() != row * source.height)
        qFatal("fixture has %lld bytes of samples, not %lld", static_cast<long long>(source.samples.size()),
               static_cast<long long>(row * source.height));
    const int bytes = source.bitsPerSample / 8; // whole bytes, where planar
    for (int plane = 0; plane < (source.planar ? source.samplesPerPixel : 1); ++plane) {
        QList<QByteArray> lines;
        for (int y = 0; y < source.height; ++y) {
            QByteArray line = source.samples.mid(row * y, row);
            if (source.planar) {
                QByteArray one;
                for (int x = 0; x < source.width; ++x)
                    one += line.mid((qsizetype(x) * source.samplesPerPixel + plane) * bytes, bytes);
                line = one;
            }
            lines.append(line);
            if (!source.tile && TIFFWriteScanline(tiff, line.data(), uint32_t(y), uint16_t(plane)) < 0)
                qFatal("libtiff cannot write row %d", y);
        }
        const qsizetype pixelBytes = lines.front().size() / source.width;
        for (int ty = 0; ty < (source.tile ? source.height : 0); ty += source.tile)
            for (int tx = 0; tx < source.width; tx += source.tile) {
                QByteArray tile(qsizetype(TIFFTileSize(tiff)), '\0');
                const qsizetype tileRow = pixelBytes * source.tile;
                for (int y = ty; y < std::min(ty + source.tile, source.height); ++y) {
                    const QByteArray part = lines[y].mid(pixelBytes * tx, tileRow);
                    std::copy(part.begin(), part.end(), tile.begin() + (y - ty) * tileRow);
                }
                if (TIFFWriteTile(tiff, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(plane)) < 0)
                    qFatal("libtiff cannot write the tile at %d, %d", tx, ty);
            }
    }
    TIFFClose(tiff);
    QFile file(dir.filePath(QStringLiteral("fixture.tif")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("libtiff wrote no file");
    return file.readAll();
}

// A little-endian TIFF of one directory, classic or BigTIFF: the fields
// (tag, type, count, value), sorted by tag, then data. A strip or tile
// offset of one value points at data.
struct TiffField {
    quint16 tag;
    quint16 type; // 3 short, 4 long
    quint32 count;
    quint32 value;
};

inline QByteArray tiffOf(QList<TiffField> fields, const QByteArray &data, bool big = false)
{
    std::sort(fields.begin(), fields.end(), [](const TiffField &a, const TiffField &b) { return a.tag < b.tag; });
    const auto le = [](quint64 v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char(v >> (8 * i) & 0xFF);
        return out;
    };
    // BigTIFF: version 43, offsets of 8 bytes, a reserved 0, the directory
    // at 16; counts and offsets of 8 bytes, entries of 20.
    const int wide = big ? 8 : 4;
    const quint64 directoryAt = big ? 16 : 8;
    const quint64 dataAt = directoryAt + (big ? 8 : 2) + quint64(fields.size()) * (big ? 20 : 12) + quint64(wide);
    QByteArray tiff = big ? QByteArray("II\x2B\0\x08\0\0\0", 8) + le(directoryAt, 8) : QByteArray("II\x2A\0", 4) + le(directoryAt, 4);
    tiff += le(quint64(fields.size()), big ? 8 : 2);
    for (const TiffField &f : fields) {
        const bool offset = (f.tag == 273 || f.tag == 324) && f.count == 1;
        tiff += le(f.tag, 2) + le(f.type, 2) + le(f.count, wide) + le(offset ? dataAt : f.value, wide);
    }
    return tiff + le(0, wide) + data;
}
