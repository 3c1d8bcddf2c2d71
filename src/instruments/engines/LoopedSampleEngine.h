#pragma once

#include "instruments/engines/LoopedVoice.h"
#include "instruments/engines/ProgramTableEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

// What the sampled piano engines share: the program table filled from their factory programs, a pool
// of 32 looped voices (the quietest one stolen once the polyphony is used up, silent ones dropped after
// each block), the host's sample rate, the key-pattern detuning, the velocity curve, and the MIDI they
// answer alike on every channel: note on and off, volume (controller 7) and the all-notes-off group
// (controllers 123 to 127, which let every voice die away fast). All of a block's MIDI is applied at
// its start. Engine supplies update(), noteOn(note, velocity), controller(number, value) for the other
// controllers, allNotesOff() for its own state and render(left, right, numSamples).
//
// Threading: process runs on the audio thread and allocates nothing; parameters, programs and the
// sample rate are set from the message thread without a lock (values are clamped on the way in).
template <typename Engine, typename Voice, int NumParameters, int NumPrograms>
class LoopedSampleEngine : public ProgramTableEngine<Engine, NumParameters, NumPrograms>
{
    using Base = ProgramTableEngine<Engine, NumParameters, NumPrograms>;

public:
    static constexpr int numVoices = 32;
    using Base::programs;

    struct FactoryProgram
    {
        const char* name;
        float values[NumParameters];
    };

    /** The name of parameter i; the last parameter's name for every index outside the others. */
    juce::String getParameterName(int i) const
    {
        return juce::String(names[i >= 0 && i < NumParameters - 1 ? i : NumParameters - 1]);
    }

    void process(float**, float** outputs, int numSamples, juce::MidiBuffer& midi)
    {
        for (const auto metadata : midi)
            handleMidi(metadata.data, metadata.numBytes);
        engine().render(outputs[0], outputs[1], numSamples);
        for (int v = 0; v < activeVoices; ++v)
            if (voices[v].envelope < 1.0e-4f)
                voices[v] = voices[--activeVoices];
    }

    // Engine state, visible to the wrapper and the tests.
    int getActiveVoices() const { return activeVoices; }
    int getVoiceLimit() const { return voiceLimit; }
    const Voice& getVoice(int i) const { return voices[i]; }

protected:
    /** Engine's constructor calls update() once its own members are set. */
    LoopedSampleEngine(const char* const (&parameterNames)[NumParameters],
                       const FactoryProgram (&factory)[NumPrograms])
        : names(parameterNames)
    {
        for (int p = 0; p < NumPrograms; ++p)
            programs.fill(p, factory[p].name, factory[p].values);
        for (auto& voice : voices)
        {
            voice.envelope = 0.0f;
            voice.envelopeFactor = 0.99f;
        }
    }

    /** Takes a host's rate; a zero or nonsense rate keeps the last good one. Answers whether it took it. */
    bool acceptSampleRate(float rate)
    {
        if (!(rate >= 1000.0f && rate <= 1.0e6f))
            return false;
        sampleRate = rate;
        inverseRate = 1.0f / rate;
        return true;
    }

    /** A new voice while the polyphony allows one, otherwise the quietest of those it allows. */
    Voice& takeVoice()
    {
        if (activeVoices < voiceLimit)
            return voices[activeVoices++];
        int slot = 0;
        float lowest = 99.0f;
        for (int v = 0; v < std::min(voiceLimit, numVoices); ++v)
            if (voices[v].envelope < lowest)
            {
                lowest = voices[v].envelope;
                slot = v;
            }
        return voices[slot];
    }

    /** Fine tuning (0..1, centre 0.5) in semitones and the random detuning amount (0..1). */
    void setTuning(float fine, float random)
    {
        fineTune = fine - 0.5f;
        detuneStep = 0.077f * random * random;
    }

    /** The key's tuning in semitones: the fine tuning plus a fixed pseudo-random step pattern. */
    float keyDetune(int note) const
    {
        const int k = (note - 60) * (note - 60);
        return fineTune + detuneStep * ((float)(k % 13) - 6.5f);
    }

    /** Sets the velocity curve's exponent from a sensitivity of 0..1. */
    void setVelocitySensitivity(float sensitivity)
    {
        velocityExponent = 2.0f * sensitivity + 1.0f;
        if (sensitivity < 0.25f)
            velocityExponent -= 0.75f - 3.0f * sensitivity;
    }

    float sampleRate = 44100.0f, inverseRate = 1.0f / 44100.0f;
    Voice voices[numVoices]{};
    int activeVoices = 0;
    int voiceLimit = 1;
    float volume = 0.2f;
    float velocityExponent = 1;

private:
    using Base::engine;

    void handleMidi(const juce::uint8* data, int size)
    {
        if (size < 3)
            return;
        switch (data[0] & 0xF0)
        {
        case 0x90:
            engine().noteOn(data[1] & 0x7F, data[2] & 0x7F);
            break;
        case 0x80:
            engine().noteOn(data[1] & 0x7F, 0);
            break;
        case 0xB0:
        {
            const int value = data[2] & 0x7F;
            if (data[1] == 7)
                volume = 2e-5f * (float)(value * value);
            else if (data[1] > 122)
            {
                for (auto& voice : voices)
                    voice.envelopeFactor = 0.99f;
                engine().allNotesOff();
            }
            else
                engine().controller(data[1], value);
            break;
        }
        default:
            break;
        }
    }

    const char* const* names;
    float fineTune = 0, detuneStep = 0;
};
