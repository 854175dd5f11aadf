#pragma once
#include "effects/channels.h"

// Grey of three channels: round((red * 0.299 + green * 0.587) + blue * 0.114),
// each product and sum a double rounded on its own, red and green added
// first. Another grouping changes greys: (1, 57, 103) gives 45.5 -> 46 here
// but 45.49999999999999 -> 45 with green and blue added first.
inline std::int32_t GreyLevel(std::int32_t red, std::int32_t green, std::int32_t blue)
{
    const double a = static_cast<double>(red) * 0.299;
    const double b = static_cast<double>(green) * 0.587;
    const double s = a + b;
    const double c = static_cast<double>(blue) * 0.114;
    const double sum = s + c;
    return RoundToInt32(sum);
}
