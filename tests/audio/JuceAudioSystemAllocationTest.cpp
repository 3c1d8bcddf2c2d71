#include "audio/JuceAudioSystem.h"

#include "processing/Processor2.h"

#include "support/AllocationCounter.h"
#include "support/OfflineAudioDevice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// A MIDI output that only counts, so that the count is all the test sees of its work.
class CountingMidiOutput : public MidiOutputDevice
{
public:
    void sendMessageNow(const juce::MidiMessage&) override { ++sent; }
    std::atomic<int> sent{0};
};

// A duplex client that writes its output and adds MIDI, like the player does.
class BusyClient : public Processor2
{
public:
    bool acceptsAudioInput() override { return true; }
    bool producesAudioOutput() override { return true; }
    bool wantsFloat() override { return true; }
    bool wantsInt16() override { return true; }
    bool wantsBuffer() override { return true; }

    bool processFloat(const float* const* in, int numIn, float* const* out, int numOut, int numSamples,
                      juce::MidiBuffer& midi) override
    {
        for (int ch = 0; ch < numOut; ++ch)
            if (numIn > 0)
                juce::FloatVectorOperations::copy(out[ch], in[juce::jmin(ch, numIn - 1)], numSamples);
            else
                juce::FloatVectorOperations::clear(out[ch], numSamples);
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), numSamples / 2);
        return false; // so that the input and output passes run as well
    }
    bool processInt16(const short*, int, short* out, int numOut, int numSamples, juce::MidiBuffer&) override
    {
        if (out != nullptr)
            std::fill(out, out + numOut * numSamples, (short)0);
        return out != nullptr;
    }
    bool processBuffer(juce::AudioBuffer<float>& buffer, int, int, int, juce::MidiBuffer& midi,
                       NoteState*) override
    {
        buffer.clear();
        midi.addEvent(juce::MidiMessage::pitchWheel(1, 9000), 0);
        return true;
    }
};

TEST(AudioSystemAllocation, blockAllocatesNothingOnceRunning)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::String error;
    JuceAudioSystem system(256, nullptr, error);
    system.getDeviceManager()->closeAudioDevice();
    OfflineAudioDevice device("Minimal");
    device.open({}, {}, 44100.0, 1024);
    system.audioDeviceAboutToStart(&device);

    BusyClient client;
    system.addClient(&client);
    juce::ReferenceCountedObjectPtr<CountingMidiOutput> output = new CountingMidiOutput();
    system.setMidiOutput(output.get());

    juce::AudioBuffer<float> in(2, 1024), out(4, 1024);
    in.clear();
    auto runBlock = [&]
    {
        for (int i = 0; i < 20; ++i)
            system.handleIncomingMidiMessage(nullptr, juce::MidiMessage::controllerEvent(1, 7, i));
        for (int channel = 1; channel <= 16; ++channel)
            system.sendMidiNow(juce::MidiMessage::controllerEvent(channel, 123, 0));
        system.audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(),
                                                4, 1024, {});
    };

    runBlock(); // the framework's read/write lock sizes its reader list once
    long allocations = 0;
    {
        AllocationCounter counter;
        for (int block = 0; block < 100; ++block)
            runBlock();
        allocations = counter.getCount();
    }

    EXPECT_EQ(allocations, 0);
    // 20 inputs, 16 sent, a note from each of the three float calls and a bend from the buffer call.
    EXPECT_EQ(output->sent.load(), 101 * 40);
    system.removeClient(&client);
    system.setMidiOutput(nullptr);
}
} // namespace
