#pragma once

#include "engine/media/ChainedProcessor.h"
#include "engine/media/SampleRing.h"
#include "engine/media/TimeStretcher.h"

#include <vector>

// Reads two channels from the processor it wraps and plays them at another tempo without changing their
// pitch, through one stereo time-stretcher. Tempos within 0.1 % of 1 pass the audio through unchanged.
//
// Threading: every operation takes the processor's lock, so a tempo change from another thread never meets
// a running stretch. read allocates nothing for blocks of up to maxBlockSize samples (larger blocks are
// read in pieces).
class TempoChangeProcessor : public ChainedProcessor
{
public:
    // The sample rate is the wrapped processor's unless one is given; the tempo starts at 1.
    TempoChangeProcessor(Processor* wrappedProcessor, int sampleRate = 0, int maxBlockSize = 4096);

    void setTempo(float newTempo);
    float getTempo();

    int getSampleRate() override;
    int read(float** channels, int numChannels, int numSamples) override;

    // The wrapped processor's position less the audio held here: the stretcher's stored input and the
    // output ring, both in frames, at the tempo.
    double getPositionSeconds() override;

private:
    static constexpr size_t ringSamples = 1 << 18; // interleaved, so half as many frames
    static constexpr int maxRefillsPerRead = 256;

    juce::CriticalSection lock;
    float tempo = 1.0f;
    int rate = 0;
    int maxBlock = 0;
    TimeStretcher stretcher{2};
    juce::HeapBlock<float> leftIn, rightIn;
    std::vector<float> interleaved, stretched;
    SampleRing<float> ring{ringSamples};
};
