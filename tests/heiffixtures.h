#pragma once
// HEIF and AVIF files for the tests: encoded with libheif's own encoder,
// decoded with its own decoder for comparison, and taken apart and put
// together again box by box (HeifFile) for what the encoder does not write:
// grids of several tiles, other brands, damage.

#include "fixtures.h"

#include <libheif/heif.h>

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>
#include <utility>

// What to encode. Channel values run from 0 to 2^bits - 1.
struct HeifSource {
    heif_compression_format coding = heif_compression_HEVC;
    int width = 1;
    int height = 1;
    int bits = 8;
    bool alpha = false;
    bool premultiplied = false; // the colours carry their coverage
    bool mono = false;
    bool lossless = true; // lossless, 4:4:4; else quality 90, 4:2:0
    heif_orientation orientation = heif_orientation_normal; // written as irot and imir
    int exifOrientation = 0; // an Exif block with this orientation; 0: none
    int thumbnail = 0;       // the bounding box of a thumbnail; 0: none
    QByteArray icc;          // an ICC profile; else
    std::optional<std::pair<int, int>> nclx; // nclx primaries and transfer
    int maxCll = 0;              // a clli property of this MaxCLL in cd/m2; 0: none
    uint32_t masteringMax = 0;   // an mdcv property of this maximum in 0.0001 cd/m2; 0: none
    // Channel c of pixel (x, y): 0 red, 1 green, 2 blue, 3 alpha; 0 grey.
    std::function<int(int x, int y, int c)> value = [](int x, int y, int c) { return (x * 37 + y * 91 + c * 80) % 256; };
};

inline const char *codingName(heif_compression_format coding)
{
    return coding == heif_compression_AV1 ? "AVIF" : "HEIC";
}

inline bool canEncode(heif_compression_format coding)
{
    return heif_have_encoder_for_format(coding) && heif_have_decoder_for_format(coding);
}

// The HEVC encoder (x265) keeps tables of its own for the whole process and
// never gives them back: under the leak checker of a sanitizer build, the
// tests that encode do not count them. (Defined here, in the one source
// file of each test program that makes fixtures.)
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}

