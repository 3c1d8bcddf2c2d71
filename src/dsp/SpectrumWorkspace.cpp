/*
 * Makes the FFTW transform, the frame and the magnitude store at one fftSize.
 */
#include "dsp/SpectrumWorkspace.h"

#include "dsp/FFTW.h"

SpectrumWorkspace::SpectrumWorkspace(uint32_t fftSize)
    : fft(std::make_unique<FFTW>(fftSize)), frame(fftSize), spectrum(fftSize)
{
}

SpectrumWorkspace::~SpectrumWorkspace() = default;
