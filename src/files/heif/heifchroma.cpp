#include "files/heif/heifchroma.h"

#include "files/heif/heifitems.h"

#include <cstdint>
#include <optional>

namespace {

// The chroma format of an HEVC decoder configuration record: the low two
// bits of its 17th byte.
constexpr std::size_t kHvccChromaByte = 16;
// The flags byte of an AV1 codec configuration record, and its
// mono_chrome bit.
constexpr std::size_t kAv1cFlagsByte = 2;
constexpr std::uint8_t kAv1cMonochrome = 0x10;

// Whether item id's coding configuration says grey; none when it has none.
std::optional<bool> configuredGrey(std::string_view meta, std::uint32_t id)
{
    std::optional<bool> grey;
    visitProperties(meta, id, [&grey](const Box &property) {
        if (grey)
            return;
        if (property.type == "hvcC" && property.body.size() > kHvccChromaByte)
            grey = (std::uint8_t(property.body[kHvccChromaByte]) & 3) == 0;
        else if (property.type == "av1C" && property.body.size() > kAv1cFlagsByte)
            grey = (std::uint8_t(property.body[kAv1cFlagsByte]) & kAv1cMonochrome) != 0;
    });
    return grey;
}

} // namespace

bool HeifStoresGrey(std::string_view file)
{
    const std::optional<std::string_view> meta = metaChildren(file);
    if (!meta)
        return false;
    std::optional<std::uint32_t> id = primaryItem(*meta);
    for (int step = 0; id && step < 4; ++step) {
        if (const std::optional<bool> grey = configuredGrey(*meta, *id))
            return *grey;
        const std::string_view type = itemType(*meta, *id);
        if (type != "grid" && type != "iovl" && type != "iden")
            return false;
        id = firstSource(*meta, *id);
    }
    return false;
}
