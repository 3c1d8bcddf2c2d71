#pragma once

#include <cstdint>

// The amplitude envelope's settings: times in seconds, start and sustain in percent.
struct SFZEnvelopeParameters
{
    float delay = 0.0f, start = 0.0f, attack = 0.0f, hold = 0.0f, decay = 0.0f, sustain = 100.0f,
          release = 0.0f;
};

// A voice's six-stage amplitude envelope: delay at 0, linear attack from the start level to 1, hold at
// 1, linear decay to the sustain level, sustain until released, linear release to 0. Stages of no
// length are skipped; a sustain of 0 or less goes straight to the release.
//
// Threading: owned by one voice; used on the thread that renders it. Never allocates.
class SFZAmpEnvelope
{
public:
    enum Segment
    {
        delaySegment,
        attackSegment,
        holdSegment,
        decaySegment,
        sustainSegment,
        releaseSegment,
        doneSegment
    };

    void setSampleRate(double rate) { sampleRate = rate; }

    // Starts from the first stage; velocity (0..1) times each tracking value is added to the setting.
    void start(const SFZEnvelopeParameters& settings, const SFZEnvelopeParameters& velocityTracking,
               float velocity);
    // Enters the release from the current level.
    void release();
    // Fades from the current level to 0 over the given time.
    void fadeOut(double seconds);
    // Moves on by one sample.
    void advance();

    float getLevel() const { return level; }
    Segment getSegment() const { return segment; }
    bool isDone() const { return segment == doneSegment; }

private:
    void enter(Segment next);
    int64_t samplesFor(double seconds) const;

    SFZEnvelopeParameters parameters;
    double sampleRate = 44100.0;
    float level = 0.0f;
    float slope = 0.0f;
    int64_t remaining = 0; // samples until the next stage; below 0 while sustaining
    Segment segment = doneSegment;
};
