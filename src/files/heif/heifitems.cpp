/*
 * Answers single questions about the items of a meta box's children: the primary item, an item's
 * type, the first item it is derived from and the bytes of its first extent, each read through
 * FieldReader so that a field cut short yields an empty answer.
 */
#include "files/heif/heifitems.h"

#include <algorithm>

std::optional<std::uint32_t> primaryItem(std::string_view meta)
{
    const std::optional<Box> pitm = childBox(meta, "pitm");
    if (!pitm)
        return std::nullopt;
    FieldReader reader(pitm->body);
    // Version 0 stores a 16-bit id; any other version a 32-bit one.
    const std::uint32_t id = reader.version() == 0 ? reader.u16() : reader.u32();
    return reader.ok() ? std::optional(id) : std::nullopt;
}

std::string_view itemType(std::string_view meta, std::uint32_t id)
{
    const std::optional<Box> iinf = childBox(meta, "iinf");
    if (!iinf)
        return {};
    FieldReader reader(iinf->body);
    // The entry count, whose width depends on the version, is skipped: entries are walked as boxes
    // until the bytes end.
    if (reader.version() == 0)
        reader.u16();
    else
        reader.u32();
    std::string_view entries = reader.rest();
    while (const std::optional<Box> infe = nextBox(entries)) {
        if (infe->type != "infe")
            continue;
        FieldReader entry(infe->body);
        const std::uint32_t version = entry.version();
        // Entries of versions 0 and 1 name no type and are passed over.
        if (version < 2)
            continue;
        const std::uint32_t itemId = version == 2 ? entry.u16() : entry.u32();
        entry.u16(); // protection index
        const std::string_view type = entry.fourcc();
        // An entry cut short is passed over even where its id matches, and the walk goes on to
        // later entries.
        if (entry.ok() && itemId == id)
            return type;
    }
    return {};
}

std::optional<std::uint32_t> firstSource(std::string_view meta, std::uint32_t id)
{
    std::optional<std::uint32_t> source;
    visitReferences(meta, [&](std::string_view type, std::uint32_t from, std::uint32_t to) {
        // Only the first 'dimg' from id, in the order of the reference box, is kept.
        if (!source && type == "dimg" && from == id)
            source = to;
    });
    return source;
}

std::string_view firstExtent(std::string_view file, std::string_view meta, std::uint32_t id)
{
    const std::optional<Box> iloc = childBox(meta, "iloc");
    if (!iloc)
        return {};
    FieldReader reader(iloc->body);
    const std::uint32_t version = reader.version();
    const std::uint32_t sizes = reader.u16();
    // The four nibbles give the byte widths of offset, length, base offset and, in versions 1 and
    // 2, index; 0x4400 means 4-byte offsets and lengths with neither base nor index.
    const std::size_t offsetSize = sizes >> 12, lengthSize = sizes >> 8 & 15, baseSize = sizes >> 4 & 15;
    const std::size_t indexSize = version == 1 || version == 2 ? sizes & 15 : 0;
    const auto field = [&reader](std::size_t bytes) -> std::uint64_t {
        switch (bytes) {
        case 0: return 0;
        case 4: return reader.u32();
        case 8: return reader.u64();
        // A failed reader ends the loop over items through its ok check.
        default: reader.fail(); return 0; // no such size
        }
    };
    const std::uint32_t count = version < 2 ? reader.u16() : reader.u32();
    for (std::uint32_t i = 0; i < count && reader.ok(); ++i) {
        const std::uint32_t itemId = version < 2 ? reader.u16() : reader.u32();
        // The construction method is only present in versions 1 and 2; elsewhere it is 0, data in
        // the file.
        const std::uint32_t method = version == 1 || version == 2 ? reader.u16() & 15 : 0;
        reader.u16(); // data reference index: this file
        const std::uint64_t base = field(baseSize);
        const std::uint32_t extents = reader.u16();
        // The first extent is read, the others stepped over in one step: a
        // count of extents whose fields hold no bytes costs nothing, and each
        // item costs one step whatever its count.
        std::uint64_t offset = 0, length = 0;
        if (extents > 0) {
            field(indexSize);
            offset = base + field(offsetSize);
            length = field(lengthSize);
            reader.skip(std::uint64_t(extents - 1) * (indexSize + offsetSize + lengthSize));
        }
        // Entries of other items are still read whole, so that the reader stays aligned on the
        // next entry.
        if (!reader.ok() || itemId != id || extents == 0 || method > 1)
            continue;
        std::string_view source = file;
        if (method == 1) {
            const std::optional<Box> idat = childBox(meta, "idat");
            source = idat ? idat->body : std::string_view();
        }
        // A missing idat leaves the source empty, so any offset past 0 gives nothing.
        if (offset > source.size())
            return {};
        source.remove_prefix(std::size_t(offset));
        // The length is clipped to what is there: offset 10 and length 100 in 50 bytes yields the
        // last 40.
        return length == 0 ? source : source.substr(0, std::size_t(std::min<std::uint64_t>(length, source.size())));
    }
    return {};
}
