#pragma once

#include "instruments/engines/PianoWaveform.h"
#include "instruments/engines/SynthProgram.h"

#include <juce_audio_basics/juce_audio_basics.h>

struct PianoVoice
{
    int32_t step;     // 16.16 fixed-point waveform samples per output sample
    int32_t fraction; // low 16 bits significant
    int32_t position;
    int32_t end;
    int32_t loopLength;
    float envelope;
    float envelopeFactor; // per sample
    float filterState;
    float previousInput;
    float filterCoefficient;
    float leftGain;
    float rightGain;
    int32_t note;
};

// The acoustic-piano engine: up to 32 voices playing the looped piano recordings, chosen by key and a
// velocity-dependent hardness shift, through a velocity- and controller-dependent muffling filter,
// with stretch and pseudo-random detuning, pitch-dependent panning and a delay-line stereo width.
// All of a block's MIDI is applied at its start, on every channel.
//
// Threading: process runs on the audio thread and allocates nothing; parameters, programs and the
// sample rate are set from the message thread without a lock (values are clamped on the way in).
class vxmPiano
{
public:
    static constexpr int numParameters = 12;
    static constexpr int numPrograms = 8;
    static constexpr int numVoices = 32;
    using Programs = SynthProgramTable<numParameters, numPrograms>;

    vxmPiano();

    void setSampleRate(float rate);
    void setProgram(int p);
    float getParameter(int i) const { return programs.get(i); }
    void setParameter(int i, float v);
    /** The name of parameter i; "Stretch Tuning" for every index past 10. */
    juce::String getParameterName(int i) const;
    juce::String getParameterText(int i) const;
    juce::String getParameterLabel(int i) const;
    void update();
    void noteOn(int note, int velocity);
    void process(float** inputs, float** outputs, int numSamples, juce::MidiBuffer& midi);

    Programs programs;

    // Engine state, visible to the wrapper and the tests.
    int getActiveVoices() const { return activeVoices; }
    int getVoiceLimit() const { return voiceLimit; }
    const PianoVoice& getVoice(int i) const { return voices[i]; }
    float getMuffling() const { return muffling; }

private:
    void handleMidi(const juce::uint8* data, int size);

    const PianoWaveform& waveform;
    float sampleRate = 44100.0f, inverseRate = 1.0f / 44100.0f;
    PianoVoice voices[numVoices]{};
    int activeVoices = 0;
    int voiceLimit = 8;
    int hardnessOffset = 0;
    float velocityToHardness = 0, velocityToMuffling = 0, velocityExponent = 1;
    float fineTune = 0, detuneStep = 0, stretch = 0;
    float width = 0, trim = 1, spread = 0;
    float volume = 0.2f;
    float muffling = 160.0f;
    float delay[256]{};
    int delayIndex = 0, delayMask = 127;
};
