#pragma once

#include "dsp/AlignedBuffer.h"
#include "dsp/SpectrumWorkspace.h"

#include <memory>

// Keeps the latest windowSize input samples; on request windows them, pads them with zeros
// to fftSize, transforms them and returns the magnitudes of the lowest bins (scaled by
// 8192 / fftSize like every forward transform here). Its own state is the history alone: the
// window is the process's shared copy and the transform's working storage is a workspace that
// other STFTs of the same owner may share.
// Threading: construct and destroy off the audio thread. Everything else runs on one thread
// at a time (the audio thread), together with every STFT it shares its workspace with, and
// allocates nothing.
class STFT
{
public:
    // Needs fftSize >= windowSize; the adaptive kind also needs fftSize >= 2 (windowSize - 5).
    // Without a workspace (of fftSize) the STFT makes its own.
    STFT(int windowSize, int fftSize, int kind, SpectrumWorkspace::Ptr workspace = nullptr);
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
    int getFftSize() const noexcept { return int(workspace->getFftSize()); }
    const AlignedBuffer& getWindow() const noexcept { return *window; }
    const SpectrumWorkspace& getWorkspace() const noexcept { return *workspace; }

private:
    void buildAdaptiveFrame() noexcept;
    void transformInto(float* out, int nBins) noexcept;

    int kind;
    std::shared_ptr<const AlignedBuffer> window;
    SpectrumWorkspace::Ptr workspace;
    AlignedBuffer history;
};
