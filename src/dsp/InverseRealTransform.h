#pragma once

#include <kissfft/kissfft.hh>

#include <complex>
#include <vector>

// KISS FFT's unscaled inverse real transform of an even length N: the N real samples
// x_n = sum over k of X_k e^(2 pi i k n / N) of a spectrum given by its bins X_0 ... X_(N/2) (the rest follow
// by symmetry; the imaginary parts of X_0 and X_(N/2) are not read). Built on KISS FFT's header-only class,
// a complex transform of N/2 points, so that the code is the program's own in whatever process it runs.
//
// Threading: build and destroy on any thread; one transform at a time per object.
class InverseRealTransform
{
public:
    explicit InverseRealTransform(int length);

    // bins holds N/2 + 1 values; samples receives N.
    void perform(const std::complex<float>* bins, float* samples);

    int getLength() const noexcept { return length; }

private:
    const int length;
    kissfft<float> halfLength;
    std::vector<std::complex<float>> packed;
    std::vector<std::complex<float>> twiddles; // i e^(2 pi i k / N) for k = 1 ... N/4
};
