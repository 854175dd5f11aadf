/*
 * Decodes a picture file into a reference picture to compare against: 8-bit sRGB, composited over
 * white and turned upright. Most formats use their own public library, while BMP headers, JPEG
 * Exif and WebP chunks are parsed here. DecodeReference picks a decoder by the file's leading
 * bytes, and each decoder fills a Decoded with RGBA or CMYK inks, an ICC profile or nclx pair, a
 * grey flag and an Exif orientation. The common steps then run in a fixed order: alpha over white,
 * colour conversion through LittleCMS, and last the orientation turn, so the colour work sees the
 * pixels as stored. Every failure throws std::runtime_error naming the file.
 */
#include "publicreference.h"

#include <QFile>

#include <gif_lib.h>
#include <libheif/heif.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {

// A decoded picture before the common steps: 8-bit RGBA, not premultiplied
// unless said so.
struct Decoded {
    int width = 0;
    int height = 0;
    // Row-major, width * height * 4 bytes, top row first; left empty when cmyk is filled instead.
    std::vector<std::uint8_t> rgba;
    // When true, each colour has already been multiplied by its alpha, so DecodeReference
    // composites it by adding white for the missing coverage rather than by blending.
    bool premultiplied = false;
    bool grey = false;        // the file's samples are grey levels
    // Raw ICC profile bytes; empty means the file carried none, and convertToSrgb then falls back
    // to nclx or to no conversion.
    QByteArray icc;
    // Set only by the HEIF reader, and only when no ICC profile was found there.
    std::optional<std::pair<int, int>> nclx; // primaries, transfer
    int orientation = 1;      // Exif, still to apply
    std::vector<std::uint8_t> cmyk; // CMYK inks (0 for none) in place of rgba
};

// Marked noreturn so callers can go on after a failed check without an else branch; the message is
// the file name, a colon and the reason.
[[noreturn]] void fail(const QString &fileName, const std::string &what)
{
    throw std::runtime_error(fileName.toStdString() + ": " + what);
}

// Rounds to the nearest 8-bit level: a 10-bit sample of 512 out of 1023 gives lround(127.6) = 128,
// and max itself gives 255; max must not be 0.
std::uint8_t to8(unsigned v, unsigned max)
{
    return std::uint8_t(std::lround(double(v) * 255.0 / double(max)));
}

// Reads the whole file at once; the byte-level decoders and the format sniffing in DecodeReference
// all work on this one buffer.
QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(fileName, "cannot be read");
    return file.readAll();
}

// ---- HEIF and AVIF: libheif's own decode, its rotation and mirror applied ---

// The ICC profile or nclx colours that libheif's four getters give.
template <class Type, class Size, class Raw, class Nclx>
void readHeifColour(Decoded &d, Type type, Size size, Raw raw, Nclx nclxOf)
{
    // Both ICC kinds are copied as raw bytes of the size libheif reports; for nclx only the
    // primaries and transfer code points are kept, and any other type leaves d unchanged.
    switch (type()) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC:
        d.icc.resize(qsizetype(size()));
        raw(d.icc.data());
        break;
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx *nclx = nullptr;
        if (nclxOf(&nclx).code == heif_error_Ok) {
            // Copied out before the free on the next line, since the nclx struct is owned by the
            // caller once libheif hands it over.
            d.nclx = std::pair(int(nclx->color_primaries), int(nclx->transfer_characteristics));
            heif_nclx_color_profile_free(nclx);
        }
        break;
    }
    default:
        break;
    }
}

