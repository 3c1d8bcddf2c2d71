#pragma once

#include "dsp/AlignedBuffer.h"
#include "engine/media/FrameTransform.h"
#include "engine/media/PhaseDeviationClassifier.h"
#include "engine/media/PolarSpectrum.h"
#include "engine/media/Processor.h"

#include <memory>

// Splits a signal into its steady part (bins whose phase advances regularly: sustained tones) and its
// transient part (bins whose phase jumps: attacks, clicks, noise). Each call of analyse takes one hop of
// new samples; read or getTransient then classifies that frame and gives one hop of each part.
//
// Frames of 2048 samples every 512 (Hann window); the deviation limit is the threshold times pi / 4, and
// a bin's bias factors are 2 after a frame in which it qualified (k1 1.5, k2 0.5).
//
// Threading: one thread at a time; analyse, read and getTransient allocate nothing.
class TSSProcessor : public Processor
{
public:
    static constexpr uint32_t defaultFrameLength = 2048;
    static constexpr uint32_t defaultHop = 512;

    // Without synthesis, read and getTransient give the steady magnitudes instead of signals.
    explicit TSSProcessor(int sampleRate, bool withSynthesis = true,
                          uint32_t frameLength = defaultFrameLength, uint32_t hop = defaultHop);

    bool setInput(Processor*) override { return true; }
    int getSampleRate() override { return sampleRate; }

    // Steady part into the first channel, transient part into the second: one hop (at most numSamples).
    int read(float** channels, int numChannels, int numSamples) override;

    // Takes one hop of new samples (fewer are completed with silence, more are ignored).
    void analyse(const float* samples, int count);

    // The transient part alone: one hop (at most count samples).
    int getTransient(float* output, int count);

    void setThreshold(float x);

    const PolarSpectrum& getInputSpectrum() const { return inputSpectrum; }
    const PhaseDeviationClassifier& getClassifier() const { return classifier; }

private:
    int sampleRate;
    uint32_t hopCount;
    PolarSpectrum inputSpectrum, steadySpectrum, transientSpectrum;
    AlignedBuffer steadySignal, transientSignal, scratch;
    FrameTransform analysis;
    std::unique_ptr<FrameTransform> steadySynthesis, transientSynthesis;
    PhaseDeviationClassifier classifier;

    // Writes the steady magnitudes; answers how many.
    int writeSteadyMagnitudes(float* output, int count) const;
};
