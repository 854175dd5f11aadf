#include "files/heifboxes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

namespace {

// Big-endian fields read in order from a box's body; a read past its end
// gives 0 and leaves the reader failed.
class FieldReader
{
public:
    explicit FieldReader(std::string_view data) : data_(data) { }

    std::uint32_t u8() { return std::uint32_t(next(1)); }
    std::uint32_t u16() { return std::uint32_t(next(2)); }
    std::uint32_t u32() { return std::uint32_t(next(4)); }
    std::uint64_t u64() { return next(8); }
    std::string_view fourcc()
    {
        if (!take(4))
            return {};
        return data_.substr(at_ - 4, 4);
    }
    // The version of a full box; its flags are skipped.
    std::uint32_t version()
    {
        const std::uint32_t v = u8();
        take(3);
        return v;
    }
    std::string_view rest() const { return ok_ ? data_.substr(at_) : std::string_view(); }
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

private:
    bool take(std::size_t n)
    {
        if (!ok_ || data_.size() - at_ < n) {
            ok_ = false;
            return false;
        }
        at_ += n;
        return true;
    }
    std::uint64_t next(std::size_t n)
    {
        if (!take(n))
            return 0;
        std::uint64_t v = 0;
        for (std::size_t i = at_ - n; i < at_; ++i)
            v = v << 8 | std::uint8_t(data_[i]);
        return v;
    }

