#pragma once

#include "dsp/DspHelpers.h"
#include "dsp/STFT.h"

#include <juce_core/juce_core.h>

#include <memory>

// One STFT with a hop counter, shared by reference count so that a block that is running
// keeps a processor alive while the recogniser replaces it.
// Threading: construct and destroy off the audio thread (the transform's plans are made and
// freed under the planner lock). addSamples and computeFrame run on one thread at a time
// (the audio thread; one for all the processors that share a workspace) and allocate
// nothing; references may be taken and released anywhere.
class GuitarSpectrumProcessor : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GuitarSpectrumProcessor>;

    static constexpr int frameBins = spectrumFrameBins;

    // The STFT takes its working storage from workspace (of fftSize) when one is given.
    GuitarSpectrumProcessor(int windowSize, int fftSize, int hopSize, int kind,
                            SpectrumWorkspace::Ptr workspace = nullptr);
    ~GuitarSpectrumProcessor() override;

    // Feeds a block; it counts towards the hop even when the STFT drops it for its length.
    void addSamples(const float* samples, int n, float gain) noexcept;

    // Writes the 1024-bin magnitude frame into out (1024 floats) and restarts the hop count
    // at 0, dropping any surplus of the last block. Returns 1024.
    int computeFrame(float* out) noexcept;

    // Starts again as a new processor would: an empty history and no samples towards the hop.
    void restart() noexcept;
    // Counts the hop as begun samplesIntoHop ago (0 <= samplesIntoHop < hop), keeping what the STFT holds.
    void restartHop(int samplesIntoHop) noexcept { sampleCount = samplesIntoHop; }

    bool isFrameDue() const noexcept { return sampleCount >= hopSize; }
    int getSampleCount() const noexcept { return sampleCount; }
    int getHopSize() const noexcept { return hopSize; }
    int getFftSize() const noexcept { return fftSize; }
    STFT& getSTFT() noexcept { return *stft; }
    const STFT& getSTFT() const noexcept { return *stft; }

private:
    std::unique_ptr<STFT> stft;
    int32_t sampleCount = 0;
    int32_t hopSize;
    int32_t fftSize;

    JUCE_DECLARE_NON_COPYABLE(GuitarSpectrumProcessor)
};
