#pragma once

#include <cmath>
#include <limits>

// floor(value + 0.5) as a time in milliseconds, held within the range of int (NaN gives 0).
inline int roundToMilliseconds(double value)
{
    const double rounded = std::floor(value + 0.5);
    if (!(rounded == rounded))
        return 0;
    if (rounded <= (double)std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (rounded >= (double)std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return (int)rounded;
}
