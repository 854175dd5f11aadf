#pragma once
// What the boxes a meta box holds (boxes.h: metaChildren) tell about its
// items, each found by its id: the primary item (pitm), an item's type
// (iinf), its references (iref), the first bytes of its data (iloc, idat)
// and its properties (iprp). Every field is read with FieldReader, so damaged
// and hostile bytes are safe; what they do not tell is empty. Each query is
// one pass over the box it reads: no count a box declares makes it loop
// more than the bytes that follow hold. Plain C++.

#include "files/heif/boxes.h"
#include "files/heif/fieldreader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

std::optional<std::uint32_t> primaryItem(std::string_view meta);

// The type of item id, from its item information entry (version 2 or 3;
// earlier versions name no type).
std::string_view itemType(std::string_view meta, std::uint32_t id);

// The first item that item id is derived from (its first 'dimg' reference).
std::optional<std::uint32_t> firstSource(std::string_view meta, std::uint32_t id);

// The bytes of item id's first extent: in the file (construction method 0)
// or in the meta box's item data box (method 1), cut short where the bytes
// given end; all that follows its start when the extent's length is 0.
std::string_view firstExtent(std::string_view file, std::string_view meta, std::uint32_t id);

// Each reference of the item reference box: visit(type, from, to), once
// for each item it points to.
template <class Visit>
void visitReferences(std::string_view meta, Visit visit)
{
    const std::optional<Box> iref = childBox(meta, "iref");
    if (!iref)
        return;
    FieldReader reader(iref->body);
    const bool wide = reader.version() != 0;
    std::string_view references = reader.rest();
    while (const std::optional<Box> reference = nextBox(references)) {
        FieldReader fields(reference->body);
        const std::uint32_t from = wide ? fields.u32() : fields.u16();
        const std::uint32_t count = fields.u16();
        for (std::uint32_t i = 0; i < count && fields.ok(); ++i) {
            const std::uint32_t to = wide ? fields.u32() : fields.u16();
            if (fields.ok())
                visit(reference->type, from, to);
        }
    }
}

// The properties associated with item id (the first kMaxProperties of
// them), each visited once as its Box, in the order the property container
// holds them.
constexpr std::size_t kMaxProperties = 32;

namespace heifitems {

// Each association the item property association box (ipma) lists, in its
// order: visit(item, index), the index numbered from 1 in the order the
// property container holds the properties; index 0 (none) is left out.
template <class Visit>
void visitAssociationIndices(std::string_view ipma, Visit visit)
{
    FieldReader reader(ipma);
    const std::uint32_t version = reader.version();
    const bool wideIndex = ipma.size() >= 4 && (std::uint8_t(ipma[3]) & 1) != 0; // flag 1
    const std::uint32_t entries = reader.u32();
    for (std::uint32_t e = 0; e < entries && reader.ok(); ++e) {
        const std::uint32_t itemId = version < 1 ? reader.u16() : reader.u32();
        const std::uint32_t associations = reader.u8();
        for (std::uint32_t a = 0; a < associations && reader.ok(); ++a) {
            const std::uint32_t index = wideIndex ? (reader.u16() & 0x7FFF) : (reader.u8() & 0x7F);
            if (index != 0 && reader.ok())
                visit(itemId, index);
        }
    }
}

// The item properties box's property container and association box; none
// where either is missing.
struct PropertyBoxes {
    Box ipco;
    Box ipma;
};

inline std::optional<PropertyBoxes> propertyBoxes(std::string_view meta)
{
    const std::optional<Box> iprp = childBox(meta, "iprp");
    if (!iprp)
        return std::nullopt;
    const std::optional<Box> ipco = childBox(iprp->body, "ipco");
    const std::optional<Box> ipma = childBox(iprp->body, "ipma");
    if (!ipco || !ipma)
        return std::nullopt;
    return PropertyBoxes{*ipco, *ipma};
}

} // namespace heifitems

template <class Visit>
void visitProperties(std::string_view meta, std::uint32_t id, Visit visit)
{
    const std::optional<heifitems::PropertyBoxes> boxes = heifitems::propertyBoxes(meta);
    if (!boxes)
        return;
    std::array<std::uint32_t, kMaxProperties> indices{};
    std::size_t count = 0;
    heifitems::visitAssociationIndices(boxes->ipma.body, [&](std::uint32_t itemId, std::uint32_t index) {
        if (itemId == id && count < kMaxProperties)
            indices[count++] = index;
    });
    std::string_view properties = boxes->ipco.body;
    for (std::uint32_t index = 1; const std::optional<Box> property = nextBox(properties); ++index)
        for (std::size_t i = 0; i < count; ++i)
            if (indices[i] == index) {
                visit(*property);
                break;
            }
}

// Every association of every item with a property: visit(item, property),
// in the order the association box lists them; an index that names no
// property is left out. One pass over the property container and one over
// the association box, whatever the number of items.
template <class Visit>
void visitAssociations(std::string_view meta, Visit visit)
{
    const std::optional<heifitems::PropertyBoxes> boxes = heifitems::propertyBoxes(meta);
    if (!boxes)
        return;
    std::vector<Box> properties;
    for (std::string_view rest = boxes->ipco.body; const std::optional<Box> property = nextBox(rest);)
        properties.push_back(*property);
    heifitems::visitAssociationIndices(boxes->ipma.body, [&](std::uint32_t itemId, std::uint32_t index) {
        if (index <= properties.size())
            visit(itemId, properties[index - 1]);
    });
}
