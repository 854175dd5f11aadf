/*
 * Parses the TIFF header and walks its directories over a TiffBytes, reading every number in the
 * header's byte order through number(). read() settles byte order and version and loads the first
 * directory with readAt(). next() follows each directory's next offset, guarded by visited_ and
 * bytesRead_. find(), first(), largest() and bytes() look into the loaded entries, going back to
 * the bytes only for values too large for an entry's field.
 */
#include "files/tiff/tiffdirectory.h"

#include <algorithm>

namespace {

enum Type : std::uint16_t { Byte = 1, Short = 3, Long = 4, Undefined = 7, Long8 = 16 };

constexpr std::uint64_t kMaxEntries = 65535;

// The bytes of one value of a number type; 0 for any other type.
int numberSize(std::uint16_t type)
{
    return type == Short ? 2 : type == Long ? 4 : type == Long8 ? 8 : 0;
}

} // namespace

std::optional<TiffDirectory> TiffDirectory::read(const TiffBytes &bytes)
{
    const QByteArray header = bytes.read(0, 4);
    if (header.size() != 4 || (!header.startsWith("II") && !header.startsWith("MM")))
        return std::nullopt;
    const bool little = header.startsWith("II");
    TiffDirectory directory(bytes, false, little);
    // number() needs little_, set just above, to read the version in the header's byte order.
    const std::uint64_t version = directory.number(header.constData() + 2, 2);
    if (version != 42 && version != 43)
        return std::nullopt;
    directory.big_ = version == 43;
    // BigTIFF: the offsets' size (8) and a reserved 0, then the offset.
    const QByteArray offset = directory.big_ ? bytes.read(8, 8) : bytes.read(4, 4);
    // A header whose first offset cannot be read still gives a directory, with no entries and no
    // next one.
    if (!offset.isEmpty())
        directory.readAt(directory.number(offset.constData(), int(offset.size())));
    return directory;
}

std::uint64_t TiffDirectory::number(const char *p, int size) const
{
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | std::uint8_t(p[little_ ? size - 1 - i : i]);
    return value;
}

bool TiffDirectory::readAt(std::uint64_t offset)
{
    entries_.clear();
    nextOffset_ = 0;
    // The offset is marked before reading, so next() refuses a chain pointing back here even when
    // this read fails.
    visited_.insert(offset);
    const std::uint64_t countSize = big_ ? 8 : 2, entrySize = big_ ? 20 : 12, offsetSize = fieldSize();
    const QByteArray countBytes = bytes_.read(offset, countSize);
    if (countBytes.isEmpty())
        return false;
    const std::uint64_t start = offset + countSize;
    const std::uint64_t declared = number(countBytes.constData(), int(countSize));
    // Whole entries between the table's start and the bytes' end: a classic table at offset 100 of
    // a 200-byte file starts at 102 and holds (200 - 102) / 12 = 8.
    const std::uint64_t held = start <= bytes_.size() ? (bytes_.size() - start) / entrySize : 0;
    const std::uint64_t count = std::min({declared, held, kMaxEntries});
    const QByteArray table = bytes_.read(start, count * entrySize);
    // This running total is what next() weighs against the file's size.
    bytesRead_ += countSize + std::uint64_t(table.size());
    entries_.reserve(std::size_t(count));
    for (std::uint64_t i = 0; i < count && !table.isEmpty(); ++i) {
        const char *p = table.constData() + i * entrySize;
        TiffEntry entry;
        entry.tag = std::uint16_t(number(p, 2));
        entry.type = std::uint16_t(number(p + 2, 2));
        // After the 2-byte tag and 2-byte type, the count has an offset's width: 4 bytes classic,
        // 8 BigTIFF.
        entry.count = number(p + 4, int(offsetSize));
        std::copy_n(p + 4 + offsetSize, offsetSize, entry.field.begin());
        entries_.push_back(entry);
    }
    // Only a table read to its declared count is followed by its next offset; a clipped one leaves
    // nextOffset_ at 0, which ends the chain.
    if (count == declared) {
        const QByteArray next = bytes_.read(start + count * entrySize, offsetSize);
        if (!next.isEmpty())
            nextOffset_ = number(next.constData(), int(offsetSize));
    }
    return true;
}

bool TiffDirectory::next()
{
    if (nextOffset_ == 0 || visited_.contains(nextOffset_) || bytesRead_ >= bytes_.size())
        return false;
    return readAt(nextOffset_);
}

const TiffEntry *TiffDirectory::find(std::uint16_t tag) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [tag](const TiffEntry &e) { return e.tag == tag; });
    return found == entries_.end() ? nullptr : &*found;
}

std::optional<std::uint64_t> TiffDirectory::first(std::uint16_t tag) const
{
    const TiffEntry *entry = find(tag);
    const int size = entry ? numberSize(entry->type) : 0;
    if (size == 0 || entry->count == 0)
        return std::nullopt;
    // A classic field holds two SHORTs or one LONG; a LONG8 fits only in a BigTIFF's 8 bytes.
    if (entry->count <= fieldSize() / std::uint64_t(size)) // the values themselves, not their offset
        return number(entry->field.data(), size);
    // Otherwise the field is an offset, and only the first value is read from there.
    const QByteArray value = bytes_.read(number(entry->field.data(), int(fieldSize())), std::uint64_t(size));
    return value.isEmpty() ? std::nullopt : std::optional<std::uint64_t>(number(value.constData(), size));
}

std::optional<std::uint64_t> TiffDirectory::largest(std::uint16_t tag) const
{
    const TiffEntry *entry = find(tag);
    const int size = entry ? numberSize(entry->type) : 0;
    if (size == 0 || entry->count == 0)
        return std::nullopt;
    const std::uint64_t count = entry->count;
    // Refused before any reading: in 1,000 bytes a SHORT tag counting more than 501 values.
    if (count > bytes_.size() / std::uint64_t(size) + 1) // more values than the bytes could hold
        return std::nullopt;
    std::uint64_t most = 0;
    if (count <= fieldSize() / std::uint64_t(size)) {
        for (std::uint64_t i = 0; i < count; ++i)
            most = std::max(most, number(entry->field.data() + i * std::uint64_t(size), size));
        return most;
    }
    // 16,384 values a slice: at most 131,072 bytes for LONG8.
    constexpr std::uint64_t kSliceValues = 16 * 1024;
    const std::uint64_t offset = number(entry->field.data(), int(fieldSize()));
    if (offset > bytes_.size())
        return std::nullopt;
    for (std::uint64_t at = 0; at < count; at += kSliceValues) {
        const std::uint64_t n = std::min(kSliceValues, count - at);
        const QByteArray slice = bytes_.read(offset + at * std::uint64_t(size), n * std::uint64_t(size));
        if (slice.isEmpty())
            return std::nullopt;
        for (std::uint64_t i = 0; i < n; ++i)
            most = std::max(most, number(slice.constData() + i * std::uint64_t(size), size));
    }
    return most;
}

QByteArray TiffDirectory::bytes(std::uint16_t tag, std::uint64_t maxCount) const
{
    const TiffEntry *entry = find(tag);
    // maxCount is checked before anything is read, so a huge declared count allocates nothing.
    if (!entry || (entry->type != Byte && entry->type != Undefined) || entry->count == 0 || entry->count > maxCount)
        return QByteArray();
    // Up to 4 bytes (classic) or 8 (BigTIFF) lie in the field itself.
    if (entry->count <= fieldSize())
        return QByteArray(entry->field.data(), qsizetype(entry->count));
    return bytes_.read(number(entry->field.data(), int(fieldSize())), entry->count);
}
