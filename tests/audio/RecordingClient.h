#pragma once

#include "processing/Processor2.h"

#include <functional>
#include <ostream>
#include <vector>

// A client of the audio system that records every call it gets and writes fixed output:
// float channel c gets floatOutput[c], 16-bit channel c gets int16Output[c].
class RecordingClient : public Processor2
{
public:
    // The defaults describe a float client that takes input, writes output and reports success.
    struct Capabilities
    {
        bool acceptsInput = true;
        bool producesOutput = true;
        bool wantsFloat = true;
        bool wantsInt16 = false;
        bool wantsBuffer = false;
        bool result = true;
    };

    struct Call
    {
        char variant; // 'f' float, 'i' 16-bit, 'b' buffer
        int numInputs;
        int numOutputs;
        bool hasInputs;
        bool hasOutputs;
        int numSamples = 0;
        int sampleRate = 0; // buffer variant only

        bool operator==(const Call& o) const
        {
            // Equality ignores numSamples and sampleRate, so expected calls can be written without
            // them.
            return variant == o.variant && numInputs == o.numInputs && numOutputs == o.numOutputs &&
                   hasInputs == o.hasInputs && hasOutputs == o.hasOutputs;
        }

        friend std::ostream& operator<<(std::ostream& os, const Call& c)
        {
            return os << c.variant << " in " << c.numInputs << (c.hasInputs ? "" : "(none)") << " out "
                      << c.numOutputs << (c.hasOutputs ? "" : "(none)");
        }
    };

    struct SeenEvent
    {
        std::vector<juce::uint8> bytes;
        int position;
    };

    RecordingClient() : caps(Capabilities()) {}
    explicit RecordingClient(Capabilities capabilities) : caps(capabilities) {}

    void prepareToPlay(int sampleRate, int blockSize) override
    {
        // Stored as (sample rate, block size), the pair the tests compare against.
        prepares.push_back({sampleRate, blockSize});
    }
    void releaseResources() override { ++releases; }
    bool acceptsAudioInput() override { return caps.acceptsInput; }
    bool producesAudioOutput() override { return caps.producesOutput; }
    bool wantsFloat() override { return caps.wantsFloat; }
    bool wantsInt16() override { return caps.wantsInt16; }
    bool wantsBuffer() override { return caps.wantsBuffer; }

    bool processFloat(const float* const* in, int numIn, float* const* out, int numOut, int numSamples,
                      juce::MidiBuffer& midi) override
    {
        calls.push_back({'f', numIn, numOut, in != nullptr, out != nullptr, numSamples, 0});
        if (numIn > 0)
            lastFloatInput.assign(in[0], in[0] + numSamples);
        for (int ch = 0; ch < numOut; ++ch)
            juce::FloatVectorOperations::fill(out[ch], floatOutput[ch], numSamples);
        seeMidi(midi);
        return caps.result;
    }

    bool processInt16(const short* in, int numIn, short* out, int numOut, int numSamples,
                      juce::MidiBuffer& midi) override
    {
        calls.push_back({'i', numIn, numOut, in != nullptr, out != nullptr, numSamples, 0});
        if (numIn > 0)
            lastInt16Input.assign(in, in + numIn * numSamples);
        for (int i = 0; i < numSamples; ++i)
            for (int ch = 0; ch < numOut; ++ch)
                out[i * numOut + ch] = int16Output[ch];
        seeMidi(midi);
        return caps.result;
    }

    bool processBuffer(juce::AudioBuffer<float>& buffer, int numIn, int numOut, int sampleRate,
                       juce::MidiBuffer& midi, NoteState* notes) override
    {
        // hasInputs is always false here; hasOutputs means the buffer's channel count matches
        // numOut.
        calls.push_back({'b', numIn, numOut, false, buffer.getNumChannels() == numOut, buffer.getNumSamples(),
                         sampleRate});
        bufferGotNotes = notes != nullptr;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), floatOutput[ch],
                                              buffer.getNumSamples());
        seeMidi(midi);
        return caps.result;
    }

    Capabilities caps;
    float floatOutput[2] = {0.25f, -0.5f};
    short int16Output[2] = {16384, -8192};
    // Runs after seeMidi has copied the buffer, so MIDI it adds goes back to the caller but is not
    // in midiSeen.
    std::function<void(juce::MidiBuffer&)> addMidi; // called once per call, after recording

    std::vector<std::pair<int, int>> prepares;
    int releases = 0;
    std::vector<Call> calls;
    std::vector<float> lastFloatInput;
    std::vector<short> lastInt16Input;
    std::vector<std::vector<SeenEvent>> midiSeen; // per call
    bool bufferGotNotes = false;

private:
    // Copies each event's bytes and sample position into one new midiSeen entry per call, even
    // when the buffer is empty, and only then lets addMidi change the buffer.
    void seeMidi(juce::MidiBuffer& midi)
    {
        std::vector<SeenEvent> events;
        for (const auto meta : midi)
            events.push_back(
                {std::vector<juce::uint8>(meta.data, meta.data + meta.numBytes), meta.samplePosition});
        midiSeen.push_back(std::move(events));
        if (addMidi)
            addMidi(midi);
    }
};