Decoded decodeHeif(const QString &fileName)
{
    // The context and the handle and image below are held by unique_ptrs, so each early fail()
    // still releases what libheif allocated.
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    const QByteArray path = QFile::encodeName(fileName);
    if (heif_context_read_from_file(context.get(), path.constData(), nullptr).code != heif_error_Ok)
        fail(fileName, "libheif cannot read it");
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        fail(fileName, "libheif finds no primary image");
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, heif_image_handle_release);

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    // Samples deeper than 8 bits are asked for as interleaved little-endian 16-bit values, and
    // alpha only when the file has it, so the copy loop must handle 3 or 4 channels of 1 or 2
    // bytes.
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, nullptr).code != heif_error_Ok)
        fail(fileName, "libheif cannot decode it");
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);

    Decoded d;
    // Whether the file stores grey levels alone: libheif's decode in the
    // coding's own colour space says.
    heif_image *native = nullptr;
    // A second decode that asks for no conversion, used only to read the stored colour space; if
    // it fails, grey stays false.
    if (heif_decode_image(handle.get(), &native, heif_colorspace_undefined, heif_chroma_undefined, nullptr).code
        == heif_error_Ok)
        d.grey = heif_image_get_colorspace(native) == heif_colorspace_monochrome;
    heif_image_release(native);
    d.width = heif_image_get_width(image.get(), heif_channel_interleaved);
    d.height = heif_image_get_height(image.get(), heif_channel_interleaved);
    d.premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.get());
    int stride = 0;
    const std::uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    // The real bit depth of the 16-bit samples, not a fixed 65535: for 10-bit content the range is
    // 10, giving max 1023.
    const unsigned max = deep ? (1u << heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved)) - 1 : 255;
    d.rgba.resize(std::size_t(d.width) * d.height * 4);
    for (int y = 0; y < d.height; ++y) {
        const std::uint8_t *row = plane + std::size_t(y) * stride;
        for (int x = 0; x < d.width; ++x) {
            // Always writes four bytes per pixel; when the file has no alpha, c == 3 falls past
            // channels and gets the 255 set just above.
            for (int c = 0; c < 4; ++c) {
                std::uint8_t v = 255;
                if (c < channels) {
                    const int i = x * channels + c;
                    // Deep samples are two bytes, low byte first, matching the _LE chroma
                    // requested above.
                    v = deep ? to8(unsigned(row[2 * i] | row[2 * i + 1] << 8), max) : row[i];
                }
                d.rgba[(std::size_t(y) * d.width + x) * 4 + c] = v;
            }
        }
    }

    // The description the file gives the primary image; libheif 1.15 gives
    // a grid's none, its tiles' arriving with the decoded image.
    if (heif_image_handle_get_color_profile_type(handle.get()) != heif_color_profile_type_not_present) {
        // The generic lambdas forward whatever extra arguments readHeifColour passes, so one
        // template serves both the handle's getters and the decoded image's getters.
        readHeifColour(d, [&](auto... a) { return heif_image_handle_get_color_profile_type(handle.get(), a...); },
                       [&](auto... a) { return heif_image_handle_get_raw_color_profile_size(handle.get(), a...); },
                       [&](auto... a) { return heif_image_handle_get_raw_color_profile(handle.get(), a...); },
                       [&](auto... a) { return heif_image_handle_get_nclx_color_profile(handle.get(), a...); });
    } else {
        readHeifColour(d, [&](auto... a) { return heif_image_get_color_profile_type(image.get(), a...); },
                       [&](auto... a) { return heif_image_get_raw_color_profile_size(image.get(), a...); },
                       [&](auto... a) { return heif_image_get_raw_color_profile(image.get(), a...); },
                       [&](auto... a) { return heif_image_get_nclx_color_profile(image.get(), a...); });
    }
    return d;
}

// ---- JPEG: libjpeg-turbo; the Exif orientation read from IFD0 here ----------

int exifOrientation(const std::uint8_t *p, std::size_t size)
{
    // Needs the "Exif" marker with its two zero bytes plus room for the TIFF header; anything else
    // is read as orientation 1, upright.
    if (size < 14 || std::memcmp(p, "Exif\0\0", 6) != 0)
        return 1;
    const std::uint8_t *t = p + 6;
    const std::size_t n = size - 6;
    // The TIFF header's byte order: "II" is little-endian, anything else is taken as big-endian.
    const bool little = t[0] == 'I';
    // Reads past the end give 0, so a truncated or corrupt block ends in an entry count of 0 or a
    // missed tag rather than an out-of-range read.
    auto u16 = [&](std::size_t o) { return o + 2 > n ? 0u : little ? unsigned(t[o] | t[o + 1] << 8) : unsigned(t[o] << 8 | t[o + 1]); };
    // Builds a 32-bit value from two 16-bit halves in the file's byte order: for little-endian the
    // high half is the one at o + 2.
    auto u32 = [&](std::size_t o) { return std::size_t(u16(little ? o + 2 : o)) << 16 | u16(little ? o : o + 2); };
    // The offset of IFD0, counted from the TIFF header start, as every offset in t is.
    const std::size_t ifd = u32(4);
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + 12 * std::size_t(i);
        // Tag 0x0112 is the orientation tag; its SHORT value sits at byte 8 of the 12-byte entry,
        // and values outside 1 to 8 fall back to 1.
        if (u16(entry) == 0x0112) {
            const unsigned v = u16(entry + 8);
            return v >= 1 && v <= 8 ? int(v) : 1;
        }
    }
    return 1;
}

