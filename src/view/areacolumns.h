#pragma once
// How each shown column of the display scaler (areascale.h) weighs the
// column sums under it: each source column it meets by its overlap
// (areafootprint.h) over the footprint's area, length() of the column axis
// times length() of the row axis, so that the weighted column sums add up to
// the mean.
//
// Where a shown column meets at most kTableTaps source columns, the weights
// are a table (table()): every shown column weighs taps() source columns,
// the same number, from tapStarts()[i], with the weights tapWeights()[i *
// taps() * 4 ...], each four times, once for each lane of a pixel, and 0
// outside its footprint (a start is moved left at the right edge, the
// extra columns weighing 0), so that the loop over them has a fixed length.
// Wider shown columns weigh their spans() instead, each source column
// between the first and the last by middleWeight().

#include "view/areafootprint.h"

#include <cstdint>
#include <vector>

class AreaColumns
{
public:
    struct Span {
        std::int32_t first;
        std::int32_t count;
        double firstWeight;
        double lastWeight;
    };

    static constexpr std::int32_t kTableTaps = 8;

    // No columns.
    AreaColumns() = default;
    // columns: source columns shown as shown columns; rowLength: the
    // length() of the row axis.
    AreaColumns(const AreaFootprint &columns, std::int64_t shown, std::int64_t source, std::int64_t rowLength);

    bool table() const { return taps_ <= kTableTaps; }
    // The most source columns a shown column meets.
    std::int32_t taps() const { return taps_; }
    const std::vector<std::int32_t> &tapStarts() const { return tapStarts_; }
    const std::vector<float> &tapWeights() const { return tapWeights_; }
    double middleWeight() const { return middleWeight_; }
    const std::vector<Span> &spans() const { return spans_; }

private:
    std::int32_t taps_ = 0;
    std::vector<std::int32_t> tapStarts_;
    std::vector<float> tapWeights_;
    double middleWeight_ = 0;
    std::vector<Span> spans_;
};
