#pragma once
// Big-endian fields read in order from the bytes of an ISO base-media box;
// a read past their end gives 0 and leaves the reader failed, so that a
// damaged or hostile file is read safely and told by ok() at the end.
// Plain C++.

#include <cstddef>
#include <cstdint>
#include <string_view>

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
    // Steps over n bytes at once, as many fields as they hold, so that the
    // step costs nothing however many fields it is; fails when fewer bytes
    // are left.
    void skip(std::uint64_t n)
    {
        if (ok_ && n > data_.size() - at_)
            ok_ = false;
        else
            take(std::size_t(n));
    }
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