// libjpeg's fatal faults jump back to the setjmp in decodeJpeg, as it
// allows no return from error_exit.
struct JpegError {
    // Must stay the first member: error_exit receives only the jpeg_error_mgr pointer and casts it
    // back to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

Decoded decodeJpeg(const QString &fileName, const QByteArray &bytes)
{
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.mgr);
    // A captureless lambda, so it converts to the plain function pointer libjpeg expects; it
    // formats the message into the struct before jumping, since nothing may return from here.
    error.mgr.error_exit = [](j_common_ptr common) {
        auto *e = reinterpret_cast<JpegError *>(common->err);
        (*common->err->format_message)(common, e->message);
        std::longjmp(e->jump, 1);
    };
    // Everything that lives across the jump back is made before it.
    Decoded d;
    std::vector<std::uint8_t> row;
    bool cmyk = false;
    // Reached a second time only through longjmp from error_exit; the decompressor is destroyed
    // first so fail() does not leak it.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        fail(fileName, std::string("libjpeg: ") + error.message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    // APP1 holds Exif and APP2 holds the ICC chunks; both must be saved before jpeg_read_header,
    // or the marker list and jpeg_read_icc_profile find nothing.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        // Only the first APP1 segment that yields an orientation other than 1 is used; later ones
        // are ignored.
        if (m->marker == JPEG_APP0 + 1 && d.orientation == 1)
            d.orientation = exifOrientation(m->data, m->data_length);
    }
    JOCTET *icc = nullptr;
    unsigned int iccSize = 0;
    // jpeg_read_icc_profile joins the APP2 chunks into one malloc'd buffer, so it is released with
    // free after the copy.
    if (jpeg_read_icc_profile(&info, &icc, &iccSize)) {
        d.icc = QByteArray(reinterpret_cast<const char *>(icc), qsizetype(iccSize));
        std::free(icc);
    }
    // Both CMYK and YCCK files are decoded to CMYK, and their inks are turned to RGB below by
    // formula, not by a profile.
    cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (cmyk && !d.icc.isEmpty()) {
        jpeg_destroy_decompress(&info);
        fail(fileName, "a CMYK JPEG with a profile is not worked out here");
    }
    d.grey = info.jpeg_color_space == JCS_GRAYSCALE;
    // Greyscale files are also asked for RGB, so every non-CMYK row has three bytes per pixel for
    // the memcpy below.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    d.width = int(info.output_width);
    d.height = int(info.output_height);
    d.rgba.resize(std::size_t(d.width) * d.height * 4);
    row.resize(std::size_t(d.width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        for (int x = 0; x < d.width; ++x) {
            std::uint8_t *out = &d.rgba[(std::size_t(y) * d.width + x) * 4];
            const std::uint8_t *in = &row[std::size_t(x) * info.output_components];
            if (cmyk) {
                // Inks to RGB by the plain formula; Adobe stores 255 for no ink.
                const bool inverted = info.saw_Adobe_marker;
                // Non-Adobe files store ink as 0 for none, so it is flipped. Example: stored C = 0
                // and K = 0 becomes 255 * 255 / 255, giving white.
                const unsigned k = inverted ? in[3] : 255u - in[3];
                for (int c = 0; c < 3; ++c) {
                    const unsigned ink = inverted ? in[c] : 255u - in[c];
                    // Rounds the product to the nearest level: 128 * 200 gives (25600 + 127) / 255
                    // = 100.
                    out[c] = std::uint8_t((ink * k + 127) / 255);
                }
            } else {
                std::memcpy(out, in, 3);
            }
            out[3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return d;
}

// ---- PNG: libpng, every colour type expanded to RGBA, 16 bits kept ----------

Decoded decodePng(const QString &fileName, const QByteArray &bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Everything that lives across the jump back is made before it.
    Decoded d;
    std::vector<std::uint8_t> raw;
    std::vector<png_bytep> rows;
    // The read position for the callback below; libpng hands back this pointer through
    // png_get_io_ptr.
    struct Source { const QByteArray *bytes; qsizetype at; } source{&bytes, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fail(fileName, "libpng cannot decode it");
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t n) {
        auto *s = static_cast<Source *>(png_get_io_ptr(p));
        // png_error longjmps to the setjmp above, so a short file ends in fail() with the structs
        // destroyed rather than in a read past the buffer.
        if (s->at + qsizetype(n) > s->bytes->size())
            png_error(p, "cut short");
        std::memcpy(out, s->bytes->constData() + s->at, n);
        s->at += qsizetype(n);
    });
    png_read_info(png, info);
    // Taken before the transforms below turn grey into RGB, so it records what the file stores.
    d.grey = !(png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    // libpng keeps the profile inside info, so it is copied before png_destroy_read_struct frees
    // it.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize))
        d.icc = QByteArray(reinterpret_cast<const char *>(profile), qsizetype(profileSize));
    // Palette and low-depth grey are expanded, grey becomes RGB, and a 0xFFFF filler adds opaque
    // alpha where none exists, so every output row holds four samples per pixel at 8 or 16 bits.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
    // Lets png_read_image deinterlace Adam7 files; png_read_update_info must follow these calls so
    // the row size reflects them.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    d.width = int(png_get_image_width(png, info));
    d.height = int(png_get_image_height(png, info));
    const bool sixteen = png_get_bit_depth(png, info) == 16;
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    raw.resize(rowBytes * d.height);
    rows.resize(std::size_t(d.height));
    for (int y = 0; y < d.height; ++y)
        rows[std::size_t(y)] = raw.data() + rowBytes * y;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    d.rgba.resize(std::size_t(d.width) * d.height * 4);
    for (std::size_t i = 0; i < d.rgba.size(); ++i)
        d.rgba[i] = sixteen ? to8(unsigned(raw[2 * i] << 8 | raw[2 * i + 1]), 65535) : raw[i];
    return d;
}

// ---- TIFF: libtiff's RGBA reading of the first page, oriented top left ------

// A CMYK TIFF's inks as stored (0 for no ink), 8 bits, one plane.
std::vector<std::uint8_t> readTiffInks(const QString &fileName, TIFF *tif, std::uint32_t w, std::uint32_t h)
{
    // The defaults are used when tags are absent; inkset starts as CMYK in case the defaulted call
    // sets nothing.
    std::uint16_t bits = 0, samples = 0, planar = 0, inkset = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
    if (bits != 8 || samples != 4 || planar != PLANARCONFIG_CONTIG || inkset != INKSET_CMYK || TIFFIsTiled(tif))
        fail(fileName, "a CMYK TIFF other than 8-bit CMYK in strips is not worked out here");
    std::vector<std::uint8_t> inks(std::size_t(w) * h * 4);
    // If the tag is missing the whole image is taken as one strip.
    std::uint32_t rowsPerStrip = h;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const std::size_t rowBytes = std::size_t(w) * 4;
    for (std::uint32_t strip = 0; strip < TIFFNumberOfStrips(tif); ++strip) {
        const std::size_t first = std::size_t(strip) * rowsPerStrip;
        if (first >= h)
            break;
        // The last strip may be shorter: with h = 10 and 4 rows per strip, strips 0 to 2 hold 4, 4
        // and 2 rows.
        const std::size_t rows = std::min<std::size_t>(rowsPerStrip, h - first);
        if (TIFFReadEncodedStrip(tif, strip, inks.data() + first * rowBytes, tmsize_t(rows * rowBytes)) < 0)
            fail(fileName, "libtiff cannot decode a strip");
    }
    return inks;
}

Decoded decodeTiff(const QString &fileName)
{
    // Silences libtiff's warnings; errors still surface through the return values checked below.
    TIFFSetWarningHandler(nullptr);
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(TIFFOpen(QFile::encodeName(fileName).constData(), "r"), TIFFClose);
    if (!tif)
        fail(fileName, "libtiff cannot open it");
    Decoded d;
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    std::uint16_t photometric = 0;
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    // MINISWHITE counts as grey too; libtiff's RGBA reader inverts it, and the flag only decides
    // whether a grey ICC profile may apply.
    d.grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    std::uint32_t iccSize = 0;
    void *icc = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc))
        d.icc = QByteArray(static_cast<const char *>(icc), qsizetype(iccSize));
    d.width = int(w);
    d.height = int(h);
    // Separated (CMYK) files skip the RGBA reader: their inks go to convertInks so a CMYK profile
    // can be applied, and rgba stays empty.
    if (photometric == PHOTOMETRIC_SEPARATED) {
        d.cmyk = readTiffInks(fileName, tif.get(), w, h);
        return d;
    }
    std::vector<std::uint32_t> raster(std::size_t(w) * h);
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        fail(fileName, "libtiff cannot decode it");
    d.premultiplied = true; // libtiff's RGBA raster is premultiplied
    d.rgba.resize(raster.size() * 4);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        d.rgba[4 * i] = std::uint8_t(TIFFGetR(raster[i]));
        d.rgba[4 * i + 1] = std::uint8_t(TIFFGetG(raster[i]));
        d.rgba[4 * i + 2] = std::uint8_t(TIFFGetB(raster[i]));
        d.rgba[4 * i + 3] = std::uint8_t(TIFFGetA(raster[i]));
    }
    return d;
}

