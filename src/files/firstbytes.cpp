#include "files/firstbytes.h"

#include "files/pictureformats.h"

namespace {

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

// The first value of a TIFF tag of SHORT or LONG numbers, where it lies in
// head; entry is where the tag's entry starts.
std::optional<std::uint64_t> firstValue(std::string_view head, std::uint64_t entry, bool little, bool big)
{
    constexpr std::uint64_t kShort = 3, kLong = 4;
    const std::uint64_t type = number(head, entry + 2, 2, little).value_or(0);
    if (type != kShort && type != kLong)
        return std::nullopt;
    const int size = type == kShort ? 2 : 4;
    const int countSize = big ? 8 : 4;
    const std::uint64_t count = number(head, entry + 4, countSize, little).value_or(0);
    const std::uint64_t field = entry + 4 + std::uint64_t(countSize);
    if (count == 0 || count > head.size())
        return std::nullopt;
    if (count * std::uint64_t(size) <= std::uint64_t(countSize)) // the values themselves, not their offset
        return number(head, field, size, little);
    const auto offset = number(head, field, countSize, little);
    return offset ? number(head, *offset, size, little) : std::nullopt;
}

} // namespace

std::optional<JpegFrame> JpegFrameOf(std::string_view head)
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
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            const auto precision = number(head, at + 4, 1, false);
            const auto components = number(head, at + 9, 1, false);
            if (!precision || !components)
                return std::nullopt;
            return JpegFrame{code, int(*precision), int(*components)};
        }
        if (length < 2)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<TiffPage> TiffPageOf(std::string_view head)
{
    if (!head.starts_with("II") && !head.starts_with("MM"))
        return std::nullopt;
    const bool little = head.starts_with("II");
    const auto version = number(head, 2, 2, little);
    if (!version || (*version != 42 && *version != 43))
        return std::nullopt;
    TiffPage page;
    page.big = *version == 43;
    const auto directory = page.big ? number(head, 8, 8, little) : number(head, 4, 4, little);
    const auto entries = directory ? number(head, *directory, page.big ? 8 : 2, little) : std::nullopt;
    if (!entries)
        return page;
    const std::uint64_t entrySize = page.big ? 20 : 12;
    const std::uint64_t first = *directory + (page.big ? 8 : 2);
    for (std::uint64_t i = 0; i < *entries && first + (i + 1) * entrySize <= head.size(); ++i) {
        const std::uint64_t entry = first + i * entrySize;
        constexpr std::uint64_t kBitsPerSample = 258, kPhotometric = 262, kSamplesPerPixel = 277;
        const std::uint64_t tag = *number(head, entry, 2, little);
        if (tag == kBitsPerSample)
            page.bitsPerSample = firstValue(head, entry, little, page.big);
        else if (tag == kPhotometric)
            page.photometric = firstValue(head, entry, little, page.big);
        else if (tag == kSamplesPerPixel)
            page.samplesPerPixel = firstValue(head, entry, little, page.big);
    }
    return page;
}

bool StoresGrey(const PictureFormat &format, std::string_view head)
{
    const std::string_view reader = format.reader ? format.reader : "";
    if (reader == "jpeg") {
        const std::optional<JpegFrame> frame = JpegFrameOf(head);
        return frame && frame->components == 1;
    }
    if (reader == "png") {
        constexpr std::uint64_t kColourType = 8 + 8 + 9; // the signature, IHDR's length and type, then its fields
        const auto type = number(head, kColourType, 1, false);
        return head.size() >= 16 && head.substr(12, 4) == "IHDR" && type && (*type == 0 || *type == 4);
    }
    if (reader == "tiff") {
        const std::optional<TiffPage> page = TiffPageOf(head);
        return page && page->photometric && *page->photometric <= 1;
    }
    return false;
}
