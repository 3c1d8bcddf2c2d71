#pragma once

#include "instruments/engines/PolySynthEngine.h"

struct JX10Voice
{
    float period; // oscillator half-cycle in samples
    float phase1, reflection1, step1, sineA1, sineB1, sineFactor1, offset1;
    float detune, phase2, reflection2, step2, sineA2, sineB2, sineFactor2, offset2;
    float cutoff, filterCoefficient, filter0, filter1, filter2;
    float integrator;
    float level, levelFactor, levelTarget;
    float filterLevel, filterFactor, filterTarget;
    float level1, level2;
    float glideTarget;
    int note; // 0 none, -1 released under the sustain pedal
};

// The analogue-style engine: 8 voices of two band-limited pulse-train oscillators (the second detuned
// or pulse-width modulated), noise, a resonant two-pole low-pass with its own envelope, an amplitude
// envelope, glide and mono/legato modes and an LFO; envelopes, LFO, cutoff and glide move once every 33
// samples. Note events wait in a list and start between stretches of samples; everything else applies
// while the block's MIDI is read.
//
// Threading: process runs on the audio thread and allocates nothing; parameters, programs and the
// sample rate are set from the message thread without a lock (values are clamped on the way in).
class vxmJX10 : public PolySynthEngine<vxmJX10, JX10Voice, 24, 45>
{
public:
    vxmJX10();

    void update();
    /** The name of parameter i; "Tuning  " for every index past 22. */
    juce::String getParameterName(int i) const;
    juce::String getParameterText(int i) const;
    juce::String getParameterLabel(int i) const;
    void fillProgram(int index, const char* name, const float* values) { programs.fill(index, name, values); }
    void allNotesOff();
    void noteOn(int note, int velocity);
    void processEvents(juce::MidiBuffer& midi);
    void process(float** inputs, float** outputs, int numSamples, juce::MidiBuffer& midi);

    int getMode() const { return mode; }

private:
    static constexpr int eventEnd = 99999999;

    float periodFor(int note, int voice) const;
    float shortestPeriod() const; // the shortest voice period at which both oscillators keep a playable cycle
    void moveMonoVoice(int note, float cutoffScale);
    void releaseVoice(JX10Voice& voice);
    void queue(int note, int velocity);
    void handleMidi(int type, int d1, int d2);

    int events[128];
    int numQueued = 0;

    float tune = 0, detune = 1, semitones = 0, cents = 0;
    float filterBase = 0, resonance = 0, filterLfo = 0, filterEnvelope = 0, velocityToFilter = 0;
    bool velocityOff = false;
    float oscillator2 = 0, noiseLevel = 0, trim = 1;
    float attack = 0, decay = 0, sustainLevel = 0, release = 0;
    float filterAttack = 0, filterDecay = 0, filterSustain = 0, filterRelease = 0;
    float glide = 1, glideOffset = 0, vibratoDepth = 0, pulseDepth = 0, lfoHz = 1;
    int mode = 0;

    float modulationWheel = 0, pressure = 0, filterOffset = 0, resonanceFactor = 1, volume = 0.0005f;
    float inverseBend = 1;
    float smoothedFilter = 0, lfoPhase = 0;
    int modulationCounter = 0, lastNote = 0;
    uint32_t noise = 22222;
};
