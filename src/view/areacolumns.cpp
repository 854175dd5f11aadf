/*
 * Builds the column weights once, dividing each whole-number overlap by the footprint's area so
 * that a shown column's weights add up to one, and keeps them as a fixed-width float table or as
 * spans, chosen by the widest span.
 */
#include "view/areacolumns.h"

#include <algorithm>
#include <cstddef>

AreaColumns::AreaColumns(const AreaFootprint &columns, std::int64_t shown, std::int64_t source, std::int64_t rowLength)
{
    const double area = double(columns.length()) * double(rowLength);
    middleWeight_ = double(columns.unit()) / area;
    const auto spanOf = [&](std::int64_t i) {
        const AreaFootprint::Span span = columns.span(i);
        return Span{span.first, span.count, double(span.firstShare) / area, double(span.lastShare) / area};
    };
    for (std::int64_t i = 0; i < shown; ++i)
        taps_ = std::max(taps_, spanOf(i).count);
    if (taps_ > kTableTaps) {
        spans_.resize(std::size_t(shown));
        for (std::int64_t i = 0; i < shown; ++i)
            spans_[std::size_t(i)] = spanOf(i);
        return;
    }
    tapStarts_.resize(std::size_t(shown));
    tapWeights_.assign(std::size_t(shown) * std::size_t(taps_) * 4, 0.0f);
    for (std::int64_t i = 0; i < shown; ++i) {
        const Span span = spanOf(i);
        // Near the right edge the start moves left so that every tap stays inside the source; for
        // example, with source 10, taps 3 and first 9, the start is 7 and the weights begin at tap
        // 2.
        const std::int32_t start = std::min(span.first, std::int32_t(source - taps_));
        float *weight = &tapWeights_[std::size_t(i) * std::size_t(taps_) * 4] + 4 * (span.first - start);
        for (std::int32_t k = 0; k < span.count; ++k)
            for (int c = 0; c < 4; ++c)
                weight[4 * k + c] =
                    float(k == 0 ? span.firstWeight : k == span.count - 1 ? span.lastWeight : middleWeight_);
        tapStarts_[std::size_t(i)] = start;
    }
}