namespace heiffixtures {

inline void ok(const heif_error &error, const char *what)
{
    if (error.code != heif_error_Ok)
        qFatal("libheif fixture, %s: %s", what, error.message);
}

inline heif_error appendTo(heif_context *, const void *data, size_t size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// A JPEG-style Exif block: "Exif" and two zero bytes, then a big-endian TIFF
// header whose one IFD holds nothing but the orientation.
inline QByteArray exifBlock(int orientation)
{
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    tiff += char(0) + QByteArray(1, char(orientation)) + QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');
    return QByteArray("Exif\0\0", 6) + tiff;
}

inline heif_image *imageOf(const HeifSource &s)
{
    heif_image *image = nullptr;
    const int channels = s.mono ? 1 : s.alpha ? 4 : 3;
    heif_chroma chroma = heif_chroma_monochrome;
    if (!s.mono)
        chroma = s.bits > 8 ? (s.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                            : (s.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    ok(heif_image_create(s.width, s.height, s.mono ? heif_colorspace_monochrome : heif_colorspace_RGB, chroma,
                         &image),
       "image");
    const heif_channel plane = s.mono ? heif_channel_Y : heif_channel_interleaved;
    ok(heif_image_add_plane(image, plane, s.width, s.height, s.bits), "plane");
    int stride = 0;
    uint8_t *bits = heif_image_get_plane(image, plane, &stride);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const int v = s.value(x, y, c);
                const int at = (x * channels + c) * (s.bits > 8 ? 2 : 1);
                uint8_t *row = bits + std::ptrdiff_t(y) * stride;
                if (s.bits > 8) {
                    row[at] = uint8_t(v & 0xFF);
                    row[at + 1] = uint8_t(v >> 8);
                } else {
                    row[at] = uint8_t(v);
                }
            }
    heif_image_set_premultiplied_alpha(image, s.premultiplied);
    if (!s.icc.isEmpty())
        ok(heif_image_set_raw_color_profile(image, "prof", s.icc.constData(), size_t(s.icc.size())), "profile");
    if (s.maxCll) {
        const heif_content_light_level level{uint16_t(s.maxCll), uint16_t(s.maxCll / 2)};
        heif_image_set_content_light_level(image, &level);
    }
    if (s.masteringMax) {
        // BT.2020's primaries and D65, in 0.00002 steps.
        const heif_mastering_display_colour_volume volume{
            {8500, 6550, 35400}, {39850, 2300, 14600}, 15635, 16450, s.masteringMax, 50};
        heif_image_set_mastering_display_colour_volume(image, &volume);
    }
    if (s.nclx) {
        heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
        heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(s.nclx->first));
        heif_nclx_color_profile_set_transfer_characteristics(nclx, uint16_t(s.nclx->second));
        ok(heif_image_set_nclx_color_profile(image, nclx), "nclx");
        heif_nclx_color_profile_free(nclx);
    }
    return image;
}

} // namespace heiffixtures

inline QByteArray withNclxBox(const QByteArray &file, int primaries, int transfer);

// A file of the images, all top-level; the first is the primary one. (For
// HEVC, libheif writes an nclx only into the coded stream, where it does
// not read it back; the colour box is added here.)
inline QByteArray encodeHeif(const QList<HeifSource> &sources)
{
    using namespace heiffixtures;
    heif_context *context = heif_context_alloc();
    for (const HeifSource &s : sources) {
        heif_encoder *encoder = nullptr;
        ok(heif_context_get_encoder_for_format(context, s.coding, &encoder), "encoder");
        heif_encoder_set_logging_level(encoder, 0);
        if (s.lossless) {
            ok(heif_encoder_set_lossless(encoder, 1), "lossless");
            ok(heif_encoder_set_parameter_string(encoder, "chroma", "444"), "chroma");
        } else {
            ok(heif_encoder_set_lossy_quality(encoder, 90), "quality");
        }
        heif_image *image = imageOf(s);
        heif_encoding_options *options = heif_encoding_options_alloc();
        options->image_orientation = s.orientation;
        heif_image_handle *handle = nullptr;
        ok(heif_context_encode_image(context, image, encoder, options, &handle), "encode");
        if (s.thumbnail) {
            heif_image_handle *thumbnail = nullptr;
            ok(heif_context_encode_thumbnail(context, image, handle, encoder, options, s.thumbnail, &thumbnail),
               "thumbnail");
            heif_image_handle_release(thumbnail);
        }
        if (s.exifOrientation) {
            const QByteArray exif = exifBlock(s.exifOrientation);
            ok(heif_context_add_exif_metadata(context, handle, exif.constData(), int(exif.size())), "exif");
        }
        heif_image_handle_release(handle);
        heif_encoding_options_free(options);
        heif_image_release(image);
        heif_encoder_release(encoder);
    }
    QByteArray bytes;
    heif_writer writer{1, heiffixtures::appendTo};
    ok(heif_context_write(context, &writer, &bytes), "write");
    heif_context_free(context);
    if (sources.first().coding == heif_compression_HEVC && sources.first().nclx)
        bytes = withNclxBox(bytes, sources.first().nclx->first, sources.first().nclx->second);
    return bytes;
}

inline QByteArray encodeHeif(const HeifSource &source)
{
    return encodeHeif(QList<HeifSource>{source});
}

// libheif's own decode of the primary image in an interleaved chroma
// (RGB, RGBA, RRGGBB_LE, RRGGBBAA_LE), its rows packed one after the
// other; empty when libheif cannot decode it.
struct LibheifDecode {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};

inline LibheifDecode libheifDecode(const QByteArray &file, heif_chroma chroma)
{
    int bytesPerPixel = 0;
    switch (chroma) {
    case heif_chroma_interleaved_RGB: bytesPerPixel = 3; break;
    case heif_chroma_interleaved_RGBA: bytesPerPixel = 4; break;
    case heif_chroma_interleaved_RRGGBB_LE: bytesPerPixel = 6; break;
    case heif_chroma_interleaved_RRGGBBAA_LE: bytesPerPixel = 8; break;
    default: qFatal("libheifDecode: not an interleaved chroma of this list");
    }
    heif_context *context = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    heif_image *image = nullptr;
    LibheifDecode decoded;
    if (heif_context_read_from_memory_without_copy(context, file.constData(), size_t(file.size()), nullptr).code
            == heif_error_Ok
        && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok
        && heif_decode_image(handle, &image, heif_colorspace_RGB, chroma, nullptr).code == heif_error_Ok) {
        int stride = 0;
        const uint8_t *bits = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        decoded.width = heif_image_get_primary_width(image);
        decoded.height = heif_image_get_primary_height(image);
        for (int y = 0; y < decoded.height; ++y)
            decoded.bytes.append(reinterpret_cast<const char *>(bits) + std::ptrdiff_t(y) * stride,
                                 qsizetype(decoded.width) * bytesPerPixel);
    }
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return decoded;
}

// The same in 8-bit RGB, as a picture.
inline Picture libheifPicture(const QByteArray &file)
{
    const LibheifDecode decoded = libheifDecode(file, heif_chroma_interleaved_RGB);
    if (decoded.bytes.isEmpty())
        return Picture();
    const auto *p = reinterpret_cast<const uint8_t *>(decoded.bytes.constData());
    return Picture::make(decoded.width, decoded.height, [&](ColorRef *out) {
        for (qsizetype i = 0; i < qsizetype(decoded.width) * decoded.height; ++i, p += 3)
            *out++ = rgb(p[0], p[1], p[2]);
    });
}

// An ISO base-media box: a leaf with its body, or a container with the
// bytes before its child boxes (version, flags, an entry count) and them.
struct IsoBox {
    QByteArray type;
    QByteArray body; // a leaf's bytes after the header; a container's before its children
    QList<IsoBox> children;
    bool container = false;
};

namespace heiffixtures {

inline quint64 be(const QByteArray &b, qsizetype at, int bytes)
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | uchar(b.at(at + i));
    return v;
}

inline QByteArray be(quint64 v, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char(v >> (8 * i) & 0xFF);
    return out;
}

// The bytes before a container's children; -1 for a leaf.
inline int containerHead(const QByteArray &type, const QByteArray &body)
{
    if (type == "iprp" || type == "ipco" || type == "dinf")
        return 0;
    if (type == "meta" || type == "iref")
        return 4;
    if (type == "iinf")
        return body.isEmpty() || body.at(0) == 0 ? 6 : 8;
    return -1;
}

inline QList<IsoBox> parseBoxes(const QByteArray &bytes)
{
    QList<IsoBox> boxes;
    for (qsizetype at = 0; at + 8 <= bytes.size();) {
        qint64 size = qint64(be(bytes, at, 4));
        int header = 8;
        if (size == 1) {
            size = qint64(be(bytes, at + 8, 8));
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < header || at + size > bytes.size())
            qFatal("fixture: a box runs past the end");
        IsoBox box;
        box.type = bytes.mid(at + 4, 4);
        const QByteArray body = bytes.mid(at + header, size - header);
        const int head = containerHead(box.type, body);
        box.container = head >= 0;
        if (box.container) {
            box.body = body.left(head);
            box.children = parseBoxes(body.mid(head));
        } else {
            box.body = body;
        }
        boxes.append(box);
        at += size;
    }
    return boxes;
}

inline QByteArray writeBox(const IsoBox &box)
{
    QByteArray body = box.body;
    for (const IsoBox &child : box.children)
        body += writeBox(child);
    return be(quint64(body.size() + 8), 4) + box.type + body;
}

} // namespace heiffixtures

