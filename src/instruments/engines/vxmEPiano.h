#pragma once

#include "instruments/engines/EPianoWaveform.h"
#include "instruments/engines/LoopedSampleEngine.h"

// The electric piano's voice: its end is the zone end minus 1, and note 128 marks a voice released
// while the sustain pedal was down.
using EPianoVoice = LoopedVoice;

// The electric-piano engine: up to 32 voices playing the looped e-piano recordings in three velocity
// layers, with a treble shelf, tremolo or auto-pan, overdrive and a pitch-dependent stereo spread. All
// of a block's MIDI is applied at its start, on every channel. Parameter names other than 0 to 10
// answer "Overdrive".
//
// Threading: process runs on the audio thread and allocates nothing; parameters, programs and the
// sample rate are set from the message thread without a lock (values are clamped on the way in).
class vxmEPiano : public LoopedSampleEngine<vxmEPiano, EPianoVoice, 12, 5>
{
public:
    vxmEPiano();

    void setSampleRate(float rate);
    juce::String getParameterText(int i) const;
    juce::String getParameterLabel(int i) const;
    void update();
    void noteOn(int note, int velocity);

    bool isSustained() const { return sustain; }
    float getLeftDepth() const { return leftDepth; }
    float getRightDepth() const { return rightDepth; }
    float getLfoStep() const { return lfoStep; }

private:
    friend LoopedSampleEngine;

    void controller(int number, int value);
    void allNotesOff();
    void render(float* left, float* right, int numSamples);

    const EPianoWaveform& waveform;
    int zoneOffset = 0;
    float spread = 0, overdrive = 0;
    float modulationWheel = 0;
    float leftDepth = 0, rightDepth = 0;
    float lfoSine = 0, lfoCosine = 1, lfoStep = 0;
    float trebleGain = 0, trebleCoefficient = 0, trebleLeft = 0, trebleRight = 0;
    bool sustain = false;
};