// ---- WebP: libwebp; its ICCP chunk found by walking the RIFF chunks ---------

Decoded decodeWebp(const QString &fileName, const QByteArray &bytes)
{
    Decoded d;
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    // Chunks start after the 12-byte RIFF header. Each has a 4-byte tag and a little-endian size,
    // padded to an even length: a 5-byte chunk moves the walk on by 8 + 5 + 1 = 14.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const qsizetype size = qsizetype(data[at + 4] | data[at + 5] << 8 | data[at + 6] << 16 | std::uint32_t(data[at + 7]) << 24);
        // The chunk is taken only when it lies wholly inside the file; a later ICCP chunk would
        // replace an earlier one.
        if (std::memcmp(data + at, "ICCP", 4) == 0 && at + 8 + size <= bytes.size())
            d.icc = bytes.mid(at + 8, size);
        at += 8 + size + (size & 1);
    }
    std::uint8_t *pixels = WebPDecodeRGBA(data, std::size_t(bytes.size()), &d.width, &d.height);
    if (!pixels)
        fail(fileName, "libwebp cannot decode it");
    // libwebp returns width * height * 4 bytes of straight RGBA with its own allocator, so the
    // bytes are copied and then freed with WebPFree.
    d.rgba.assign(pixels, pixels + std::size_t(d.width) * d.height * 4);
    WebPFree(pixels);
    return d;
}

