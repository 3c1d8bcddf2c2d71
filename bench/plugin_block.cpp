// Cost of one host block in the plug-in's host-fed audio system, with a float client and MIDI
// sent at once between blocks.
#include "plugin/ExternalAudioSystem.h"
#include "processing/Processor2.h"

#include <benchmark/benchmark.h>

namespace
{
// A float client that copies each output channel from the input of the same index, or from the
// last input when there are fewer.
class CopyClient : public Processor2
{
public:
    bool wantsFloat() override { return true; }
    bool processFloat(const float* const* in, int numIn, float* const* out, int numOut, int numSamples,
                      juce::MidiBuffer&) override
    {
        for (int ch = 0; ch < numOut; ++ch)
            juce::FloatVectorOperations::copy(out[ch], in[juce::jmin(ch, numIn - 1)], numSamples);
        return true;
    }
};

void hostFedBlock(benchmark::State& state)
{
    const int numSamples = (int)state.range(0);
    ExternalAudioSystem system;
    CopyClient client;
    system.addClient(&client);
    // The system is prepared at 44.1 kHz for the argument's block size, after the client is added.
    system.prepare(44100, numSamples);

    juce::AudioBuffer<float> buffer(2, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    for (auto _ : state)
    {
        // One note-on is queued before every block, so each timed block carries a message.
        // Clearing the buffer afterwards keeps events from piling up across iterations, and the
        // reserved room keeps growth out of the timing.
        system.sendMidiNow(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100));
        system.processBlock(buffer, midi);
        midi.clear();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    system.removeClient(&client);
}
// Host block sizes of 64, 256 and 4096 samples.
BENCHMARK(hostFedBlock)->Arg(64)->Arg(256)->Arg(4096);
} // namespace
