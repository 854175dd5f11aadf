#pragma once
// The bytes a TIFF directory reader (tiffdirectory.h) reads: either a run of
// bytes in memory, such as the head of a file the loader peeked, past whose
// end nothing is known, or a device from a position on, that position being
// the file's start. read gives count bytes from offset, counted from the
// file's start, or nothing at all when the file holds fewer; it checks both
// against size() before it seeks or allocates anything. Reading a device
// moves its position, which the caller puts back (keepposition.h); the
// device must outlive this.

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <string_view>

class TiffBytes
{
public:
    explicit TiffBytes(std::string_view head) : head_(head) { }
    TiffBytes(QIODevice &device, qint64 start) : device_(&device), start_(start) { }

    std::uint64_t size() const
    {
        if (!device_)
            return head_.size();
        const qint64 size = device_->size() - start_;
        return size > 0 ? std::uint64_t(size) : 0;
    }

    QByteArray read(std::uint64_t offset, std::uint64_t count) const
    {
        if (offset > size() || count > size() - offset)
            return QByteArray();
        if (!device_)
            return QByteArray(head_.data() + offset, qsizetype(count));
        if (!device_->seek(start_ + qint64(offset)))
            return QByteArray();
        QByteArray bytes = device_->read(qint64(count));
        return std::uint64_t(bytes.size()) == count ? bytes : QByteArray();
    }

private:
    std::string_view head_;
    QIODevice *device_ = nullptr;
    qint64 start_ = 0;
};