// ---- GIF: giflib; the first frame, which must cover the screen --------------

Decoded decodeGif(const QString &fileName)
{
    int error = 0;
    GifFileType *gif = DGifOpenFileName(QFile::encodeName(fileName).constData(), &error);
    if (!gif)
        fail(fileName, "giflib cannot open it");
    // The closer also runs on each fail() below, so the file handle is never left open.
    std::unique_ptr<GifFileType, void (*)(GifFileType *)> closer(gif, [](GifFileType *g) { int e = 0; DGifCloseFile(g, &e); });
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1)
        fail(fileName, "giflib cannot decode it");
    const SavedImage &frame = gif->SavedImages[0];
    if (frame.ImageDesc.Left != 0 || frame.ImageDesc.Top != 0 || frame.ImageDesc.Width != gif->SWidth
        || frame.ImageDesc.Height != gif->SHeight)
        fail(fileName, "a first frame smaller than the screen is not worked out here");
    // A frame's local colour map takes precedence over the screen's global one.
    const ColorMapObject *map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    if (!map)
        fail(fileName, "no colour map");
    GraphicsControlBlock control{};
    // Set before the call so a frame without a graphics control block keeps no transparent index.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &control);
    Decoded d;
    d.width = gif->SWidth;
    d.height = gif->SHeight;
    d.rgba.resize(std::size_t(d.width) * d.height * 4);
    for (std::size_t i = 0; i < std::size_t(d.width) * d.height; ++i) {
        const int index = frame.RasterBits[i];
        // Indices beyond the map's size become opaque black rather than a read past the colours.
        const GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
        d.rgba[4 * i] = c.Red;
        d.rgba[4 * i + 1] = c.Green;
        d.rgba[4 * i + 2] = c.Blue;
        d.rgba[4 * i + 3] = index == control.TransparentColor ? 0 : 255;
    }
    return d;
}

// ---- BMP: the header read here; bit fields of any width scaled to 8 bits ----

Decoded decodeBmp(const QString &fileName, const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    // Little-endian readers that give 0 past the end, so a short file fails the header checks
    // instead of overreading.
    auto u16 = [&](std::size_t o) { return o + 2 > n ? 0u : unsigned(p[o] | p[o + 1] << 8); };
    auto u32 = [&](std::size_t o) { return o + 4 > n ? 0u : std::uint32_t(u16(o) | u16(o + 2) << 16); };
    const std::uint32_t offBits = u32(10), headerSize = u32(14);
    const int width = int(u32(18));
    const int rawHeight = int(u32(22));
    const unsigned bpp = u16(28), compression = u32(30);
    // Only headers of 40 bytes or more are read; a negative height means rows are stored top row
    // first.
    if (headerSize < 40 || width <= 0 || rawHeight == 0)
        fail(fileName, "a BMP header not worked out here");
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    // Compression 3 has three masks and 6 has four; with a 40-byte header they follow the header,
    // in larger headers they sit at those same offsets inside it, and a header of 56 bytes or more
    // also carries the alpha mask.
    if (compression == 3 || compression == 6) {
        for (int i = 0; i < (compression == 6 ? 4 : 3); ++i)
            masks[i] = u32(14 + 40 + 4 * std::size_t(i));
        if (headerSize >= 56)
            masks[3] = u32(14 + 52);
    } else if (compression == 0 && bpp == 16) {
        // Without bit fields, 16-bit pixels are 5-5-5 and 24 or 32-bit pixels are plain bytes;
        // masks[3] stays 0, so field() gives opaque alpha.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (compression == 0 && (bpp == 24 || bpp == 32)) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    } else if (compression != 0 || bpp > 8) {
        fail(fileName, "a BMP compression not worked out here");
    }
    // The palette follows the header, after the 12 bytes of masks when a 40-byte header uses
    // compression 3.
    const std::size_t palette = 14 + headerSize + (compression == 3 && headerSize == 40 ? 12 : 0);
    // Rows are padded to 4 bytes: 3 pixels at 24 bits need 72 bits, rounded up to 96, so 12 bytes.
    const std::size_t stride = (std::size_t(width) * bpp + 31) / 32 * 4;
    // Checks that every row lies inside the file before the loop reads them.
    if (offBits + stride * height > n)
        fail(fileName, "cut short");
    Decoded d;
    d.width = width;
    d.height = height;
    // A version 5 header's embedded profile: its offset counts from the
    // header's start.
    if (headerSize >= 124 && u32(14 + 56) == 0x4D424544) { // 'MBED'
        // Both the offset and the size come from the version 5 header; the profile is skipped if
        // it runs past the file.
        const std::size_t at = 14 + std::size_t(u32(14 + 112)), size = u32(14 + 116);
        if (at + size <= n)
            d.icc = bytes.mid(qsizetype(at), qsizetype(size));
    }
    d.rgba.resize(std::size_t(width) * height * 4);
    auto field = [](std::uint32_t v, std::uint32_t mask) -> std::uint8_t {
        if (!mask)
            return 255;
        const unsigned bits = unsigned(std::popcount(mask));
        // Scales each field to 8 bits by its own width: with the 5-bit mask 0x7C00, a field value
        // of 31 gives 255 and 16 gives lround(131.6) = 132.
        return to8((v & mask) >> std::countr_zero(mask), (1u << bits) - 1);
    };
    for (int y = 0; y < height; ++y) {
        // Bottom-up files store the last picture row first, so output row y reads stored row
        // height - 1 - y.
        const std::uint8_t *row = p + offBits + stride * std::size_t(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t *out = &d.rgba[(std::size_t(y) * width + x) * 4];
            if (bpp <= 8) {
                const unsigned bit = unsigned(x) * bpp;
                // Packed indices are read from the high bits of each byte first: at 4 bpp, pixel 1
                // is the low nibble of byte 0.
                const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                const std::size_t e = palette + 4 * std::size_t(index);
                // Palette entries are stored blue, green, red and a reserved byte, 4 bytes apiece.
                out[0] = p[e + 2], out[1] = p[e + 1], out[2] = p[e], out[3] = 255;
                continue;
            }
            std::uint32_t v = 0;
            // Pixel bytes are gathered little-endian into one value before the masks pick out each
            // channel.
            for (unsigned b = 0; b < bpp / 8; ++b)
                v |= std::uint32_t(row[std::size_t(x) * (bpp / 8) + b]) << (8 * b);
            for (int c = 0; c < 4; ++c)
                out[c] = field(v, masks[c]);
        }
    }
    return d;
}

