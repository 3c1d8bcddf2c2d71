#pragma once

#include <cmath>
#include <limits>

// floor(value + 0.5) held within the range of int; NaN gives 0. For values that come from outside
// (restored states, measurements), where a plain conversion would be undefined.
inline int roundHalfUpHeld(double value)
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
