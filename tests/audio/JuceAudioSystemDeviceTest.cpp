/*
 * Tests JuceAudioSystem through its own device manager, switched to an offline device type so
 * blocks run without sound hardware. The tests expect a client to be prepared as soon as it is
 * added, with the running device's rate and block size, so openOffline comes before addClient.
 * HalvingClient writes half its input, so captured output can be checked sample by sample against
 * the input signal.
 */
#include "audio/JuceAudioSystem.h"

#include "audio/RecordingClient.h"
#include "support/OfflineAudioDevice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Copies input channel c, halved, to output channel c.
class HalvingClient : public RecordingClient
{
public:
    bool processFloat(const float* const* in, int numIn, float* const* out, int numOut, int numSamples,
                      juce::MidiBuffer& midi) override
    {
        // The base call comes first: it records the call and its MIDI but also fills every output
        // with a fixed value, which the loop below then overwrites.
        RecordingClient::processFloat(in, numIn, out, numOut, numSamples, midi);
        for (int ch = 0; ch < numOut; ++ch)
            for (int i = 0; i < numSamples; ++i)
                out[ch][i] = ch < numIn ? in[ch][i] * 0.5f : 0.0f;
        return true;
    }
};

float testSignal(int channel, juce::int64 frame)
{
    // Each channel has its own frequency, so a swapped channel fails the comparison; for channel 1
    // at frame 100 this is sin(2) * 0.8, about 0.727.
    return (float)std::sin(0.01 * (double)frame * (channel + 1)) * 0.8f;
}

// Points the audio system's own device manager at the offline device type.
OfflineAudioDevice* openOffline(JuceAudioSystem& system, double rate, int blockSize)
{
    auto* manager = system.getDeviceManager();
    manager->addAudioDeviceType(std::make_unique<OfflineAudioDeviceType>());
    manager->setCurrentAudioDeviceType("Offline", true);

    auto setup = manager->getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = OfflineAudioDeviceType::deviceName;
    setup.sampleRate = rate;
    setup.bufferSize = blockSize;
    // Defaults are turned off so the two explicit ranges apply: setRange(0, 2, true) turns on
    // channels 0 and 1.
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange(0, 2, true);
    setup.outputChannels.setRange(0, 2, true);
    // An empty string from setAudioDeviceSetup means the setup was applied.
    const auto result = manager->setAudioDeviceSetup(setup, true);
    EXPECT_EQ(result, juce::String());
    // Null if the manager is not running the offline device; each caller asserts against that.
    return dynamic_cast<OfflineAudioDevice*>(manager->getCurrentAudioDevice());
}

TEST(AudioSystemDeviceManager, runsAThousandBlocksAt44100And256)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::String error;
    JuceAudioSystem system(256, nullptr, error);
    auto* device = openOffline(system, 44100.0, 256);
    ASSERT_NE(device, nullptr);

    HalvingClient client;
    system.addClient(&client);
    ASSERT_EQ(client.prepares.size(), 1u);
    EXPECT_EQ(client.prepares[0], std::make_pair(44100, 256));
    EXPECT_EQ(system.getSampleRate(true), 44100);
    EXPECT_EQ(system.getBlockSize(true), 256);
    EXPECT_EQ(system.getNumActiveChannels(true), 2);
    EXPECT_EQ(system.getNumActiveChannels(false), 2);

    device->runBlocks(1000, testSignal);

    ASSERT_EQ(client.calls.size(), 1000u);
    for (const auto& call : client.calls)
        ASSERT_EQ(call.numSamples, 256);
    ASSERT_EQ(device->captured.size(), 2u);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& out = device->captured[(size_t)ch];
        // 1000 blocks of 256 frames give 256000 samples per channel.
        ASSERT_EQ(out.size(), 256000u);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], testSignal(ch, (juce::int64)i) * 0.5f) << "channel " << ch << " sample " << i;
    }
    const float load = system.getCpuLoad();
    EXPECT_GE(load, 0.0f);
    EXPECT_LE(load, 1.0f);

    system.removeClient(&client);
}

TEST(AudioSystemDeviceManager, restartsReleaseAndPrepareClientsWithTheNewRateAndBlock)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::String error;
    JuceAudioSystem system(256, nullptr, error);
    ASSERT_NE(openOffline(system, 44100.0, 256), nullptr);

    HalvingClient client;
    system.addClient(&client);

    auto* manager = system.getDeviceManager();
    auto setup = manager->getAudioDeviceSetup();
    setup.sampleRate = 48000.0;
    setup.bufferSize = 512;
    // Changing rate and block with a client attached is expected to release the client once and
    // prepare it again with 48000 and 512.
    ASSERT_EQ(manager->setAudioDeviceSetup(setup, true), juce::String());

    EXPECT_EQ(client.releases, 1);
    ASSERT_EQ(client.prepares.size(), 2u);
    EXPECT_EQ(client.prepares[1], std::make_pair(48000, 512));
    EXPECT_EQ(system.getSampleRate(true), 48000);
    EXPECT_EQ(system.getBlockSize(true), 512);

    auto* device = dynamic_cast<OfflineAudioDevice*>(manager->getCurrentAudioDevice());
    ASSERT_NE(device, nullptr);
    device->runBlocks(20, testSignal);
    ASSERT_EQ(client.calls.size(), 20u);
    EXPECT_EQ(client.calls.back().numSamples, 512);

    manager->closeAudioDevice();
    EXPECT_EQ(client.releases, 2);
    // Reopening the last device prepares the client a third time, with the setup kept from before
    // the close.
    manager->restartLastAudioDevice();
    ASSERT_EQ(client.prepares.size(), 3u);
    EXPECT_EQ(client.prepares[2], std::make_pair(48000, 512));

    system.removeClient(&client);
    EXPECT_EQ(client.releases, 3);
}

TEST(AudioSystemDeviceManager, destroyingTheSystemReleasesItsClients)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::String error;
    // Declared before the system so it outlives it, and its release count can be read after the
    // system's destructor has run.
    HalvingClient client;
    {
        JuceAudioSystem system(256, nullptr, error);
        ASSERT_NE(openOffline(system, 44100.0, 256), nullptr);
        system.addClient(&client);
    }
    EXPECT_EQ(client.releases, 1);
}

TEST(AudioSystemWithoutDevice, reportsAClearErrorAndKeepsWorking)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::String error = "untouched";
    JuceAudioSystem system(256, nullptr, error);
    // The test needs the constructor to have found no device, so a machine with one skips it.
    if (system.getDeviceManager()->getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "this machine has an audio device";

    EXPECT_TRUE(error.isNotEmpty());
    EXPECT_NE(error, "untouched");
    EXPECT_EQ(system.getLastError(), error);
    EXPECT_EQ(system.getSampleRate(true), 0);
    EXPECT_NE(system.getInternalAudioSystem(), nullptr);

    RecordingClient client;
    system.addClient(&client);
    ASSERT_EQ(client.prepares.size(), 1u);
    // With no device the client is still prepared, at rate 0.
    EXPECT_EQ(client.prepares[0].first, 0);

    system.sendMidiNow(juce::MidiMessage::allNotesOff(1));
    const float load = system.getCpuLoad();
    EXPECT_GE(load, 0.0f);
    EXPECT_LE(load, 1.0f);
    system.removeClient(&client);
    EXPECT_EQ(client.releases, 1);
}
} // namespace
