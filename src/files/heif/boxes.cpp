/*
 * Cuts ISO base-media boxes out of a view. nextBox takes off one box and advances the view;
 * childBox repeats this until a type matches. metaChildren uses both to reach the meta box's
 * children, which come after the ftyp.
 */
#include "files/heif/boxes.h"

#include "files/heif/fieldreader.h"

#include <cstdint>

std::optional<Box> nextBox(std::string_view &rest)
{
    FieldReader header(rest);
    std::uint64_t size = header.u32();
    const std::string_view type = header.fourcc();
    std::uint64_t headerSize = 8;
    // A size of 1 means a 64-bit size follows the type, so the header is 16 bytes.
    if (size == 1) {
        size = header.u64();
        headerSize = 16;
    } else if (size == 0) { // up to the end of the file
        size = rest.size();
    }
    // rest is advanced only on success. The size must cover the header, so the body's length
    // cannot wrap.
    if (!header.ok() || size < headerSize || size > rest.size())
        return std::nullopt;
    const Box box{type, rest.substr(std::size_t(headerSize), std::size_t(size - headerSize))};
    rest.remove_prefix(std::size_t(size));
    return box;
}

std::optional<Box> childBox(std::string_view children, std::string_view type)
{
    while (const std::optional<Box> box = nextBox(children))
        if (box->type == type)
            return box;
    return std::nullopt;
}

std::optional<std::string_view> metaChildren(std::string_view file)
{
    const std::optional<Box> ftyp = nextBox(file);
    if (!ftyp || ftyp->type != "ftyp")
        return std::nullopt;
    const std::optional<Box> meta = childBox(file, "meta");
    if (!meta)
        return std::nullopt;
    FieldReader reader(meta->body);
    // meta is a full box: its version and flags are skipped, and the version is not checked.
    reader.version();
    if (!reader.ok())
        return std::nullopt;
    return reader.rest();
}
