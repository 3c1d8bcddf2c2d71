#pragma once

#include <cstdint>
#include <vector>

// Changes the tempo of interleaved float audio without changing its pitch: the output is made of
// sequences of 30 ms cut from the input, each spliced onto the end of the one before with a short
// crossfade at the offset (searched over 3 ms) where the two match best. Every sequence writes S frames
// and moves the input on by S x tempo frames.
//
// Threading: not thread-safe; its owner serialises calls. process allocates nothing; recompute allocates
// only when the sample rate or channel count has changed.
class TimeStretcher
{
public:
    explicit TimeStretcher(int numChannels = 1);

    // Input frames consumed per output frame; 1 at construction, the play clock's rate. A tempo that is not
    // a positive finite number is ignored.
    void setTempo(double newTempo);
    double getTempo() const { return tempo; }

    void setSampleRate(int rate);
    int getSampleRate() const { return sampleRate; }

    // Derives the lengths from the sample rate and tempo; nothing while the rate is 0.
    void recompute();

    // Stretches numFrames interleaved input frames and writes whole sequences to output, at most
    // maxOutputFrames frames; answers the frames written. Input that arrives while the output has no room
    // for another sequence is dropped.
    int process(const float* input, int numFrames, float* output, int maxOutputFrames);

    int getSequenceFrames() const { return sequenceFrames; }
    int getOverlapFrames() const { return overlapFrames; }
    int getSeekFrames() const { return seekFrames; }
    int getInputCapacityFrames() const { return capacityFrames; }
    double getNominalSkipFrames() const { return nominalSkip; }
    int getStoredInputFrames() const { return storedFrames; }

    // The offset in frames, 0 to seek frames - 1, at which the stored input best continues the tail.
    int seekBestOffset() const;

private:
    static constexpr int sequenceMs = 30;
    static constexpr double overlapFraction = 0.19;
    static constexpr int seekMs = 3;

    int channels = 1;
    double tempo = 1.0;
    int sampleRate = 0;

    int sequenceFrames = 0; // S
    int overlapFrames = 0;  // O
    int seekFrames = 0;     // K
    int capacityFrames = 0; // O + K + S
    double nominalSkip = 0.0;
    bool crossfadeOn = false;
    bool seekOn = false;

    std::vector<float> inputBuffer; // capacityFrames x channels
    int storedFrames = 0;
    int64_t pendingSkip = 0;        // input frames still to drop
    double fractionalSkip = 0.0;    // carried from sequence to sequence
    std::vector<float> tail;        // overlap frames x channels
    std::vector<float> ramp;        // one weight per overlap frame
    std::vector<float> seekWeights; // one weight per overlap frame after the first

    // Drops the pending skip, then appends what fits; answers the input frames used.
    int feed(const float* input, int numFrames);
    void dropStored(int frames);
    void writeSequence(float* output);
};
