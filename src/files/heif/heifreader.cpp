#include "files/heif/heifreader.h"

#include "files/heif/gridtilealpha.h"
#include "files/heif/heifchroma.h"
#include "files/heif/heifcoding.h"
#include "files/heif/heifdeclaredsizes.h"
#include "files/hdrraster.h"
#include "files/picturefileerror.h"
#include "files/rasterconversion.h"
#include "pixels/colorref.h"
#include "pixels/pixelbuffer.h"

#include <QImage>
#include <QImageReader>
#include <QIODevice>

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

namespace {

struct HeifRelease {
    void operator()(heif_context *context) const { heif_context_free(context); }
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
    void operator()(heif_image *image) const { heif_image_release(image); }
};

template <class T>
using HeifPointer = std::unique_ptr<T, HeifRelease>;

// The kind of any other failure.
FileProblem problemOf(const heif_error &error)
{
    if (error.subcode == heif_suberror_No_ftyp_box)
        return FileProblem::NotAPicture;
    switch (error.code) {
    case heif_error_Memory_allocation_error:
        return error.subcode == heif_suberror_Security_limit_exceeded ? FileProblem::Damaged
                                                                       : FileProblem::OutOfMemory;
    case heif_error_Unsupported_filetype:
        return FileProblem::NotAPicture;
    default:
        return FileProblem::Damaged;
    }
}

// How a libheif failure is told. A file type box without a brand libheif
// reads (sequences alone, layered or multi-view pictures) holds no picture
// the program opens; a feature libheif cannot decode is the variant
// feature (of HEIF or of AVIF).
PictureFileError failureOf(const heif_error &error, FormatVariant feature)
{
    if (error.code == heif_error_Unsupported_feature)
        return PictureFileError(feature);
    return PictureFileError(problemOf(error));
}

void check(const heif_error &error, FormatVariant feature = FormatVariant::HeifFeature)
{
    if (error.code != heif_error_Ok)
        throw failureOf(error, feature);
}

// The rest of device, held to the allocation limit.
QByteArray readRest(QIODevice &device)
{
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    const bool limited = limit > 0;
    if (!device.isSequential()) {
        if (limited && device.size() - device.pos() > limit)
            throw PictureFileError(FileProblem::OutOfMemory);
        return device.readAll();
    }
    QByteArray bytes;
    for (QByteArray chunk; !(chunk = device.read(qint64(1) << 20)).isEmpty();) {
        bytes += chunk;
        if (limited && bytes.size() > limit)
            throw PictureFileError(FileProblem::OutOfMemory);
    }
    return bytes;
}

// Holds a picture of width x height, and libheif's raster of format for
// it, to the loader's limits, keeping the size in the refusal.
void checkDeclaredSize(std::int64_t width, std::int64_t height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        throw PictureFileError(FileProblem::NoPixels);
    if (width > INT_MAX || height > INT_MAX)
        throw PictureFileError(FileProblem::TooLarge, width, height);
    try {
        checkSize(QSize(int(width), int(height)), format);
    } catch (const PictureFileError &) {
        throw PictureFileError(FileProblem::TooLarge, width, height);
    }
}

// What the primary image is asked to decode into: 8-bit or 16-bit
// interleaved channels, with alpha where the image has it.
struct Layout {
    int width = 0;
    int height = 0;
    bool alpha = false;
    bool premultiplied = false;
    bool deep = false; // more than 8 bits a channel

