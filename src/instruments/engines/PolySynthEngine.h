#pragma once

#include "instruments/engines/ProgramTableEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

// What the DX10 and JX10 engines share besides their programs: the sample rate, eight voices and the
// state the wrappers and tests read, and the reading of a block's channel messages. Engine is the
// derived engine; a new sample rate ends in its update(), as a program change does.
//
// Threading: setSampleRate runs on the message thread and writes without a lock (a nonsense rate is
// ignored); the engine's process reads the rate on the audio thread. Nothing here allocates or blocks.
template <typename Engine, typename Voice, int NumParameters, int NumPrograms>
class PolySynthEngine : public ProgramTableEngine<Engine, NumParameters, NumPrograms>
{
public:
    static constexpr int numVoices = 8;

    void setSampleRate(float rate)
    {
        if (!(rate >= 1000.0f && rate <= 1.0e6f)) // a host's zero or nonsense rate keeps the last good one
            return;
        sampleRate = rate;
        this->engine().update();
    }

    const Voice& getVoice(int i) const { return voices[i]; }
    int getActiveVoices() const { return activeVoices; }
    bool isSustained() const { return sustain; }
    float getLfoStep() const { return lfoStep; }

protected:
    PolySynthEngine() = default;

    /** Calls handle(type, data1, data2) for every message of midi that has data: type is the status
        byte's high nibble, the data bytes are cut to 7 bits and data2 is 0 when the message has none. */
    template <typename Handler>
    static void forEachChannelMessage(const juce::MidiBuffer& midi, Handler&& handle)
    {
        for (const auto metadata : midi)
        {
            if (metadata.numBytes < 2)
                continue;
            const juce::uint8* data = metadata.data;
            handle(data[0] & 0xF0, data[1] & 0x7F, metadata.numBytes > 2 ? data[2] & 0x7F : 0);
        }
    }

    /** The pitch wheel's position from its two data bytes: -8192 (down) to 8191 (up). */
    static int bendPosition(int lsb, int msb) { return (msb - 64) * 128 + lsb; }

    static void writeSilence(float** outputs, int numSamples)
    {
        std::fill(outputs[0], outputs[0] + numSamples, 0.0f);
        std::fill(outputs[1], outputs[1] + numSamples, 0.0f);
    }

    float sampleRate = 44100.0f;
    Voice voices[numVoices]{};
    bool sustain = false;
    int activeVoices = 0;
    float bendFactor = 1, lfoStep = 0;
};
