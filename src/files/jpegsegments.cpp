#include "files/jpegsegments.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A device read forward in chunks of 64 KiB, a byte at a time or skipping
// ahead. Its end, or a read that fails, ends it for good.
class ChunkedInput
{
public:
    explicit ChunkedInput(QIODevice &device) : device_(device), chunk_(64 * 1024) { }

    // Moves just past the next byte of that value; false when none is left.
    bool skipPast(uchar value)
    {
        while (available()) {
            const void *found = std::memchr(at_, value, std::size_t(end_ - at_));
            if (found) {
                at_ = static_cast<const uchar *>(found) + 1;
                return true;
            }
            at_ = end_;
        }
        return false;
    }

    // The next byte; false at the end.
    bool next(uchar &byte)
    {
        if (!available())
            return false;
        byte = *at_++;
        return true;
    }

    // The next count bytes, fewer at the end.
    QByteArray read(qint64 count)
    {
        QByteArray bytes;
        while (count > 0 && available()) {
            const qint64 step = std::min<qint64>(count, end_ - at_);
            bytes.append(reinterpret_cast<const char *>(at_), qsizetype(step));
            at_ += step;
            count -= step;
        }
        return bytes;
    }

    // Moves count bytes on, or to the end.
    void skip(qint64 count)
    {
        while (count > 0 && available()) {
            const qint64 step = std::min<qint64>(count, end_ - at_);
            at_ += step;
            count -= step;
        }
    }

private:
    // Whether a byte is at hand, reading the next chunk when none is.
    bool available()
    {
        if (at_ == end_ && !ended_) {
            const qint64 n = device_.read(reinterpret_cast<char *>(chunk_.data()), qint64(chunk_.size()));
            ended_ = n <= 0;
            at_ = chunk_.data();
            end_ = at_ + std::max<qint64>(n, 0);
        }
        return at_ != end_;
    }

    QIODevice &device_;
    std::vector<uchar> chunk_;
    const uchar *at_ = nullptr;
    const uchar *end_ = nullptr;
    bool ended_ = false;
};

// A stuffed zero in entropy-coded data, the temporary marker, a restart
// marker, start or end of image: a marker that no length follows.
bool standsAlone(uchar code)
{
    return code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD9);
}

bool isMetadata(uchar code)
{
    return (code >= 0xE0 && code <= 0xEF) || code == 0xFE;
}

// The metadata segments from the device's position on, counted until the
// stream ends or the count passes limit. Entropy-coded data is skipped
// byte by byte (0xFF only starts a marker there), segments by their length.
int countMetadataSegments(QIODevice &device, int limit)
{
    ChunkedInput in(device);
    int count = 0;
    while (count <= limit && in.skipPast(0xFF)) {
        uchar code;
        do {
            if (!in.next(code))
                return count;
        } while (code == 0xFF); // fill bytes before the code
        if (standsAlone(code))
            continue;
        uchar high, low;
        if (!in.next(high) || !in.next(low))
            return count;
        if (isMetadata(code))
            ++count;
        in.skip((qint64(high) << 8 | low) - 2); // the length counts its own two bytes
    }
    return count;
}

// A start-of-frame marker: SOF0 to SOF15 but for DHT (C4), JPG (C8) and DAC (CC).
bool isFrame(uchar code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// The chunks of an ICC profile as APP2 segments carry them.
class IccChunks
{
public:
    explicit IccChunks(qsizetype maxBytes) : maxBytes_(maxBytes) { }

    // One segment's body after its "ICC_PROFILE\0": sequence number (from
    // 1), count, then the chunk.
    void add(const QByteArray &body)
    {
        if (broken_ || body.size() < 2)
            return fail();
        const std::size_t sequence = uchar(body[0]);
        const std::size_t count = uchar(body[1]);
        if (chunks_.empty()) {
            chunks_.resize(count);
            present_.resize(count);
        }
        if (count != chunks_.size() || sequence < 1 || sequence > count || present_[sequence - 1])
            return fail();
        bytes_ += body.size() - 2;
        if (bytes_ > maxBytes_)
            return fail();
        chunks_[sequence - 1] = body.mid(2);
        present_[sequence - 1] = true;
    }

    // The whole profile, or nothing.
    QByteArray profile() const
    {
        if (broken_ || std::find(present_.begin(), present_.end(), false) != present_.end())
            return QByteArray();
        QByteArray whole;
        whole.reserve(bytes_);
        for (const QByteArray &chunk : chunks_)
            whole += chunk;
        return whole;
    }

private:
    void fail()
    {
        broken_ = true;
        chunks_.clear();
        present_.clear();
    }

    qsizetype maxBytes_;
    qsizetype bytes_ = 0;
    bool broken_ = false;
    std::vector<QByteArray> chunks_;
    std::vector<bool> present_;
};

} // namespace

JpegColourSegments readJpegColourSegments(QIODevice &device, qsizetype maxBytes)
{
    JpegColourSegments found;
    const qint64 start = device.pos();
    char soi[2];
    if (device.peek(soi, 2) != 2 || uchar(soi[0]) != 0xFF || uchar(soi[1]) != 0xD8)
        return found;
    static constexpr char kIccTag[] = "ICC_PROFILE"; // with its terminating zero, 12 bytes
    IccChunks chunks(maxBytes);
    ChunkedInput in(device);
    in.skip(2);
    while (in.skipPast(0xFF)) {
        uchar code = 0xFF;
        while (code == 0xFF && in.next(code)) { } // fill bytes before the code
        if (code == 0xFF || code == 0xDA || code == 0xD9) // the stream's end, the first scan, or the image's end
            break;
        if (standsAlone(code))
            continue;
        uchar high, low;
        if (!in.next(high) || !in.next(low))
            break;
        qint64 body = (qint64(high) << 8 | low) - 2;
        if (code == 0xE2 && body >= qint64(sizeof kIccTag)) {
            const QByteArray tag = in.read(sizeof kIccTag);
            body -= tag.size();
            if (tag == QByteArray(kIccTag, sizeof kIccTag)) {
                chunks.add(in.read(body));
                continue;
            }
        } else if (isFrame(code) && body >= 6 && found.components == 0) {
            const QByteArray frame = in.read(6); // precision, height, width, components
            body -= frame.size();
            if (frame.size() == 6)
                found.components = uchar(frame[5]);
        }
        in.skip(body);
    }
    found.icc = chunks.profile();
    device.seek(start);
    return found;
}

bool tooManyJpegMetadataSegments(QIODevice &device)
{
    const qint64 start = device.pos();
    char soi[2];
    if (device.peek(soi, 2) != 2 || uchar(soi[0]) != 0xFF || uchar(soi[1]) != 0xD8)
        return false;
    const bool tooMany = countMetadataSegments(device, kMaxJpegMetadataSegments) > kMaxJpegMetadataSegments;
    device.seek(start);
    return tooMany;
}
