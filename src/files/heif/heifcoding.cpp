/*
 * Tells which coding an ISO base-media file's picture uses from the brands of its leading ftyp box
 * and, where those are not decisive, from the item type of its primary image, reached through the
 * item queries of heifitems.h and followed through derived items.
 */
#include "files/heif/heifcoding.h"

#include "files/heif/boxes.h"
#include "files/heif/heifitems.h"

#include <cstdint>
#include <initializer_list>

namespace {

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
    // Four steps bound the walk; a chain of derived items longer than that counts as no coding.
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
    // The body must hold at least the major brand and the four-byte minor version.
    if (!ftyp || ftyp->type != "ftyp" || ftyp->body.size() < 8)
        return HeifCoding::None;
    bool hevc = false, av1 = false, structural = false;
    const auto note = [&](std::string_view brand) {
        hevc = hevc || isOneOf(brand, {"heic", "heix", "heim", "heis", "hevc", "hevx"});
        av1 = av1 || isOneOf(brand, {"avif", "avis"});
        structural = structural || isOneOf(brand, {"mif1", "msf1"});
    };
    note(ftyp->body.substr(0, 4)); // the major brand; then the minor version
    // Compatible brands follow from byte 8 in fours; a trailing piece shorter than four bytes is
    // not a brand and is passed over.
    for (std::size_t at = 8; at + 4 <= ftyp->body.size(); at += 4)
        note(ftyp->body.substr(at, 4));
    // Exactly one coding named decides: heic alone gives Hevc, while heic together with avif goes
    // on to the primary image.
    if (hevc != av1)
        return hevc ? HeifCoding::Hevc : HeifCoding::Av1;
    if (!hevc && !structural)
        return HeifCoding::None;
    // The whole head is passed on, as the meta box is found among the top-level boxes.
    return primaryCoding(head);
}
