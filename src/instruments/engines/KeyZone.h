#pragma once

#include <cstdint>

// One recording in a sampled engine's waveform table: the key it sounds at, the highest key it serves,
// where its samples start and end, and the length of the loop that ends there.
struct KeyZone
{
    int32_t root, upperKey, start, end, loopLength;
};
