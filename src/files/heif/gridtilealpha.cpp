#include "files/heif/gridtilealpha.h"

#include "files/heif/heifitems.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Whether a property is an auxiliary type (auxC) that names alpha.
bool namesAlpha(const Box &property)
{
    if (property.type != "auxC" || property.body.size() < 4)
        return false;
    std::string_view type = property.body.substr(4); // after version and flags
    type = type.substr(0, type.find('\0'));
    return type == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha" || type == "urn:mpeg:hevc:2015:auxid:1";
}

void sortUnique(std::vector<std::uint32_t> &ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

} // namespace

bool GridTilesCarryAlpha(std::string_view file)
{
    const std::optional<std::string_view> meta = metaChildren(file);
    const std::optional<std::uint32_t> primary = meta ? primaryItem(*meta) : std::nullopt;
    if (!primary || itemType(*meta, *primary) != "grid")
        return false;
    // One pass over the references, one over the properties, then sorted
    // look-ups: however the references and their targets are spread.
    std::vector<std::uint32_t> tiles;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> auxiliaries; // (auxiliary item, the item it serves)
    visitReferences(*meta, [&](std::string_view type, std::uint32_t from, std::uint32_t to) {
        if (type == "dimg" && from == *primary)
            tiles.push_back(to);
        else if (type == "auxl")
            auxiliaries.emplace_back(from, to);
    });
    if (tiles.empty() || auxiliaries.empty())
        return false;
    std::vector<std::uint32_t> alphaItems;
    visitAssociations(*meta, [&alphaItems](std::uint32_t item, const Box &property) {
        if (namesAlpha(property))
            alphaItems.push_back(item);
    });
    sortUnique(tiles);
    sortUnique(alphaItems);
    return std::any_of(auxiliaries.begin(), auxiliaries.end(), [&](const auto &link) {
        return std::binary_search(tiles.begin(), tiles.end(), link.second)
            && std::binary_search(alphaItems.begin(), alphaItems.end(), link.first);
    });
}
