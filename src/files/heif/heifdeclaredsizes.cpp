#include "files/heif/heifdeclaredsizes.h"

#include "files/heif/boxes.h"
#include "files/heif/fieldreader.h"
#include "files/heif/heifitems.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>

namespace {

// The size of the canvas a grid or overlay item's data declares.
std::optional<HeifSize> canvasSize(std::string_view type, std::string_view data)
{
    FieldReader reader(data);
    reader.u8(); // version
    const bool wide = (reader.u8() & 1) != 0;
    if (type == "grid")
        reader.u16(); // rows and columns, less one
    else
        for (int i = 0; i < 4; ++i)
            reader.u16(); // the canvas colour
    const HeifSize size{wide ? reader.u32() : reader.u16(), wide ? reader.u32() : reader.u16()};
    return reader.ok() ? std::optional(size) : std::nullopt;
}

// How many items HeifDeclaredSizes looks at, at most.
constexpr std::size_t kMaxDeclaredItems = 64;

// The sizes item id declares, each turned by a quarter rotation: its image
// spatial extents, and its grid's or overlay's canvas.
template <class Add>
void addDeclaredSizes(std::string_view file, std::string_view meta, std::uint32_t id, Add add)
{
    std::optional<HeifSize> extents, canvas;
    bool quarterTurn = false;
    visitProperties(meta, id, [&](const Box &property) {
        FieldReader reader(property.body);
        if (property.type == "ispe" && !extents) {
            reader.version();
            const HeifSize declared{reader.u32(), reader.u32()};
            if (reader.ok())
                extents = declared;
        } else if (property.type == "irot") {
            quarterTurn = (reader.u8() & 1) != 0;
        }
    });
    const std::string_view type = itemType(meta, id);
    if (type == "grid" || type == "iovl")
        canvas = canvasSize(type, firstExtent(file, meta, id));
    for (const std::optional<HeifSize> &size : {extents, canvas})
        if (size)
            add(quarterTurn ? HeifSize{size->height, size->width} : *size);
}

} // namespace

std::vector<HeifSize> HeifDeclaredSizes(std::string_view file)
{
    std::vector<HeifSize> sizes;
    const std::optional<std::string_view> meta = metaChildren(file);
    const std::optional<std::uint32_t> primary = meta ? primaryItem(*meta) : std::nullopt;
    if (!primary)
        return sizes;
    // The primary image, then breadth first what it is made from, and its
    // auxiliary images; each once, and a few dozen at most.
    // The references are read once, in their order: an item leads to those
    // it is derived from (dimg) and to its auxiliary images, which refer to
    // it (auxl).
    struct Link {
        std::uint32_t item;
        std::uint32_t leadsTo;
    };
    std::vector<Link> links;
    visitReferences(*meta, [&links](std::string_view type, std::uint32_t from, std::uint32_t to) {
        if (type == "dimg")
            links.push_back({from, to});
        else if (type == "auxl")
            links.push_back({to, from});
    });
    std::vector<std::uint32_t> items{*primary};
    for (std::size_t next = 0; next < items.size() && next < kMaxDeclaredItems; ++next) {
        const std::uint32_t id = items[next];
        addDeclaredSizes(file, *meta, id, [&sizes](const HeifSize &size) { sizes.push_back(size); });
        for (const Link &link : links)
            if (link.item == id && link.leadsTo && items.size() < kMaxDeclaredItems
                && std::find(items.begin(), items.end(), link.leadsTo) == items.end())
                items.push_back(link.leadsTo);
    }
    return sizes;
}
