/*
 * Converts between the halfcomplex layout and polar bins. Bin k's real part is at index k and its
 * imaginary part at n - k, where n = 2 × (count - 1); bins 0 and count - 1 are purely real.
 */
#include "engine/media/PolarSpectrum.h"

#include <algorithm>
#include <cmath>

void PolarSpectrum::clear()
{
    std::fill(magnitudes.begin(), magnitudes.end(), 0.0f);
    std::fill(phases.begin(), phases.end(), 0.0f);
}

void PolarSpectrum::setFromHalfcomplex(const AlignedBuffer& spectrum)
{
    // Example: count 5 gives n = 8, so bin 2's imaginary part is at index 6.
    const uint32_t n = 2 * (count - 1);
    for (uint32_t k = 0; k < count; ++k)
    {
        const float re = spectrum[k];
        const float im = k == 0 || k == count - 1 ? 0.0f : spectrum[n - k];
        magnitudes[k] = std::sqrt(re * re + im * im);
        phases[k] = std::atan2(im, re);
    }
}

void PolarSpectrum::toHalfcomplex(AlignedBuffer& spectrum) const
{
    const uint32_t n = 2 * (count - 1);
    for (uint32_t k = 0; k < count; ++k)
    {
        spectrum[k] = magnitudes[k] * std::cos(phases[k]);
        if (k != 0 && k != count - 1)
            spectrum[n - k] = magnitudes[k] * std::sin(phases[k]);
    }
}
