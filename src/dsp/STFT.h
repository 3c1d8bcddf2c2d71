#pragma once

#include "dsp/AlignedBuffer.h"
#include "dsp/FFT.h"
#include "dsp/MagnitudePhase.h"

#include <memory>

// Keeps the latest windowSize input samples; on request windows them, pads them with zeros
// to fftSize, transforms them and returns the magnitudes of the lowest bins (scaled by
// 8192 / fftSize like every forward transform here).
// Threading: construct and destroy off the audio thread. Everything else runs on one thread
// at a time (the audio thread) and allocates nothing.
class STFT
{
public:
    // Needs fftSize >= windowSize; the adaptive kind also needs fftSize >= 2 (windowSize - 5).
    STFT(int windowSize, int fftSize, int kind);
    virtual ~STFT();

    STFT(const STFT&) = delete;
    STFT& operator=(const STFT&) = delete;

    // Mean absolute value of the history, including the gain applied when it was added.
    virtual float getLevel() const noexcept;

    // Appends n samples times gain to the history; a block of windowSize or more is dropped.
    virtual void addSamples(const float* samples, int n, float gain) noexcept;

    // Forgets the history, as a new transform starts.
    void clearHistory() noexcept;

    // Magnitudes of bins 0..nBins - 1 of the unwindowed stretch history[offset ..
    // offset + windowSize + lengthDelta - 1]; nBins 0 writes nothing.
    virtual void computeSpectrum(float* out, int nBins, int offset, int lengthDelta) noexcept;

    // Magnitudes of bins 0..nBins - 1 of the windowed history; nBins 0 writes nothing.
    virtual void computeMagnitudes(float* out, int nBins) noexcept;

    int getKind() const noexcept { return kind; }
    int getWindowSize() const noexcept { return int(window->getSize()); }
    int getFftSize() const noexcept { return int(fft->getSize()); }

private:
    void buildAdaptiveFrame() noexcept;
    void transformInto(float* out, int nBins) noexcept;

    int kind;
    std::unique_ptr<FFT> fft;
    std::unique_ptr<AlignedBuffer> window;
    AlignedBuffer frame;
    MagnitudePhase spectrum;
    AlignedBuffer history;
};
