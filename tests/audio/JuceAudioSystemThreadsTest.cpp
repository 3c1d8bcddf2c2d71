/*
 * Stresses JuceAudioSystem from three threads at once: one runs audio blocks, one feeds MIDI
 * input, and the test's own thread adds and removes a client, switches MIDI outputs and sends
 * MIDI. Afterwards the listener's recorded MIDI is checked for order, single delivery and one
 * entry per block.
 */
#include "audio/JuceAudioSystem.h"

#include "audio/RecordingClient.h"
#include "support/FakeMidiOutputDevice.h"
#include "support/OfflineAudioDevice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Blocks, MIDI input and the message thread's changes all at once, as on a live system.
TEST(AudioSystemThreads, blocksRunWhileMidiArrivesAndClientsAndOutputsChange)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::String error;
    JuceAudioSystem system(256, nullptr, error);
    // The manager's device is closed so this test's thread is the only caller of the block
    // callback; the offline device is announced by hand instead.
    system.getDeviceManager()->closeAudioDevice();
    OfflineAudioDevice device("Minimal");
    device.open({}, {}, 44100.0, 256);
    system.audioDeviceAboutToStart(&device);

    RecordingClient listener;
    system.addClient(&listener);

    constexpr int midiMessages = 3000;
    std::atomic<bool> midiDone{false}, changesDone{false};
    std::atomic<int> blocks{0};

    std::thread audioThread(
        [&]
        {
            juce::AudioBuffer<float> in(2, 256), out(2, 256);
            in.clear();
            auto runBlock = [&]
            {
                system.audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), 2,
                                                        out.getArrayOfWritePointers(), 2, 256, {});
                ++blocks;
            };
            while (!(midiDone && changesDone))
                runBlock();
            runBlock(); // take what arrived last
            runBlock();
        });

    std::thread midiThread(
        [&]
        {
            for (int i = 0; i < midiMessages; ++i)
            {
                system.handleIncomingMidiMessage(nullptr,
                                                 juce::MidiMessage::controllerEvent(1, i / 128, i % 128));
                if (i % 50 == 0)
                    std::this_thread::yield();
            }
            midiDone = true;
        });

    FakeMidiOutputDevice::Ptr outputs[] = {new FakeMidiOutputDevice(), new FakeMidiOutputDevice()};
    RecordingClient visitor(RecordingClient::Capabilities{false, true, true, false, false, true});
    for (int round = 0; round < 300; ++round)
    {
        system.addClient(&visitor);
        // Cycles through the first output, the second and none.
        system.setMidiOutput(round % 3 == 2 ? nullptr : outputs[round % 3].get());
        system.sendMidiNow(juce::MidiMessage::allNotesOff(1 + round % 16));
        system.removeClient(&visitor);
    }
    changesDone = true;

    midiThread.join();
    audioThread.join();

    EXPECT_EQ(visitor.prepares.size(), 300u);
    EXPECT_EQ(visitor.releases, 300);

    // Every input message taken arrived once and in order; only the oldest can be dropped. Every message
    // sent reached the blocks once and in order.
    int previous = -1, taken = 0, sentTaken = 0;
    for (const auto& block : listener.midiSeen)
        for (const auto& event : block)
        {
            // Controller 123 is all notes off, so these are the messages sent from the test's
            // thread; their status byte is 0xb0 plus the channel minus one, hence the sentTaken %
            // 16 check.
            if (event.bytes[1] == 123)
            {
                ASSERT_EQ(event.bytes[0], 0xb0 + sentTaken % 16);
                ++sentTaken;
                continue;
            }
            const int index = event.bytes[1] * 128 + event.bytes[2];
            // Strictly increasing indices rule out both duplicates and reordering.
            ASSERT_GT(index, previous);
            previous = index;
            ++taken;
        }
    EXPECT_EQ(previous, midiMessages - 1);
    EXPECT_LE(taken, midiMessages);
    EXPECT_EQ(sentTaken, 300);
    // One entry per block, since each processFloat call records one list, empty or not.
    EXPECT_EQ((int)listener.midiSeen.size(), blocks.load());

    system.removeClient(&listener);
}
} // namespace
