#pragma once

#include "instruments/engines/EPianoWaveform.h"
#include "instruments/engines/SynthProgram.h"

#include <juce_audio_basics/juce_audio_basics.h>

struct EPianoVoice
{
    int32_t step;     // 16.16 fixed-point waveform samples per output sample
    int32_t fraction; // low 16 bits significant
    int32_t position;
    int32_t end; // the zone end minus 1
    int32_t loopLength;
    float envelope;
    float envelopeFactor; // per sample
    float leftGain, rightGain;
    int32_t note; // 128 marks a voice released while the sustain pedal was down
};

// The electric-piano engine: up to 32 voices playing the looped e-piano recordings in three velocity
// layers, with a treble shelf, tremolo or auto-pan, overdrive and a pitch-dependent stereo spread. All
// of a block's MIDI is applied at its start, on every channel.
//
// Threading: process runs on the audio thread and allocates nothing; parameters, programs and the
// sample rate are set from the message thread without a lock (values are clamped on the way in).
class vxmEPiano
{
public:
    static constexpr int numParameters = 12;
    static constexpr int numPrograms = 5;
    static constexpr int numVoices = 32;
    using Programs = SynthProgramTable<numParameters, numPrograms>;

    vxmEPiano();

    void setSampleRate(float rate);
    void setProgram(int p);
    float getParameter(int i) const { return programs.get(i); }
    void setParameter(int i, float v);
    /** The name of parameter i; "Overdrive" for every index other than 0 to 10. */
    juce::String getParameterName(int i) const;
    juce::String getParameterText(int i) const;
    juce::String getParameterLabel(int i) const;
    void update();
    void noteOn(int note, int velocity);
    void process(float** inputs, float** outputs, int numSamples, juce::MidiBuffer& midi);

    Programs programs;

    int getActiveVoices() const { return activeVoices; }
    int getVoiceLimit() const { return voiceLimit; }
    const EPianoVoice& getVoice(int i) const { return voices[i]; }
    bool isSustained() const { return sustain; }
    float getLeftDepth() const { return leftDepth; }
    float getRightDepth() const { return rightDepth; }
    float getLfoStep() const { return lfoStep; }

private:
    void handleMidi(const juce::uint8* data, int size);

    const EPianoWaveform& waveform;
    float sampleRate = 44100.0f, inverseRate = 1.0f / 44100.0f;
    EPianoVoice voices[numVoices]{};
    int activeVoices = 0;
    int voiceLimit = 1;
    int zoneOffset = 0;
    float spread = 0, fineTune = 0, detuneStep = 0, overdrive = 0, velocityExponent = 1;
    float volume = 0.2f;
    float modulationWheel = 0;
    float leftDepth = 0, rightDepth = 0;
    float lfoSine = 0, lfoCosine = 1, lfoStep = 0;
    float trebleGain = 0, trebleCoefficient = 0, trebleLeft = 0, trebleRight = 0;
    bool sustain = false;
};