// Where an item's data lies: extents in the file, or (construction method
// 1) in the meta box's idat.
struct IlocItem {
    quint32 id = 0;
    int method = 0;
    QList<QPair<quint64, quint64>> extents; // offset and length
};

// A HEIF file taken apart: its top-level boxes, and the item locations of
// its meta box, decoded. bytes() puts it together again, with every file
// offset moved by as much as the data in mdat moved.
class HeifFile
{
public:
    explicit HeifFile(const QByteArray &bytes) : boxes(heiffixtures::parseBoxes(bytes))
    {
        using heiffixtures::be;
        for (qsizetype at = 0; at + 8 <= bytes.size() && be(bytes, at, 4) >= 8; at += qsizetype(be(bytes, at, 4)))
            if (bytes.mid(at + 4, 4) == "mdat") {
                mdatStart_ = at + 8;
                break;
            }
        const QByteArray b = box("meta/iloc").body;
        const int version = b.at(0);
        const int offsetSize = uchar(b.at(4)) >> 4, lengthSize = uchar(b.at(4)) & 15;
        const int baseSize = uchar(b.at(5)) >> 4, indexSize = version > 0 ? uchar(b.at(5)) & 15 : 0;
        qsizetype at = 6;
        const int idSize = version < 2 ? 2 : 4;
        const quint64 count = be(b, at, idSize);
        at += idSize;
        for (quint64 i = 0; i < count; ++i) {
            IlocItem item;
            item.id = quint32(be(b, at, idSize));
            at += idSize;
            if (version > 0) {
                item.method = int(be(b, at, 2) & 15);
                at += 2;
            }
            at += 2; // data reference index
            const quint64 base = be(b, at, baseSize);
            at += baseSize;
            const quint64 extents = be(b, at, 2);
            at += 2;
            for (quint64 e = 0; e < extents; ++e) {
                at += indexSize;
                const quint64 offset = be(b, at, offsetSize);
                const quint64 length = be(b, at + offsetSize, lengthSize);
                at += offsetSize + lengthSize;
                item.extents.append({base + offset, length});
            }
            locations.append(item);
        }
    }

