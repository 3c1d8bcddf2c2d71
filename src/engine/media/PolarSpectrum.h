#pragma once

#include "dsp/AlignedBuffer.h"
#include "dsp/FFT.h"

#include <cstdint>
#include <vector>

// Magnitudes and phases of the fftSize / 2 + 1 bins of one halfcomplex spectrum (the layout of FFT).
// Sized once; never resized afterwards.
struct PolarSpectrum
{
    explicit PolarSpectrum(uint32_t fftSize)
        : count(fftSize / 2 + 1), magnitudes(count, 0.0f), phases(count, 0.0f)
    {
    }

    void clear();

    // Reads a halfcomplex spectrum of 2 x (count - 1) floats.
    void setFromHalfcomplex(const AlignedBuffer& spectrum);

    // Writes the halfcomplex spectrum of these bins; the imaginary parts of bin 0 and the last bin, which
    // the layout has no room for, are dropped.
    void toHalfcomplex(AlignedBuffer& spectrum) const;

    uint32_t count;
    std::vector<float> magnitudes;
    std::vector<float> phases;
};
