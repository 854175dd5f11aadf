#include "files/unreadablevariant.h"

#include "files/pictureformats.h"

#include <cstdint>

namespace {

using Variant = std::optional<UnreadableVariant>;

// An unsigned number of size bytes at offset, in the given byte order; none
// past head's end.
std::optional<std::uint64_t> number(std::string_view head, std::uint64_t offset, int size, bool little)
{
    if (offset > head.size() || head.size() - offset < std::uint64_t(size))
        return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        const auto byte = std::uint8_t(head[offset + std::uint64_t(little ? size - 1 - i : i)]);
        value = value << 8 | byte;
    }
    return value;
}

// ---- JPEG -------------------------------------------------------------------

Variant jpegVariant(std::string_view head)
{
    std::uint64_t at = 2; // past the start of image
    while (at + 4 <= head.size()) {
        if (std::uint8_t(head[at]) != 0xFF)
            return std::nullopt;
        const auto code = std::uint8_t(head[at + 1]);
        if (code == 0xFF) { // a fill byte
            ++at;
            continue;
        }
        if (code == 0xDA || code == 0xD9) // the first scan, or the image's end, before any frame
            return std::nullopt;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) { // markers without a length
            at += 2;
            continue;
        }
        const std::uint64_t length = *number(head, at + 2, 2, false);
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            const auto precision = number(head, at + 4, 1, false);
            if (code == 0xC3 || code == 0xC7 || code == 0xCB || code == 0xCF)
                return UnreadableVariant{FormatVariant::JpegLossless, int(precision.value_or(0))};
            if ((code >= 0xC5 && code <= 0xC7) || code >= 0xCD)
                return UnreadableVariant{FormatVariant::JpegHierarchical};
            if (precision && *precision > 8)
                return UnreadableVariant{FormatVariant::JpegPrecision, int(*precision)};
            return std::nullopt;
        }
        if (length < 2)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

// ---- TIFF -------------------------------------------------------------------

// The first value of a tag of SHORT or LONG numbers, where it lies in head.
std::optional<std::uint64_t> firstValue(std::string_view head, std::uint64_t entry, bool little, bool big)
{
    constexpr std::uint64_t kShort = 3, kLong = 4;
    const std::uint64_t type = *number(head, entry + 2, 2, little);
    if (type != kShort && type != kLong)
        return std::nullopt;
    const int size = type == kShort ? 2 : 4;
    const int countSize = big ? 8 : 4;
    const std::uint64_t count = *number(head, entry + 4, countSize, little);
    const std::uint64_t field = entry + 4 + std::uint64_t(countSize);
    const std::uint64_t room = big ? 8 : 4;
    if (count == 0 || count > head.size())
        return std::nullopt;
    if (count * std::uint64_t(size) <= room) // the values themselves, not their offset
        return number(head, field, size, little);
    const auto offset = number(head, field, countSize, little);
    return offset ? number(head, *offset, size, little) : std::nullopt;
}

Variant tiffVariant(std::string_view head)
{
    const bool little = head.starts_with("II");
    const auto version = number(head, 2, 2, little);
    if (!version)
        return std::nullopt;
    const bool big = *version == 43;
    const auto directory = big ? number(head, 8, 8, little) : number(head, 4, 4, little);
    const auto entries = directory ? number(head, *directory, big ? 8 : 2, little) : std::nullopt;
    std::optional<std::uint64_t> bits, photometric;
    if (entries) {
        const std::uint64_t entrySize = big ? 20 : 12;
        const std::uint64_t first = *directory + (big ? 8 : 2);
        for (std::uint64_t i = 0; i < *entries && first + (i + 1) * entrySize <= head.size(); ++i) {
            const std::uint64_t entry = first + i * entrySize;
            constexpr std::uint64_t kBitsPerSample = 258, kPhotometric = 262;
            const std::uint64_t tag = *number(head, entry, 2, little);
            if (tag == kBitsPerSample)
                bits = firstValue(head, entry, little, big);
            else if (tag == kPhotometric)
                photometric = firstValue(head, entry, little, big);
        }
    }
    constexpr std::uint64_t kSeparated = 5;
    if (bits && photometric && *photometric == kSeparated && *bits == 16)
        return UnreadableVariant{FormatVariant::TiffCmyk16, 16};
    if (bits && *bits != 1 && *bits != 2 && *bits != 4 && *bits != 8 && *bits != 16 && *bits != 32)
        return UnreadableVariant{FormatVariant::TiffSampleBits, int(*bits)};
    if (big)
        return UnreadableVariant{FormatVariant::BigTiff};
    return std::nullopt;
}

// ---- BMP --------------------------------------------------------------------

Variant bmpVariant(std::string_view head)
{
    constexpr std::uint64_t kFileHeader = 14, kWindowsHeader = 40;
    constexpr std::uint64_t kJpeg = 4, kPng = 5;
    const auto size = number(head, kFileHeader, 4, true);
    const auto compression = number(head, kFileHeader + 16, 4, true);
    if (!size || *size < kWindowsHeader || !compression)
        return std::nullopt;
    if (*compression == kJpeg)
        return UnreadableVariant{FormatVariant::BmpWithJpeg};
    if (*compression == kPng)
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