    QList<IsoBox> boxes;
    QList<IlocItem> locations;

    // The box at a path of types from the top, "meta/iprp/ipco"; stops the
    // test program when there is none.
    IsoBox &box(const QByteArray &path)
    {
        QList<IsoBox> *level = &boxes;
        IsoBox *found = nullptr;
        for (const QByteArray &type : path.split('/')) {
            found = nullptr;
            for (IsoBox &b : *level)
                if (b.type == type) {
                    found = &b;
                    break;
                }
            if (!found)
                qFatal("fixture: no box %s", path.constData());
            level = &found->children;
        }
        return *found;
    }

    QByteArray bytes()
    {
        qsizetype mdatStart = 0;
        QByteArray out = write(0, mdatStart);
        const qint64 moved = qint64(mdatStart) - qint64(mdatStart_);
        return moved ? write(moved, mdatStart) : out;
    }

    void setBrands(const QByteArray &major, const QList<QByteArray> &compatible)
    {
        QByteArray body = major + QByteArray(4, '\0');
        for (const QByteArray &brand : compatible)
            body += brand;
        box("ftyp").body = body;
    }

    quint32 primary() { return quint32(heiffixtures::be(box("meta/pitm").body, 4, 2)); }
    void setPrimary(quint32 id) { box("meta/pitm").body = QByteArray(4, '\0') + heiffixtures::be(id, 2); }

