/*
 * Reads facts from the peeked head alone. number does the bounds-checked big-endian reads that
 * JpegFrameOf and StoresGrey rely on. TiffPageOf hands the same bytes to TiffDirectory. StoresGrey
 * chooses its test by the format's reader name.
 */
#include "files/firstbytes.h"

#include "files/pictureformats.h"
#include "files/tiff/tiffdirectory.h"

namespace {

// An unsigned big-endian number of size bytes at offset; none past head's
// end.
std::optional<std::uint64_t> number(std::string_view head, std::uint64_t offset, int size)
{
    // The offset is tested first, so head.size() - offset cannot wrap below zero.
    if (offset > head.size() || head.size() - offset < std::uint64_t(size))
        return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        const auto byte = std::uint8_t(head[offset + std::uint64_t(i)]);
        value = value << 8 | byte;
    }
    return value;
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
        // The loop's bound keeps at + 4 within head, so this read always succeeds.
        const std::uint64_t length = *number(head, at + 2, 2);
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            const auto precision = number(head, at + 4, 1);
            // The component count lies after the length, precision, height and width: at + 2 + 1 +
            // 2 + 2 = at + 7 bytes later is its byte, at + 9 from the marker.
            const auto components = number(head, at + 9, 1);
            if (!precision || !components)
                return std::nullopt;
            return JpegFrame{code, int(*precision), int(*components)};
        }
        // A length below 2 would not step past its own bytes and could stall the walk.
        if (length < 2)
            return std::nullopt;
        // The length counts its own two bytes but not the marker's two: an APP0 of length 16 at
        // offset 2 moves at to 20.
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<TiffPage> TiffPageOf(std::string_view head)
{
    const std::optional<TiffDirectory> directory = TiffDirectory::read(TiffBytes(head));
    if (!directory)
        return std::nullopt;
    TiffPage page;
    page.big = directory->big();
    page.bitsPerSample = directory->first(TiffDirectory::BitsPerSample);
    page.photometric = directory->first(TiffDirectory::Photometric);
    page.samplesPerPixel = directory->first(TiffDirectory::SamplesPerPixel);
    return page;
}

bool StoresGrey(const PictureFormat &format, std::string_view head)
{
    // A format with no reader name is treated as an empty one, so it stores colours.
    const std::string_view reader = format.reader ? format.reader : "";
    if (reader == "jpeg") {
        const std::optional<JpegFrame> frame = JpegFrameOf(head);
        return frame && frame->components == 1;
    }
    if (reader == "png") {
        constexpr std::uint64_t kColourType = 8 + 8 + 9; // the signature, IHDR's length and type, then its fields
        const auto type = number(head, kColourType, 1);
        // The size test comes before substr, so the type that is compared is four whole bytes.
        return head.size() >= 16 && head.substr(12, 4) == "IHDR" && type && (*type == 0 || *type == 4);
    }
    if (reader == "tiff") {
        const std::optional<TiffPage> page = TiffPageOf(head);
        return page && page->photometric && *page->photometric <= 1;
    }
    return false;
}
