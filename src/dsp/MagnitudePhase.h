#pragma once

#include <cstdint>
#include <vector>

// Bin magnitudes of one halfcomplex spectrum of fftSize floats: fftSize / 2 + 1 values,
// zero after construction. Sized once; never resized afterwards.
struct MagnitudePhase
{
    explicit MagnitudePhase(uint32_t fftSize) : count(fftSize / 2 + 1), magnitudes(count, 0.0f) {}

    uint32_t count;
    std::vector<float> magnitudes;
};