    heif_chroma chroma() const
    {
        if (deep)
            return alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE;
        return alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    }
    // The Qt raster of the same bytes a pixel, or more, for the limits.
    QImage::Format rasterFormat() const
    {
        if (deep)
            return alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
        return alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    }
};

Layout layoutOf(const heif_image_handle *handle, std::string_view file)
{
    Layout layout;
    layout.width = heif_image_handle_get_width(handle);
    layout.height = heif_image_handle_get_height(handle);
    layout.alpha = heif_image_handle_has_alpha_channel(handle) != 0 || GridTilesCarryAlpha(file);
    layout.premultiplied = layout.alpha && heif_image_handle_is_premultiplied_alpha(handle) != 0;
    layout.deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    return layout;
}

// The primary image's colour description; file says whether it stores
// grey levels alone, which take a grey profile or an RGB one.
ColourDescription colourOf(const heif_image_handle *handle, std::string_view file)
{
    ColourDescription colour;
    colour.stored = HeifStoresGrey(file) ? StoredLevels::GreyOrRgb : StoredLevels::Colour;
    const std::size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
    if (iccSize > 0 && iccSize <= std::size_t(kMaxProfileBytes)) {
        QByteArray icc(qsizetype(iccSize), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            colour.icc = icc;
    }
    // An nclx beside a profile counts only when it names an HDR transfer,
    // which a profile cannot describe.
    // libheif may hand back a profile with an error (code points outside its
    // tables): it is freed either way.
    heif_color_profile_nclx *nclx = nullptr;
    const bool told = heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok;
    if (told && nclx) {
        const NclxColour named{int(nclx->color_primaries), int(nclx->transfer_characteristics)};
        if (colour.icc.isEmpty() || IsHdrTransfer(named.transfer))
            colour.nclx = named;
    }
    heif_nclx_color_profile_free(nclx);
    return colour;
}

// The nclx the decoder found in the coded stream, where it names an HDR
// transfer; the file's colour box, read before, speaks first.
std::optional<NclxColour> streamHdrNclx(const heif_image *image)
{
    heif_color_profile_nclx *nclx = nullptr;
    const bool told = heif_image_get_nclx_color_profile(image, &nclx).code == heif_error_Ok;
    std::optional<NclxColour> named;
    if (told && nclx)
        named = NclxColour{int(nclx->color_primaries), int(nclx->transfer_characteristics)};
    heif_nclx_color_profile_free(nclx); // handed back with an error too
    return named && IsHdrTransfer(named->transfer) ? named : std::nullopt;
}

// The content light level and the mastering display's maximum the decoded
// image carries (clli and mdcv); 0 for what it lacks.
ContentLight lightOf(const heif_image *image)
{
    ContentLight light;
    if (heif_image_has_content_light_level(image)) {
        heif_content_light_level level{};
        heif_image_get_content_light_level(image, &level);
        light.maxCll = level.max_content_light_level;
    }
    if (heif_image_has_mastering_display_colour_volume(image)) {
        heif_mastering_display_colour_volume volume{};
        heif_image_get_mastering_display_colour_volume(image, &volume);
        heif_decoded_mastering_display_colour_volume decoded{};
        if (heif_mastering_display_colour_volume_decode(&volume, &decoded).code == heif_error_Ok)
            light.masteringMax = decoded.max_display_mastering_luminance;
    }
    return light;
}

// Channels of maximum m on 8 bits, rounded to nearest: (v * 255 + (m - 1) / 2) / m.
class DepthTable
{
public:
    explicit DepthTable(int bits) : max_((1u << std::clamp(bits, 1, 16)) - 1)
    {
        for (std::uint32_t v = 0; v <= max_; ++v)
            table_[v] = std::uint8_t((v * 255 + (max_ - 1) / 2) / max_);
    }
    // A little-endian 16-bit channel; a value over the maximum counts as it.
    std::uint32_t operator()(const std::uint8_t *channel) const
    {
        return table_[std::min<std::uint32_t>(channel[0] | std::uint32_t(channel[1]) << 8, max_)];
    }

private:
    std::uint32_t max_;
    std::array<std::uint8_t, 65536> table_{};
};

// One row of the decoded raster as ColorRefs.
void convertRow(const std::uint8_t *in, ColorRef *out, int width, const Layout &layout, const DepthTable *depth)
{
    if (!layout.deep && !layout.alpha) {
        for (int x = 0; x < width; ++x, in += 3)
            out[x] = MakeColorRef(in[0], in[1], in[2]);
        return;
    }
    const int channels = layout.alpha ? 4 : 3;
    const int pixelBytes = channels * (layout.deep ? 2 : 1);
    for (int x = 0; x < width; ++x, in += pixelBytes) {
        std::uint32_t c[4] = {0, 0, 0, 255};
        for (int i = 0; i < channels; ++i)
            c[i] = layout.deep ? (*depth)(in + 2 * i) : in[i];
        const QRgb argb = qRgba(int(c[0]), int(c[1]), int(c[2]), int(c[3]));
        out[x] = !layout.alpha ? MakeColorRef(c[0], c[1], c[2])
            : layout.premultiplied ? fromPremultiplied(argb)
                                   : fromArgb(argb);
    }
}

// The decoded image's raster, checked against the layout asked for.
HdrRaster rasterOf(const heif_image *image, const Layout &layout)
{
    HdrRaster raster;
    raster.width = heif_image_get_primary_width(image);
    raster.height = heif_image_get_primary_height(image);
    int stride = 0;
    raster.rows = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int pixelBytes = (layout.deep ? 2 : 1) * (layout.alpha ? 4 : 3);
    if (!raster.rows || raster.width <= 0 || raster.height <= 0 || stride < std::int64_t(raster.width) * pixelBytes)
        throw PictureFileError(FileProblem::Damaged);
    checkDeclaredSize(raster.width, raster.height, layout.rasterFormat());
    raster.stride = std::size_t(stride);
    raster.bits = layout.deep ? heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) : 8;
    raster.alpha = layout.alpha;
    raster.premultiplied = layout.premultiplied;
    return raster;
}

Picture pictureOf(const heif_image *image, const Layout &layout)
{
    const HdrRaster raster = rasterOf(image, layout);
    const int width = raster.width;
    const int height = raster.height;
    const std::uint8_t *plane = raster.rows;
    const std::size_t stride = raster.stride;

    std::unique_ptr<const DepthTable> depth;
    if (layout.deep)
        depth = std::make_unique<const DepthTable>(raster.bits);
    PixelBuffer pixels(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        convertRow(plane + std::size_t(y) * stride, pixels.data() + std::size_t(y) * std::size_t(width),
                   width, layout, depth.get());
    return Picture(width, height, std::move(pixels));
}

// How far libheif has come, told as a fraction of its whole decode. A grid
// tells its tiles; libheif may tell them from threads of its own.
struct DecodeProgress {
    const std::function<void(double)> &tell;
    std::atomic<int> steps{0};

    static void start(heif_progress_step step, int max, void *self)
    {
        if (step == heif_progress_step_total)
            static_cast<DecodeProgress *>(self)->steps = max;
    }
    static void advance(heif_progress_step step, int done, void *self)
    {
        auto *p = static_cast<DecodeProgress *>(self);
        const int steps = p->steps;
        if (step == heif_progress_step_total && steps > 0)
            p->tell(std::clamp(double(done) / steps, 0.0, 1.0));
    }
    static void end(heif_progress_step step, void *self)
    {
        if (step == heif_progress_step_total)
            static_cast<DecodeProgress *>(self)->tell(1.0);
    }
};

} // namespace

HeifPicture ReadHeifPicture(QIODevice &device, const std::function<void(double done)> &progress)
{
    // Once for the process, never undone: its decoders stay registered.
    static const heif_error initialised = heif_init(nullptr);
    check(initialised);

    const QByteArray bytes = readRest(device);
    const std::string_view file(bytes.constData(), std::size_t(bytes.size()));
    const FormatVariant feature
        = HeifCodingOf(file) == HeifCoding::Av1 ? FormatVariant::AvifFeature : FormatVariant::HeifFeature;
    for (const HeifSize &size : HeifDeclaredSizes(file))
        checkDeclaredSize(size.width, size.height, QImage::Format_RGB888);

    const HeifPointer<heif_context> context(heif_context_alloc());
    if (!context)
        throw std::bad_alloc();
    check(heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), std::size_t(bytes.size()),
                                                     nullptr),
          feature);
    heif_image_handle *primary = nullptr;
    check(heif_context_get_primary_image_handle(context.get(), &primary), feature);
    const HeifPointer<heif_image_handle> handle(primary);

    const Layout layout = layoutOf(handle.get(), file);
    checkDeclaredSize(layout.width, layout.height, layout.rasterFormat());
    HeifPicture result;
    result.colour = colourOf(handle.get(), file);

    const std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(
        heif_decoding_options_alloc(), &heif_decoding_options_free);
    if (!options)
        throw std::bad_alloc();
    DecodeProgress told{progress};
    if (progress) {
        options->start_progress = &DecodeProgress::start;
        options->on_progress = &DecodeProgress::advance;
        options->end_progress = &DecodeProgress::end;
        options->progress_user_data = &told;
    }
    heif_image *decoded = nullptr;
    const heif_error error =
        heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, layout.chroma(), options.get());
    const HeifPointer<heif_image> image(decoded);
    check(error, feature);
    if (!image)
        throw PictureFileError(FileProblem::Damaged);
    if (!result.colour.nclx || !IsHdrTransfer(result.colour.nclx->transfer))
        if (const std::optional<NclxColour> stream = streamHdrNclx(image.get()))
            result.colour.nclx = stream;
    if (result.colour.nclx && IsHdrTransfer(result.colour.nclx->transfer)) {
        // libheif's 16-bit channels are little-endian, as the raster's are.
        static_assert(std::endian::native == std::endian::little);
        const HdrRaster raster = rasterOf(image.get(), layout);
        result.picture = ToneMappedPicture(raster, HdrToSrgb(*result.colour.nclx, lightOf(image.get()), raster.bits));
        result.inSrgb = true;
        return result;
    }
    result.picture = pictureOf(image.get(), layout);
    return result;
}
