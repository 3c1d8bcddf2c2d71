#pragma once

#include "core/Rounding.h"

// floor(value + 0.5) as a time in milliseconds, held within the range of int (NaN gives 0).
inline int roundToMilliseconds(double value)
{
    return roundHalfUpHeld(value);
}
