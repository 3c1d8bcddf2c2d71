#pragma once

#include "instruments/sfz/SFZAmpEnvelope.h"

#include <juce_audio_basics/juce_audio_basics.h>

struct SFZZone;

// Plays one region of an SFZSound: interpolated sample playback with loops, key tracking, bends,
// volume, pan and the region's amplitude envelope. Controller changes do nothing.
//
// Threading: driven by its SFZPlayer under the player's lock, on the thread that renders the player
// (the audio thread); allocates nothing.
class SFZVoice : public juce::SynthesiserVoice
{
public:
    // Fades over 10 ms when a note is cut off by a new one or by an exclusive group.
    static constexpr double fadeSeconds = 0.01;

    bool canPlaySound(juce::SynthesiserSound* sound) override;
    // The region that the next startNote plays; without one, startNote takes the first attack region.
    void setRegion(const SFZZone* next) { pendingRegion = next; }
    void startNote(int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void stopNote(float velocity, bool allowTailOff) override;
    void pitchWheelMoved(int value) override;
    void controllerMoved(int, int) override {}
    void renderNextBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples) override;

    // A linear fade to 0 over 10 ms; the note no longer counts as held.
    void fadeOut();
    // As a voice of a group that a new note switches off: faded when its off mode is fast, else released.
    void switchOff();

    const SFZZone* getRegion() const { return region; }
    double getPitchRatio() const { return pitchRatio; }
    int getLoopCount() const { return loopCount; }
    const SFZAmpEnvelope& getEnvelope() const { return envelope; }

private:
    void calcPitchRatio();
    void endNote();

    const SFZZone* pendingRegion = nullptr;
    const SFZZone* region = nullptr;
    int note = 0;
    int pitchWheel = 8192;
    double pitchRatio = 1.0;
    float leftGain = 0.0f, rightGain = 0.0f;
    double position = 0.0;
    SFZAmpEnvelope envelope;
    int sampleEnd = 0;
    int loopStart = 0, loopEnd = 0;
    bool looping = false;
    int loopCount = 0;
    int velocity = 0; // 0..127
};