    std::string_view data_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

struct Box {
    std::string_view type;
    std::string_view body; // after the header
};

// The box at the start of rest, which then starts after it; nothing when
// its header or body does not lie whole within rest.
std::optional<Box> nextBox(std::string_view &rest)
{
    FieldReader header(rest);
    std::uint64_t size = header.u32();
    const std::string_view type = header.fourcc();
    std::uint64_t headerSize = 8;
    if (size == 1) {
        size = header.u64();
        headerSize = 16;
    } else if (size == 0) { // up to the end of the file
        size = rest.size();
    }
    if (!header.ok() || size < headerSize || size > rest.size())
        return std::nullopt;
    const Box box{type, rest.substr(std::size_t(headerSize), std::size_t(size - headerSize))};
    rest.remove_prefix(std::size_t(size));
    return box;
}

// The first box of that type among those that fill children, up to the
// first that is not whole.
std::optional<Box> childBox(std::string_view children, std::string_view type)
{
    while (const std::optional<Box> box = nextBox(children))
        if (box->type == type)
            return box;
    return std::nullopt;
}

// The body of the meta box among the file's top-level boxes, after its
// version and flags: the boxes it holds. The first box must be the file type.
std::optional<std::string_view> metaChildren(std::string_view file)
{
    const std::optional<Box> ftyp = nextBox(file);
    if (!ftyp || ftyp->type != "ftyp")
        return std::nullopt;
    const std::optional<Box> meta = childBox(file, "meta");
    if (!meta)
        return std::nullopt;
    FieldReader reader(meta->body);
    reader.version();
    if (!reader.ok())
        return std::nullopt;
    return reader.rest();
}

std::optional<std::uint32_t> primaryItem(std::string_view meta)
{
    const std::optional<Box> pitm = childBox(meta, "pitm");
    if (!pitm)
        return std::nullopt;
    FieldReader reader(pitm->body);
    const std::uint32_t id = reader.version() == 0 ? reader.u16() : reader.u32();
    return reader.ok() ? std::optional(id) : std::nullopt;
}

// The type of item id, from its item information entry (version 2 or 3;
// earlier versions name no type).
std::string_view itemType(std::string_view meta, std::uint32_t id)
{
    const std::optional<Box> iinf = childBox(meta, "iinf");
    if (!iinf)
        return {};
    FieldReader reader(iinf->body);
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
        if (version < 2)
            continue;
        const std::uint32_t itemId = version == 2 ? entry.u16() : entry.u32();
        entry.u16(); // protection index
        const std::string_view type = entry.fourcc();
        if (entry.ok() && itemId == id)
            return type;
    }
    return {};
}

// Each reference of the item reference box: its type, from and to, one
// call for each item it points to.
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

// The first item that item id is derived from (its first 'dimg' reference).
std::optional<std::uint32_t> firstSource(std::string_view meta, std::uint32_t id)
{
    std::optional<std::uint32_t> source;
    visitReferences(meta, [&](std::string_view type, std::uint32_t from, std::uint32_t to) {
        if (!source && type == "dimg" && from == id)
            source = to;
    });
    return source;
}

// The first bytes of item id's data, from its first extent: in the file
// (construction method 0) or in the meta box's item data box (method 1).
std::string_view itemData(std::string_view file, std::string_view meta, std::uint32_t id)
{
    const std::optional<Box> iloc = childBox(meta, "iloc");
    if (!iloc)
        return {};
    FieldReader reader(iloc->body);
    const std::uint32_t version = reader.version();
    const std::uint32_t sizes = reader.u16();
    const std::size_t offsetSize = sizes >> 12, lengthSize = sizes >> 8 & 15, baseSize = sizes >> 4 & 15;
    const std::size_t indexSize = version == 1 || version == 2 ? sizes & 15 : 0;
    const auto field = [&reader](std::size_t bytes) -> std::uint64_t {
        switch (bytes) {
        case 0: return 0;
        case 4: return reader.u32();
        case 8: return reader.u64();
        default: reader.fail(); return 0; // no such size
        }
    };
    const std::uint32_t count = version < 2 ? reader.u16() : reader.u32();
    for (std::uint32_t i = 0; i < count && reader.ok(); ++i) {
        const std::uint32_t itemId = version < 2 ? reader.u16() : reader.u32();
        const std::uint32_t method = version == 1 || version == 2 ? reader.u16() & 15 : 0;
        reader.u16(); // data reference index: this file
        const std::uint64_t base = field(baseSize);
        const std::uint32_t extents = reader.u16();
        std::uint64_t offset = 0, length = 0;
        for (std::uint32_t e = 0; e < extents && reader.ok(); ++e) {
            field(indexSize);
            const std::uint64_t extentOffset = field(offsetSize), extentLength = field(lengthSize);
            if (e == 0) {
                offset = base + extentOffset;
                length = extentLength;
            }
        }
        if (!reader.ok() || itemId != id || extents == 0 || method > 1)
            continue;
        std::string_view source = file;
        if (method == 1) {
            const std::optional<Box> idat = childBox(meta, "idat");
            source = idat ? idat->body : std::string_view();
        }
        if (offset > source.size())
            return {};
        source.remove_prefix(std::size_t(offset));
        return length == 0 ? source : source.substr(0, std::size_t(std::min<std::uint64_t>(length, source.size())));
    }
    return {};
}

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

// The properties associated with item id (the first kMaxProperties of
// them), each visited once, in the order the property container holds them.
constexpr std::size_t kMaxProperties = 32;

template <class Visit>
void visitProperties(std::string_view meta, std::uint32_t id, Visit visit)
{
    const std::optional<Box> iprp = childBox(meta, "iprp");
    if (!iprp)
        return;
    const std::optional<Box> ipco = childBox(iprp->body, "ipco");
    const std::optional<Box> ipma = childBox(iprp->body, "ipma");
    if (!ipco || !ipma)
        return;
    std::array<std::uint32_t, kMaxProperties> indices{};
    std::size_t count = 0;
    FieldReader reader(ipma->body);
    const std::uint32_t version = reader.version();
    const bool wideIndex = ipma->body.size() >= 4 && (std::uint8_t(ipma->body[3]) & 1) != 0; // flag 1
    const std::uint32_t entries = reader.u32();
    for (std::uint32_t e = 0; e < entries && reader.ok() && count < kMaxProperties; ++e) {
        const std::uint32_t itemId = version < 1 ? reader.u16() : reader.u32();
        const std::uint32_t associations = reader.u8();
        for (std::uint32_t a = 0; a < associations && reader.ok(); ++a) {
            // Numbered from 1 in the order the property container holds them.
            const std::uint32_t index = wideIndex ? (reader.u16() & 0x7FFF) : (reader.u8() & 0x7F);
            if (itemId == id && index != 0 && reader.ok() && count < kMaxProperties)
                indices[count++] = index;
        }
    }
    std::string_view properties = ipco->body;
    for (std::uint32_t index = 1; const std::optional<Box> property = nextBox(properties); ++index)
        for (std::size_t i = 0; i < count; ++i)
            if (indices[i] == index) {
                visit(*property);
                break;
            }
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
        canvas = canvasSize(type, itemData(file, meta, id));
    for (const std::optional<HeifSize> &size : {extents, canvas})
        if (size)
            add(quarterTurn ? HeifSize{size->height, size->width} : *size);
}

bool isOneOf(std::string_view brand, std::initializer_list<std::string_view> brands)
{
    for (std::string_view b : brands)
        if (b == brand)
            return true;
    return false;
}

// Follows derived images (grid, overlay, identity) to a coded one, a few
// steps at most: a file may make them refer round in a circle.
HeifCoding primaryCoding(std::string_view file)
{
    const std::optional<std::string_view> meta = metaChildren(file);
    if (!meta)
        return HeifCoding::None;
    std::optional<std::uint32_t> id = primaryItem(*meta);
    for (int step = 0; id && step < 4; ++step) {
        const std::string_view type = itemType(*meta, *id);
        if (type == "hvc1")
            return HeifCoding::Hevc;
        if (type == "av01")
            return HeifCoding::Av1;
        if (!isOneOf(type, {"grid", "iovl", "iden"}))
            return HeifCoding::None;
        id = firstSource(*meta, *id);
    }
    return HeifCoding::None;
}

} // namespace

