#pragma once

#include "instruments/engines/PolySynthEngine.h"

struct DX10Voice
{
    float carrierLevel;
    float modulatorFactor; // 2 cos of the modulator step
    float modulatorA, modulatorB;
    float modulatorLevel, modulatorTarget, modulatorRate;
    float carrierPhase, carrierStep;
    float smoothedLevel;
    float attackRate, decayFactor;
    int note; // 128 marks a voice released under the sustain pedal
};

// The FM engine: 8 voices of one sine modulator (a two-term recursion) driving a polynomial-sine
// carrier by phase modulation, with carrier and modulator envelopes, velocity-scaled modulation depth
// and an LFO for vibrato advanced every 101 samples. All of a block's MIDI is applied at its start;
// with no sounding voice and no MIDI a block is silence without any voice work.
//
// Threading: process runs on the audio thread and allocates nothing; parameters, programs and the
// sample rate are set from the message thread without a lock (values are clamped on the way in).
class DX10 : public PolySynthEngine<DX10, DX10Voice, 16, 22>
{
public:
    DX10();

    void update();
    /** The name of parameter i; "LFO Rate" for every index other than 0 to 14. */
    juce::String getParameterName(int i) const;
    juce::String getParameterText(int i) const;
    juce::String getParameterLabel(int i) const;
    void resetLfo();
    void noteOn(int note, int velocity);
    void process(float** inputs, float** outputs, int numSamples, juce::MidiBuffer& midi);

    float getRatio() const { return ratio; }
    float getFine() const { return fine; }

private:
    void handleMidi(int type, int d1, int d2);

    int modulationCounter = 0;

    float attackRate = 0, decayFactor = 1, releaseFactor = 0;
    float coarse = 0, fine = 0, ratio = 0;
    float startDepth = 0, modulatorRate = 0, sustainDepth = 0, modulatorRelease = 0;
    float velocitySensitivity = 0, vibratoDepth = 0, tuning = 0, shape = 0, levelFactor = 1, through = 0;

    float lfoSine = 0, lfoCosine = 1;
    float modulationWheel = 0, vibratoOffset = 0;
    float volume = 0.0035f;

    // FM puts a sideband on 0 Hz whenever the ratio is a whole number: a high-pass far below any note
    // takes that offset out of the output.
    float dcCoefficient = 0.9986f, dcLastIn = 0, dcLastOut = 0;
};
