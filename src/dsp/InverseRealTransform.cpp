#include "dsp/InverseRealTransform.h"

#include <cmath>

InverseRealTransform::InverseRealTransform(int n)
    : length(n), halfLength((size_t)(n / 2), true), packed((size_t)(n / 2)), twiddles((size_t)(n / 4) + 1)
{
    // In double: the phases of a long transform lose too much in single precision.
    const double twoPi = 2.0 * std::acos(-1.0);
    for (size_t k = 1; k < twiddles.size(); ++k)
    {
        const double phase = twoPi * (double)k / length;
        twiddles[k] = {(float)-std::sin(phase), (float)std::cos(phase)};
    }
}

void InverseRealTransform::perform(const std::complex<float>* bins, float* samples)
{
    // The even samples as the real parts, the odd ones as the imaginary parts, of one complex signal of N/2
    // points, whose spectrum Z_k = (X_k + conj X_(M-k)) + i e^(2 pi i k / N) (X_k - conj X_(M-k)), M = N/2.
    const int half = length / 2;
    packed[0] = {bins[0].real() + bins[half].real(), bins[0].real() - bins[half].real()};
    for (int k = 1; k <= half / 2; ++k)
    {
        const auto other = std::conj(bins[half - k]);
        const auto even = bins[k] + other;
        const auto odd = (bins[k] - other) * twiddles[(size_t)k];
        packed[(size_t)k] = even + odd;
        packed[(size_t)(half - k)] = std::conj(even - odd);
    }
    halfLength.transform(packed.data(), reinterpret_cast<std::complex<float>*>(samples));
}
