// Cost of one audio block in the device-driven audio system and of the MIDI pipeline.
#include "audio/JuceAudioSystem.h"
#include "processing/MidiProcessor.h"
#include "support/OfflineAudioDevice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace
{
// A client that takes float input and gives float output. Each output channel copies the input of
// the same index, or the last input when there are fewer inputs. With one input and two outputs,
// both outputs get input 0.
class CopyClient : public Processor2
{
public:
    bool acceptsAudioInput() override { return true; }
    bool producesAudioOutput() override { return true; }
    bool wantsFloat() override { return true; }
    bool processFloat(const float* const* in, int numIn, float* const* out, int numOut, int numSamples,
                      juce::MidiBuffer&) override
    {
        for (int ch = 0; ch < numOut; ++ch)
            juce::FloatVectorOperations::copy(out[ch], in[juce::jmin(ch, numIn - 1)], numSamples);
        return true;
    }
};

// Each iteration times one device callback with stereo buffers of the argument's length. A
// controller message is queued before every callback, so each timed block also has one incoming
// message to take in.
void audioSystemBlock(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const int numSamples = (int)state.range(0);
    juce::String error;
    JuceAudioSystem system(256, nullptr, error);
    // The manager's own device is closed so that only the calls below drive the system. An offline
    // two-in, two-out device at 44.1 kHz with 256-sample buffers is handed to it by hand instead.
    system.getDeviceManager()->closeAudioDevice();
    OfflineAudioDevice device("Minimal", 2, 2);
    device.open(3, 3, 44100.0, 256);
    system.audioDeviceAboutToStart(&device);
    CopyClient client;
    system.addClient(&client);

    juce::AudioBuffer<float> in(2, numSamples), out(2, numSamples);
    in.clear();
    for (auto _ : state)
    {
        system.handleIncomingMidiMessage(nullptr, juce::MidiMessage::controllerEvent(1, 7, 100));
        system.audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(),
                                                2, numSamples, {});
        // Keeps the copied output alive so the copy is not optimised away.
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
    system.removeClient(&client);
}
BENCHMARK(audioSystemBlock)->Arg(256)->Arg(4096);

// Events are built once, outside the timed loop. They cycle note-on, pitch wheel and controller
// 120 over channels 1 to 16. For example, i = 5 gives 5 % 3 = 2, a controller on channel 6 with
// value 5 at sample 5.
void midiPipeline(benchmark::State& state)
{
    MidiProcessor processor;
    juce::MidiBuffer in, out;
    // Room is reserved up front so that output growth is not part of the timed passes.
    out.ensureSize(8192);
    for (int i = 0; i < (int)state.range(0); ++i)
        in.addEvent(i % 3 == 0   ? juce::MidiMessage::noteOn(1 + i % 16, 40 + i % 40, (juce::uint8)(i % 128))
                    : i % 3 == 1 ? juce::MidiMessage::pitchWheel(1 + i % 16, (i * 97) % 16384)
                                 : juce::MidiMessage::controllerEvent(1 + i % 16, 120, i % 128),
                    i);
    for (auto _ : state)
    {
        processor.processMidi(in, out, 5.8f);
        // Clearing after each pass makes every call write into an empty buffer of the same
        // capacity.
        out.clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(midiPipeline)->Arg(16)->Arg(256);
} // namespace