    // A new item of type (infe version 2); its id.
    quint32 addItem(const QByteArray &type, bool hidden = false)
    {
        quint32 id = 0;
        for (const IsoBox &infe : box("meta/iinf").children)
            id = std::max(id, quint32(heiffixtures::be(infe.body, 4, 2)));
        ++id;
        IsoBox infe;
        infe.type = "infe";
        infe.body = QByteArray("\x02\0\0", 3) + char(hidden ? 1 : 0) + heiffixtures::be(id, 2) + QByteArray(2, '\0')
            + type + QByteArray(1, '\0');
        IsoBox &iinf = box("meta/iinf");
        iinf.children.append(infe);
        iinf.body = QByteArray(4, '\0') + heiffixtures::be(quint64(iinf.children.size()), 2);
        return id;
    }

    // The item's information entry and its location removed.
    void removeItem(quint32 id)
    {
        IsoBox &iinf = box("meta/iinf");
        iinf.children.removeIf([id](const IsoBox &infe) { return heiffixtures::be(infe.body, 4, 2) == id; });
        iinf.body = QByteArray(4, '\0') + heiffixtures::be(quint64(iinf.children.size()), 2);
        locations.removeIf([id](const IlocItem &item) { return item.id == id; });
    }

    // References of type from one item to others (iref version 0).
    void addReference(const QByteArray &type, quint32 from, const QList<quint32> &to)
    {
        IsoBox *iref = nullptr;
        for (IsoBox &b : box("meta").children)
            if (b.type == "iref")
                iref = &b;
        if (!iref) {
            box("meta").children.append(IsoBox{"iref", QByteArray(4, '\0'), {}, true});
            iref = &box("meta").children.last();
        }
        IsoBox reference{type, heiffixtures::be(from, 2) + heiffixtures::be(quint64(to.size()), 2), {}, false};
        for (quint32 id : to)
            reference.body += heiffixtures::be(id, 2);
        iref->children.append(reference);
    }

    // A property, associated with the item (ipma version 0, 7-bit indices):
    // in the item's entry, or a new one.
    void addProperty(quint32 id, const QByteArray &type, const QByteArray &body)
    {
        using heiffixtures::be;
        IsoBox &ipco = box("meta/iprp/ipco");
        ipco.children.append(IsoBox{type, body, {}, false});
        const char index = char(ipco.children.size());
        IsoBox &ipma = box("meta/iprp/ipma");
        if (ipma.body.at(0) != 0 || (ipma.body.at(3) & 1) || ipco.children.size() > 127)
            qFatal("fixture: an ipma box of another layout");
        for (qsizetype at = 8; at < ipma.body.size(); at += 3 + uchar(ipma.body.at(at + 2)))
            if (be(ipma.body, at, 2) == id) {
                ipma.body[at + 2] = char(ipma.body.at(at + 2) + 1);
                ipma.body.insert(at + 3 + uchar(ipma.body.at(at + 2)) - 1, index);
                return;
            }
        ipma.body += be(id, 2) + char(1) + index;
        ipma.body.replace(4, 4, be(be(ipma.body, 4, 4) + 1, 4));
    }

    // The properties associated with the item (ipma version 0 or 1).
    QList<IsoBox *> propertiesOf(quint32 id)
    {
        using heiffixtures::be;
        const QByteArray b = box("meta/iprp/ipma").body;
        const int idSize = b.at(0) < 1 ? 2 : 4, indexSize = (b.at(3) & 1) ? 2 : 1;
        QList<IsoBox *> found;
        qsizetype at = 8;
        for (quint64 e = be(b, 4, 4); e > 0; --e) {
            const quint64 item = be(b, at, idSize);
            const int count = uchar(b.at(at + idSize));
            at += idSize + 1;
            for (int a = 0; a < count; ++a, at += indexSize) {
                const quint64 index = be(b, at, indexSize) & (indexSize == 2 ? 0x7FFF : 0x7F);
                if (item == id && index > 0)
                    found.append(&box("meta/iprp/ipco").children[qsizetype(index) - 1]);
            }
        }
        return found;
    }

