#pragma once

#include "instruments/engines/LoopedSampleEngine.h"
#include "instruments/engines/PianoWaveform.h"

struct PianoVoice : LoopedVoice
{
    float filterState;
    float previousInput;
    float filterCoefficient;
};

// The acoustic-piano engine: up to 32 voices playing the looped piano recordings, chosen by key and a
// velocity-dependent hardness shift, through a velocity- and controller-dependent muffling filter,
// with stretch and pseudo-random detuning, pitch-dependent panning and a delay-line stereo width.
// All of a block's MIDI is applied at its start, on every channel. Parameter names past 10 answer
// "Stretch Tuning".
//
// Threading: process runs on the audio thread and allocates nothing; parameters, programs and the
// sample rate are set from the message thread without a lock (values are clamped on the way in).
class vxmPiano : public LoopedSampleEngine<vxmPiano, PianoVoice, 12, 8>
{
public:
    vxmPiano();

    void setSampleRate(float rate);
    juce::String getParameterText(int i) const;
    juce::String getParameterLabel(int i) const;
    void update();
    void noteOn(int note, int velocity);

    float getMuffling() const { return muffling; }

private:
    friend LoopedSampleEngine;

    void controller(int number, int value);
    void allNotesOff();
    void render(float* left, float* right, int numSamples);

    const PianoWaveform& waveform;
    int hardnessOffset = 0;
    float velocityToHardness = 0, velocityToMuffling = 0;
    float stretch = 0;
    float width = 0, trim = 1, spread = 0;
    float muffling = 160.0f;
    float delay[256]{};
    int delayIndex = 0, delayMask = 127;
};
