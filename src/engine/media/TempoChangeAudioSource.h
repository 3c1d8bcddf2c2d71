#pragma once

#include "engine/media/SampleRing.h"
#include "engine/media/TimeStretcher.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

// Plays an audio source at another tempo without changing its pitch: one mono time-stretcher per channel
// (left and right). A tempo within 1 % of 1 plays the source unchanged.
//
// Threading: prepareToPlay and releaseResources on the thread that starts and stops playback (never while
// blocks run); getNextAudioBlock on the audio thread, where it allocates nothing; setTempo on any thread:
// the new tempo is taken up at the start of the next block.
class TempoChangeAudioSource : public juce::AudioSource
{
public:
    explicit TempoChangeAudioSource(juce::AudioSource* sourceToOwn);
    ~TempoChangeAudioSource() override;

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;

    void setTempo(double newTempo);
    double getTempo() const { return requestedTempo.load(); }

    TimeStretcher* getLeftStretcher() const { return left.get(); }
    TimeStretcher* getRightStretcher() const { return right.get(); }

private:
    static constexpr int outputScratchSamples = 200000;
    static constexpr size_t ringSamples = 1 << 18;
    // Reads of the source per block at most; a tempo so high that a block needs more leaves the rest
    // of the block silent rather than stalling the audio thread.
    static constexpr int maxReadsPerBlock = 256;

    std::unique_ptr<juce::AudioSource> source;
    std::unique_ptr<TimeStretcher> left, right;
    SampleRing<float> leftRing{ringSamples}, rightRing{ringSamples};
    juce::AudioBuffer<float> readScratch;
    std::vector<float> outputScratch;
    double sampleRate = 0.0;
    std::atomic<double> requestedTempo{1.0};
    double appliedTempo = 1.0;

    void applyTempo(double newTempo);
    void stretchInto(TimeStretcher& stretcher, const float* input, int numSamples, SampleRing<float>& ring);
};
