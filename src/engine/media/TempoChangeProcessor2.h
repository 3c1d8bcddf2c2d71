#pragma once

#include "core/LockFreeQueue.h"
#include "engine/media/SampleRing.h"
#include "engine/media/TimeStretcher.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Plays interleaved stereo 16-bit samples, taken from a queue, at another tempo without changing their
// pitch. Tempos within 0.1 % of 1 pass the samples through unchanged.
//
// Threading: every operation takes the processor's lock. The queue has one producer (any thread) and
// process is its one consumer; process allocates nothing.
class TempoChangeProcessor2
{
public:
    using SampleQueue = LockFreeQueue<int16_t, 16384>;

    explicit TempoChangeProcessor2(int sampleRate);
    virtual ~TempoChangeProcessor2() = default;

    virtual int getSampleRate();

    // Fills numFrames frames of the two channels from the ring, refilling it from the queue while it holds
    // fewer; answers numFrames times the number of refills, 0 when the queue ran dry.
    virtual int process(SampleQueue& input, int16_t* left, int16_t* right, int numFrames);

    virtual void setTempo(float newTempo);
    virtual float getTempo();

    // x becomes floor(x x 32768 + 0.5), limited to the 16-bit range.
    static int16_t toInt16(float x);

private:
    static constexpr size_t ringSamples = 1 << 18;
    static constexpr int scratchFrames = 8192;
    static constexpr int stretchedFrames = 100000;
    static constexpr int maxRefills = 256;

    juce::CriticalSection lock;
    int rate;
    float tempo = 1.0f;
    TimeStretcher stretcher{2};
    std::vector<float> scratch, stretched;
    SampleRing<int16_t> ring{ringSamples};
};
