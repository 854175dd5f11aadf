/*
 * Names the variant of a JPEG, TIFF or BMP file whose decoder failed, from its first bytes alone:
 * UnreadableVariantOf picks one check by the format's reader name, and each check reads only its
 * own header, giving no variant when that header is missing or short.
 */
#include "files/unreadablevariant.h"

#include "files/firstbytes.h"
#include "files/pictureformats.h"

#include <cstdint>

namespace {

using Variant = std::optional<UnreadableVariant>;

Variant jpegVariant(std::string_view head)
{
    const std::optional<JpegFrame> frame = JpegFrameOf(head);
    if (!frame)
        return std::nullopt;
    const std::uint8_t code = frame->marker;
    // Lossless is tested first, so 0xC7 and 0xCF, which also lie in the hierarchical ranges, come
    // back as lossless with their precision.
    if (code == 0xC3 || code == 0xC7 || code == 0xCB || code == 0xCF)
        return UnreadableVariant{FormatVariant::JpegLossless, frame->precision};
    // Markers 0xC5 to 0xC7 and from 0xCD up count as hierarchical, and no precision is kept for
    // them.
    if ((code >= 0xC5 && code <= 0xC7) || code >= 0xCD)
        return UnreadableVariant{FormatVariant::JpegHierarchical};
    if (frame->precision > 8)
        return UnreadableVariant{FormatVariant::JpegPrecision, frame->precision};
    return std::nullopt;
}

Variant tiffVariant(std::string_view head)
{
    const std::optional<TiffPage> page = TiffPageOf(head);
    if (!page)
        return std::nullopt;
    const std::optional<std::uint64_t> bits = page->bitsPerSample;
    constexpr std::uint64_t kSeparated = 5;
    // A 16-bit separated page is named CMYK before the depth test, which 16 would pass; a 12-bit
    // page instead falls through to TiffSampleBits with 12.
    if (bits && *bits == 16 && page->photometric == kSeparated)
        return UnreadableVariant{FormatVariant::TiffCmyk16, 16};
    if (bits && *bits != 1 && *bits != 2 && *bits != 4 && *bits != 8 && *bits != 16 && *bits != 32)
        return UnreadableVariant{FormatVariant::TiffSampleBits, int(*bits)};
    // BigTIFF is named only when the sample depth raised nothing.
    if (page->big)
        return UnreadableVariant{FormatVariant::BigTiff};
    return std::nullopt;
}

// ---- BMP --------------------------------------------------------------------

Variant bmpVariant(std::string_view head)
{
    constexpr std::size_t kFileHeader = 14, kWindowsHeader = 40;
    constexpr std::uint32_t kJpeg = 4, kPng = 5;
    if (head.size() < kFileHeader + kWindowsHeader)
        return std::nullopt;
    const auto le32 = [head](std::size_t at) {
        return std::uint32_t(std::uint8_t(head[at])) | std::uint32_t(std::uint8_t(head[at + 1])) << 8
            | std::uint32_t(std::uint8_t(head[at + 2])) << 16 | std::uint32_t(std::uint8_t(head[at + 3])) << 24;
    };
    // The header size is at byte 14 and the compression at byte 30; a header declaring under 40
    // bytes is not read for compression.
    if (le32(kFileHeader) < kWindowsHeader)
        return std::nullopt;
    const std::uint32_t compression = le32(kFileHeader + 16);
    if (compression == kJpeg)
        return UnreadableVariant{FormatVariant::BmpWithJpeg};
    if (compression == kPng)
        return UnreadableVariant{FormatVariant::BmpWithPng};
    return std::nullopt;
}

} // namespace

std::optional<UnreadableVariant> UnreadableVariantOf(const PictureFormat &format, std::string_view head)
{
    const std::string_view reader = format.reader ? format.reader : "";
    if (reader == "jpeg")
        return jpegVariant(head);
    if (reader == "tiff")
        return tiffVariant(head);
    if (reader == "bmp")
        return bmpVariant(head);
    return std::nullopt;
}