// ---- the common steps -------------------------------------------------------

// sRGB from the nclx code points the program knows (H.273).
cmsHPROFILE profileOfNclx(const QString &fileName, int primaries, int transfer)
{
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE p;
    switch (primaries) {
    // Each case gives the red, green and blue chromaticities of that primaries code point, all
    // paired with the D65 white above; other code points fail.
    case 1: case 2: p = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}; break;
    case 9: p = {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}; break;
    case 12: p = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}; break;
    default: fail(fileName, "nclx primaries " + std::to_string(primaries) + " not worked out here");
    }
    cmsToneCurve *curve = nullptr;
    switch (transfer) {
    case 2: case 13: {
        const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        // LittleCMS parametric type 4 uses gamma, a, b, c, d: (aX + b) to the gamma when X >= d,
        // and cX below; these are the sRGB curve's values.
        curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
        break;
    }
    case 1: case 6: case 14: case 15: {
        const double bt709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
        curve = cmsBuildParametricToneCurve(nullptr, 4, bt709);
        break;
    }
    case 4: case 5: case 8: {
        // Code 4 gives gamma 2.2, code 5 gives 2.8, and code 8 gives 1.0, a linear curve.
        const double gamma = transfer == 4 ? 2.2 : transfer == 5 ? 2.8 : 1.0;
        curve = cmsBuildGamma(nullptr, gamma);
        break;
    }
    default: fail(fileName, "nclx transfer " + std::to_string(transfer) + " not worked out here");
    }
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &p, curves);
    // cmsCreateRGBProfile keeps its own copies of the curves, so the one curve shared by all three
    // channels is freed here.
    cmsFreeToneCurve(curve);
    return profile;
}

