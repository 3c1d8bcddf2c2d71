/*
 * Starts a private dummy JACK server at a fixed rate and period, waits until JACK lists its
 * devices, then opens the audio system on them from a saved device setup and checks that it takes
 * on the server's rate and period. A counting client added to the system must then be prepared
 * with those values and run at least wantedBlocks blocks of exactly one period with two inputs,
 * while the test pumps the message loop. The server is stopped and its log deleted at the end, and
 * the log is printed when startup or block counting fails.
 */
#include "audio/JuceAudioSystem.h"

#include "processing/Processor2.h"
#include "support/JackTestServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace
{
// The system must report these and prepare its clients with them, not with the 256 passed to its
// constructor.
constexpr int serverRate = 48000;
constexpr int serverPeriod = 512;

using jack_test::DummyJackServer;
using jack_test::findOnPath;
using jack_test::ScopedJackClientSettings;

class CountingClient : public Processor2
{
public:
    bool acceptsAudioInput() override { return true; }
    bool producesAudioOutput() override { return true; }
    bool wantsFloat() override { return true; }

    void prepareToPlay(int sampleRate, int blockSize) override
    {
        preparedRate = sampleRate;
        preparedBlock = blockSize;
    }

    bool processFloat(const float* const*, int numIn, float* const* out, int numOut, int numSamples,
                      juce::MidiBuffer&) override
    {
        lastNumSamples = numSamples;
        lastNumInputs = numIn;
        for (int ch = 0; ch < numOut; ++ch)
            juce::FloatVectorOperations::clear(out[ch], numSamples);
        ++blocks;
        return true;
    }

    static constexpr int wantedBlocks = 50;
    // Atomic because blocks update these on the JACK thread while the test thread polls them
    // between message-loop runs.
    std::atomic<int> preparedRate{0}, preparedBlock{0}, lastNumSamples{0}, lastNumInputs{0}, blocks{0};
};

TEST(JackDummyServer, audioSystemOpensJackAtTheServerRateAndBlockAndRunsItsClient)
{
    const auto jackd = findOnPath("jackd");
    if (jackd == juce::File())
        GTEST_SKIP() << "jackd is not installed, so there is no JACK server to test against";

    // A server name of our own keeps parallel tests and any running server apart.
    const juce::String serverName = "tonverra-test-" + juce::String((int)getpid());
    const ScopedJackClientSettings clientSettings(serverName);
    const auto log = juce::File::createTempFile(".jackd.log");
    DummyJackServer server(jackd, serverName, log, serverRate, serverPeriod);

    // Wait until the server accepts clients (a readiness wait, not a measured duration).
    auto jackType =
        std::unique_ptr<juce::AudioIODeviceType>(juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    ASSERT_NE(jackType, nullptr);
    bool ready = false;
    // Up to 200 scans 100 ms apart, about 20 s, ending early once a device appears or the server
    // process has exited.
    for (int attempt = 0; attempt < 200 && !ready && server.isRunning(); ++attempt)
    {
        jackType->scanForDevices();
        ready = !jackType->getDeviceNames(false).isEmpty();
        if (!ready)
            juce::Thread::sleep(100);
    }
    ASSERT_TRUE(ready) << "the dummy JACK server did not come up:\n" << log.loadFileAsString();

    {
        juce::ScopedJuceInitialiser_GUI juceRuntime;
        juce::XmlElement saved("DEVICESETUP");
        saved.setAttribute("deviceType", "JACK");
        saved.setAttribute("audioOutputDeviceName", jackType->getDeviceNames(false)[0]);
        saved.setAttribute("audioInputDeviceName", jackType->getDeviceNames(true)[0]);
        juce::String error;
        // Built from the saved setup, so it opens the JACK devices named there rather than the
        // machine's default device.
        JuceAudioSystem system(256, &saved, error);

        auto* manager = system.getDeviceManager();
        EXPECT_EQ(manager->getCurrentAudioDeviceType(), "JACK");
        ASSERT_NE(manager->getCurrentAudioDevice(), nullptr) << error;
        EXPECT_EQ(error, juce::String());
        EXPECT_EQ(system.getSampleRate(true), serverRate);
        EXPECT_EQ(system.getBlockSize(true), serverPeriod);

        CountingClient client;
        system.addClient(&client);
        EXPECT_EQ(client.preparedRate.load(), serverRate);
        EXPECT_EQ(client.preparedBlock.load(), serverPeriod);

        // The server's clock drives the blocks. The message loop must run meanwhile: the JACK
        // device learns its connected ports there, later than its first blocks on a busy machine, so
        // the wait is for both inputs as well. The bound only ends a broken run.
        for (int i = 0; i < 600 && (client.blocks.load() < CountingClient::wantedBlocks ||
                                    client.lastNumInputs.load() != 2);
             ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        ASSERT_GE(client.blocks.load(), CountingClient::wantedBlocks) << log.loadFileAsString();
        EXPECT_EQ(client.lastNumSamples.load(), serverPeriod);
        EXPECT_EQ(client.lastNumInputs.load(), 2);

        // The client is declared after the system, so it would be destroyed first; removing it
        // here stops blocks from reaching it once it is gone.
        system.removeClient(&client);
    }

    // The audio system and JUCE runtime have left scope by now, so no client is attached when the
    // server stops.
    server.stop();
    EXPECT_FALSE(server.isRunning());
    log.deleteFile();
}
} // namespace