    // The item's data, put in the meta box's idat.
    void setItemData(quint32 id, const QByteArray &data)
    {
        IsoBox *idat = nullptr;
        for (IsoBox &b : box("meta").children)
            if (b.type == "idat")
                idat = &b;
        if (!idat) {
            box("meta").children.append(IsoBox{"idat", {}, {}, false});
            idat = &box("meta").children.last();
        }
        IlocItem item{id, 1, {{quint64(idat->body.size()), quint64(data.size())}}};
        idat->body += data;
        locations.append(item);
    }

private:
    // Every box, the item locations written (version 1, 4-byte offsets and
    // lengths, 8-byte base offsets) with file offsets moved by moved; where
    // the data of mdat starts in the result.
    QByteArray write(qint64 moved, qsizetype &mdatStart)
    {
        using heiffixtures::be;
        QByteArray iloc = QByteArray("\x01\0\0\0", 4) + char(0x44) + char(0x80) + be(quint64(locations.size()), 2);
        for (const IlocItem &item : locations) {
            const quint64 base = item.method == 0 ? quint64(qint64(item.extents.value(0).first) + moved) : 0;
            iloc += be(item.id, 2) + be(quint64(item.method), 2) + be(0, 2) + be(base, 8)
                + be(quint64(item.extents.size()), 2);
            for (const auto &[offset, length] : item.extents)
                iloc += be(item.method == 0 ? offset - item.extents.value(0).first : offset, 4) + be(length, 4);
        }
        box("meta/iloc").body = iloc;
        QByteArray out;
        for (const IsoBox &b : boxes) {
            if (b.type == "mdat")
                mdatStart = out.size() + 8;
            out += heiffixtures::writeBox(b);
        }
        return out;
    }

    qsizetype mdatStart_ = 0;
};

// The file with an nclx colour box for its primary image: the primaries
// and transfer, BT.601 matrix, full range, as libheif's encoder codes.
inline QByteArray withNclxBox(const QByteArray &file, int primaries, int transfer)
{
    HeifFile f(file);
    f.addProperty(f.primary(), "colr",
                  "nclx" + heiffixtures::be(quint64(primaries), 2) + heiffixtures::be(quint64(transfer), 2)
                      + heiffixtures::be(6, 2) + char(0x80));
    return f.bytes();
}

// A grid of rows x columns tiles, each a separately encoded top-level image
// of the same size, cropped to width x height: the primary image, its tiles
// hidden, as phones write their photos. Tiles with alpha keep their own
// alpha images, and the grid has none.
inline QByteArray heifGrid(const QList<HeifSource> &tiles, int rows, int columns, int width, int height)
{
    HeifFile file(encodeHeif(tiles));
    // The tiles, not the alpha images of tiles that have them.
    QList<quint32> auxiliary;
    for (const IsoBox &box : file.box("meta").children)
        if (box.type == "iref")
            for (const IsoBox &reference : box.children)
                if (reference.type == "auxl")
                    auxiliary.append(quint32(heiffixtures::be(reference.body, 0, 2)));
    QList<quint32> ids;
    for (const IsoBox &infe : file.box("meta/iinf").children)
        if (const quint32 id = quint32(heiffixtures::be(infe.body, 4, 2)); !auxiliary.contains(id))
            ids.append(id);
    for (IsoBox &infe : file.box("meta/iinf").children)
        infe.body[3] = 1; // hidden
    const quint32 grid = file.addItem("grid");
    // Version 0, 16-bit output size.
    file.setItemData(grid, QByteArray(2, '\0') + char(rows - 1) + char(columns - 1) + heiffixtures::be(quint64(width), 2)
                               + heiffixtures::be(quint64(height), 2));
    file.addReference("dimg", grid, ids);
    file.addProperty(grid, "ispe",
                     QByteArray(4, '\0') + heiffixtures::be(quint64(width), 4) + heiffixtures::be(quint64(height), 4));
    file.setPrimary(grid);
    return file.bytes();
}