void convertToSrgb(const QString &fileName, const Decoded &d, ReferencePicture &out)
{
    cmsHPROFILE source = nullptr;
    if (!d.icc.isEmpty()) {
        source = cmsOpenProfileFromMem(d.icc.constData(), cmsUInt32Number(d.icc.size()));
        // A profile LittleCMS cannot parse leaves source null; the pixels are then left as they
        // are and only the colour note records it.
        out.colour = source ? "ICC profile" : "ICC profile LittleCMS cannot read: ignored";
    } else if (d.nclx) {
        // Primaries 1 or 2 with transfer 13 or 2 are treated as sRGB already, so no transform is
        // built and converted stays as it was.
        if ((d.nclx->first == 1 || d.nclx->first == 2) && (d.nclx->second == 13 || d.nclx->second == 2)) {
            out.colour = "nclx sRGB";
            return;
        }
        source = profileOfNclx(fileName, d.nclx->first, d.nclx->second);
        out.colour = QString("nclx %1/%2").arg(d.nclx->first).arg(d.nclx->second);
    } else {
        out.colour = "none";
        return;
    }
    if (!source)
        return;
    const cmsColorSpaceSignature space = cmsGetColorSpace(source);
    // A grey profile applies only when the file stores grey levels; any other pairing, CMYK
    // included, leaves the pixels untouched.
    const bool fits = space == cmsSigRgbData || (space == cmsSigGrayData && d.grey);
    if (!fits) {
        out.colour += ", of another colour space: ignored";
        cmsCloseProfile(source);
        return;
    }
    cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC;
    // Matrix-shaper profiles always use relative colorimetric; profiles built from tables use
    // their header intent if they support it as input.
    if (!cmsIsMatrixShaper(source) && cmsIsIntentSupported(source, cmsGetHeaderRenderingIntent(source), LCMS_USED_AS_INPUT)) {
        intent = cmsGetHeaderRenderingIntent(source);
        out.colour += QString(", tables at intent %1").arg(intent);
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const bool grey = space == cmsSigGrayData;
    // Float in and out with no optimisation or cache, so each colour goes through the profile's
    // full pipeline rather than a precomputed approximation.
    cmsHTRANSFORM transform = cmsCreateTransform(source, grey ? TYPE_GRAY_FLT : TYPE_RGB_FLT, srgb, TYPE_RGB_FLT, intent,
                                                 cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    // The transform holds what it needs from both profiles, so they can be closed before it is
    // used.
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    if (!transform)
        fail(fileName, "LittleCMS makes no transform of its profile");
    const std::size_t count = std::size_t(out.width) * out.height;
    std::vector<float> result(count * 3);
    if (grey) {
        // Each channel taken as the grey level it holds.
        std::vector<float> level(256), rgb(256 * 3);
        for (int v = 0; v < 256; ++v)
            level[std::size_t(v)] = float(v) / 255.0f;
        // All 256 grey levels are converted at once; each output byte then looks up the sRGB green
        // value for its own level, as the three channels of a grey pixel are equal.
        cmsDoTransform(transform, level.data(), rgb.data(), 256);
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = rgb[std::size_t(out.rgb[i]) * 3 + 1];
    } else {
        // Each distinct colour converted once.
        std::unordered_map<std::uint32_t, std::array<float, 3>> done;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t *c = &out.rgb[3 * i];
            // The key packs red, green and blue into the low 24 bits, so each distinct colour runs
            // through LittleCMS only once.
            auto [it, fresh] = done.try_emplace(std::uint32_t(c[0] | c[1] << 8 | c[2] << 16));
            if (fresh) {
                const float in[3] = {float(c[0]) / 255.0f, float(c[1]) / 255.0f, float(c[2]) / 255.0f};
                cmsDoTransform(transform, in, it->second.data(), 1);
            }
            std::memcpy(&result[3 * i], it->second.data(), sizeof(float) * 3);
        }
    }
    cmsDeleteTransform(transform);
    for (std::size_t i = 0; i < result.size(); ++i) {
        const std::uint8_t v = std::uint8_t(std::lround(std::clamp(double(result[i]), 0.0, 1.0) * 255.0));
        // converted becomes true as soon as any byte differs from its value before conversion, and
        // stays true once set.
        out.converted = out.converted || v != out.rgb[i];
        out.rgb[i] = v;
    }
}

// CMYK inks to sRGB through the file's CMYK profile, at its own intent
// where it has a table for it; by the plain formula, rounded, without one.
void convertInks(const QString &fileName, const Decoded &d, ReferencePicture &out)
{
    const std::size_t count = std::size_t(out.width) * out.height;
    // A profile that does not describe CMYK is dropped, and the plain formula is used as if there
    // were none.
    cmsHPROFILE source = d.icc.isEmpty() ? nullptr : cmsOpenProfileFromMem(d.icc.constData(), cmsUInt32Number(d.icc.size()));
    if (source && cmsGetColorSpace(source) != cmsSigCmykData) {
        cmsCloseProfile(source);
        source = nullptr;
    }
    if (!source) {
        out.colour = "CMYK by the plain formula";
        for (std::size_t i = 0; i < count; ++i) {
            // Here ink is stored 0 for none: C = M = Y = 0 and K = 0 give (255 * 255 + 127) / 255
            // = 255, white.
            const unsigned k = 255u - d.cmyk[4 * i + 3];
            for (int c = 0; c < 3; ++c)
                out.rgb[3 * i + std::size_t(c)] = std::uint8_t(((255u - d.cmyk[4 * i + std::size_t(c)]) * k + 127) / 255);
        }
        return;
    }
    cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC;
    // Unlike convertToSrgb, the header intent is used whenever supported, since CMYK profiles here
    // are not checked for being matrix-shapers.
    if (cmsIsIntentSupported(source, cmsGetHeaderRenderingIntent(source), LCMS_USED_AS_INPUT))
        intent = cmsGetHeaderRenderingIntent(source);
    out.colour = QString("CMYK profile, tables at intent %1").arg(intent);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_CMYK_FLT, srgb, TYPE_RGB_FLT, intent,
                                                 cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    if (!transform)
        fail(fileName, "LittleCMS makes no transform of its profile");
    // Each distinct ink combination converted once: the same conversion,
    // in a fraction of the time.
    std::unordered_map<std::uint32_t, std::array<std::uint8_t, 3>> done;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t key;
        // The four ink bytes form the key directly, so each distinct combination is converted only
        // once.
        std::memcpy(&key, &d.cmyk[4 * i], 4);
        auto [it, fresh] = done.try_emplace(key);
        if (fresh) {
            float in[4], result[3];
            for (int c = 0; c < 4; ++c)
                in[c] = float(d.cmyk[4 * i + std::size_t(c)]) * 100.0f / 255.0f; // ink in percent
            cmsDoTransform(transform, in, result, 1);
            for (int c = 0; c < 3; ++c)
                it->second[std::size_t(c)] = std::uint8_t(std::lround(std::clamp(double(result[c]), 0.0, 1.0) * 255.0));
        }
        std::memcpy(&out.rgb[3 * i], it->second.data(), 3);
    }
    cmsDeleteTransform(transform);
    out.converted = true;
}