HeifCoding HeifCodingOf(std::string_view head)
{
    std::string_view rest = head;
    const std::optional<Box> ftyp = nextBox(rest);
    if (!ftyp || ftyp->type != "ftyp" || ftyp->body.size() < 8)
        return HeifCoding::None;
    bool hevc = false, av1 = false, structural = false;
    const auto note = [&](std::string_view brand) {
        hevc = hevc || isOneOf(brand, {"heic", "heix", "heim", "heis", "hevc", "hevx"});
        av1 = av1 || isOneOf(brand, {"avif", "avis"});
        structural = structural || isOneOf(brand, {"mif1", "msf1"});
    };
    note(ftyp->body.substr(0, 4)); // the major brand; then the minor version
    for (std::size_t at = 8; at + 4 <= ftyp->body.size(); at += 4)
        note(ftyp->body.substr(at, 4));
    if (hevc != av1)
        return hevc ? HeifCoding::Hevc : HeifCoding::Av1;
    if (!hevc && !structural)
        return HeifCoding::None;
    return primaryCoding(head);
}

std::vector<HeifSize> HeifDeclaredSizes(std::string_view file)
{
    std::vector<HeifSize> sizes;
    const std::optional<std::string_view> meta = metaChildren(file);
    const std::optional<std::uint32_t> primary = meta ? primaryItem(*meta) : std::nullopt;
    if (!primary)
        return sizes;
    // The primary image, then breadth first what it is made from, and its
    // auxiliary images; each once, and a few dozen at most.
    std::vector<std::uint32_t> items{*primary};
    for (std::size_t next = 0; next < items.size() && next < kMaxDeclaredItems; ++next) {
        const std::uint32_t id = items[next];
        addDeclaredSizes(file, *meta, id, [&sizes](const HeifSize &size) { sizes.push_back(size); });
        visitReferences(*meta, [&](std::string_view type, std::uint32_t from, std::uint32_t to) {
            const std::uint32_t added = type == "dimg" && from == id ? to : type == "auxl" && to == id ? from : 0;
            if (added && std::find(items.begin(), items.end(), added) == items.end() && items.size() < kMaxDeclaredItems)
                items.push_back(added);
        });
    }
    return sizes;
}
