#pragma once
// The exact geometry of a box filter's footprints on one axis, in whole
// numbers: source cells 0..n-1 shown as cells 0..m-1 (1 <= m <= n), shown
// cell i covering source [i * n / m, (i + 1) * n / m).
//
// Take a source cell to be unit() = m / gcd(n, m) units long; a shown cell
// is then length() = n / gcd(n, m) units long, and every overlap of the two
// is a whole number of units, at most unit(). A shown cell's overlaps add up
// to length().
//
// span(i) gives the source cells shown cell i meets, with the overlaps of
// the first and the last; cover(i) the same cells split into those it
// covers wholly and the one or two it covers in part; meeting(first, end)
// the shown cells whose footprints meet source cells [first, end). Plain
// C++, for any n and m up to 2^31 - 1.

#include <cstdint>
#include <utility>

class AreaFootprint
{
public:
    // Shown cell i meets count source cells from first; the first overlaps
    // it by firstShare units and the last by lastShare (the same cell when
    // count is 1), each between by unit().
    struct Span {
        std::int32_t first;
        std::int32_t count;
        std::int64_t firstShare;
        std::int64_t lastShare;
    };

    // The source cells under a shown cell: those it covers wholly,
    // [first, end), and those it covers in part, top and bottom (lower and
    // higher), each with its overlap; a lone part cell is both, one of them
    // with overlap 0, and with none both are -1.
    struct Cover {
        std::int64_t first = 0;
        std::int64_t end = 0;
        std::int64_t top = -1;
        std::int64_t bottom = -1;
        std::int64_t topShare = 0;
        std::int64_t bottomShare = 0;
    };

    // No cells: meeting() meets nothing.
    AreaFootprint() = default;
    AreaFootprint(std::int64_t source, std::int64_t shown);

    std::int64_t unit() const { return unit_; }
    std::int64_t length() const { return length_; }

    Span span(std::int64_t i) const;
    Cover cover(std::int64_t i) const;
    // [first shown cell, end), empty when no source cell is given.
    std::pair<std::int32_t, std::int32_t> meeting(std::int32_t sourceFirst, std::int32_t sourceEnd) const;

private:
    std::int64_t source_ = 0;
    std::int64_t shown_ = 0;
    std::int64_t unit_ = 1;
    std::int64_t length_ = 1;
};