// The pixel of the stored picture that lands at (x, y) once turned by an
// Exif orientation.
void orient(ReferencePicture &pic, int orientation)
{
    if (orientation == 1)
        return;
    const int w = pic.width, h = pic.height;
    // Orientations 5 to 8 swap the axes, so the output is h wide and w tall.
    const bool swap = orientation >= 5;
    const int ow = swap ? h : w, oh = swap ? w : h;
    std::vector<std::uint8_t> out(pic.rgb.size());
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            int sx = x, sy = y;
            // Each case maps an output pixel back to its stored source. Example for 6 with w = 4
            // and h = 2: output (0, 0) reads stored (0, 1), so the stored bottom-left lands top
            // left, a quarter turn clockwise.
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            case 8: sx = w - 1 - y, sy = x; break;
            }
            std::memcpy(&out[(std::size_t(y) * ow + x) * 3], &pic.rgb[(std::size_t(sy) * w + sx) * 3], 3);
        }
    }
    pic.rgb = std::move(out);
    pic.width = ow;
    pic.height = oh;
}

} // namespace

ReferencePicture DecodeReference(const QString &fileName)
{
    const QByteArray bytes = readAll(fileName);
    // Compares the bytes at offset at with a C string, so the magic must hold no zero bytes.
    auto starts = [&](const char *magic, qsizetype at = 0) { return bytes.mid(at, qsizetype(std::strlen(magic))) == magic; };
    Decoded d;
    // An ISO box with "ftyp" at offset 4 goes to libheif, covering both HEIF and AVIF.
    if (starts("ftyp", 4))
        d = decodeHeif(fileName);
    else if (starts("\xFF\xD8"))
        d = decodeJpeg(fileName, bytes);
    else if (starts("\x89PNG"))
        d = decodePng(fileName, bytes);
    else if (starts("II") || starts("MM"))
        d = decodeTiff(fileName);
    else if (starts("RIFF") && starts("WEBP", 8))
        d = decodeWebp(fileName, bytes);
    else if (starts("GIF8"))
        d = decodeGif(fileName);
    else if (starts("BM"))
        d = decodeBmp(fileName, bytes);
    else
        fail(fileName, "no reference decoder for its kind");

    ReferencePicture pic;
    pic.width = d.width;
    pic.height = d.height;
    pic.rgb.resize(std::size_t(d.width) * d.height * 3);
    // CMYK pictures have no alpha and skip the compositing and convertToSrgb, but they are still
    // turned by orientation.
    if (!d.cmyk.empty()) {
        convertInks(fileName, d, pic);
        orient(pic, d.orientation);
        return pic;
    }
    for (std::size_t i = 0; i < std::size_t(d.width) * d.height; ++i) {
        const unsigned a = d.rgba[4 * i + 3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = d.rgba[4 * i + std::size_t(c)];
            // Over white: a premultiplied colour takes white for what it lacks.
            pic.rgb[3 * i + std::size_t(c)] = d.premultiplied ? std::uint8_t(std::min(255u, v + 255u - a))
                                                              : std::uint8_t((v * a + 255u * (255u - a) + 127u) / 255u);
        }
    }
    // Colour conversion works on the composited RGB, so alpha must be resolved first; orientation
    // comes last because it only moves pixels.
    convertToSrgb(fileName, d, pic);
    orient(pic, d.orientation);
    return pic;
}
