/*
 * Wraps an STFT with a count of samples fed since the last frame. The caller polls isFrameDue, and
 * computeFrame then reads the magnitudes and zeroes the count; restart also clears the STFT's
 * history.
 */
#include "dsp/GuitarSpectrumProcessor.h"

#include <utility>

GuitarSpectrumProcessor::GuitarSpectrumProcessor(int windowSize, int fftSize, int hopSize, int kind,
                                                 SpectrumWorkspace::Ptr workspace)
    : stft(std::make_unique<STFT>(windowSize, fftSize, kind, std::move(workspace))), hopSize(hopSize),
      fftSize(fftSize)
{
}

GuitarSpectrumProcessor::~GuitarSpectrumProcessor() = default;

void GuitarSpectrumProcessor::addSamples(const float* samples, int n, float gain) noexcept
{
    stft->addSamples(samples, n, gain);
    sampleCount += n;
}

void GuitarSpectrumProcessor::restart() noexcept
{
    stft->clearHistory();
    sampleCount = 0;
}

int GuitarSpectrumProcessor::computeFrame(float* out) noexcept
{
    stft->computeMagnitudes(out, frameBins);
    sampleCount = 0;
    return frameBins;
}
