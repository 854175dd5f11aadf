#include "files/heif/gridtilealpha.h"

#include "files/heif/heifitems.h"

#include <cstdint>
#include <optional>

namespace {

// Whether item id's auxiliary type names alpha.
bool isAlpha(std::string_view meta, std::uint32_t id)
{
    bool alpha = false;
    visitProperties(meta, id, [&alpha](const Box &property) {
        if (property.type != "auxC" || property.body.size() < 4)
            return;
        std::string_view type = property.body.substr(4); // after version and flags
        type = type.substr(0, type.find('\0'));
        alpha = alpha || type == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha" || type == "urn:mpeg:hevc:2015:auxid:1";
    });
    return alpha;
}

} // namespace

bool GridTilesCarryAlpha(std::string_view file)
{
    const std::optional<std::string_view> meta = metaChildren(file);
    const std::optional<std::uint32_t> primary = meta ? primaryItem(*meta) : std::nullopt;
    if (!primary || itemType(*meta, *primary) != "grid")
        return false;
    bool carried = false;
    visitReferences(*meta, [&](std::string_view type, std::uint32_t from, std::uint32_t tile) {
        if (carried || type != "dimg" || from != *primary)
            return;
        visitReferences(*meta, [&](std::string_view auxType, std::uint32_t auxiliary, std::uint32_t to) {
            carried = carried || (auxType == "auxl" && to == tile && isAlpha(*meta, auxiliary));
        });
    });
    return carried;
}
