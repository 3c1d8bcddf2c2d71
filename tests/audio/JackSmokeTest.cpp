#include "audio/JuceAudioSystem.h"

#include "processing/Processor2.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int serverRate = 48000;
constexpr int serverPeriod = 512;

juce::File findOnPath(const juce::String& program)
{
    const auto path = juce::SystemStats::getEnvironmentVariable("PATH", "/usr/bin:/usr/sbin:/bin");
    for (const auto& folder : juce::StringArray::fromTokens(path, ":", ""))
    {
        const auto candidate = juce::File(folder).getChildFile(program);
        if (folder.isNotEmpty() && candidate.existsAsFile() &&
            access(candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// A JACK server with the dummy driver, known by its process id and stopped by it.
class DummyJackServer
{
public:
    DummyJackServer(const juce::File& jackd, const juce::String& name, const juce::File& log)
    {
        const juce::StringArray args{jackd.getFullPathName(),
                                     "--no-realtime",
                                     "-n",
                                     name,
                                     "-d",
                                     "dummy",
                                     "-r",
                                     juce::String(serverRate),
                                     "-p",
                                     juce::String(serverPeriod),
                                     "-C",
                                     "2",
                                     "-P",
                                     "2"};
        std::vector<std::string> storage;
        for (const auto& a : args)
            storage.push_back(a.toStdString());
        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        const auto logPath = log.getFullPathName().toStdString();

        pid = fork();
        if (pid == 0)
        {
            // The server must not outlive the test process, whatever happens to it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
            {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    ~DummyJackServer() { stop(); }

    bool isRunning()
    {
        if (pid <= 0)
            return false;
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            pid = -1;
        return pid > 0;
    }

    void stop()
    {
        if (!isRunning())
            return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 100 && isRunning(); ++i)
            juce::Thread::sleep(50);
        if (isRunning())
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

private:
    pid_t pid = -1;
};

// Points the JACK clients of this process at the test's server, and never at a server they
// would start themselves.
class ScopedJackClientSettings
{
public:
    explicit ScopedJackClientSettings(const juce::String& serverName)
    {
        setenv("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
    }
    ~ScopedJackClientSettings()
    {
        unsetenv("JACK_DEFAULT_SERVER");
        unsetenv("JACK_NO_START_SERVER");
    }
};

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
    std::atomic<int> preparedRate{0}, preparedBlock{0}, lastNumSamples{0}, lastNumInputs{0}, blocks{0};
};

TEST(JackDummyServer, audioSystemOpensJackAtTheServerRateAndBlockAndRunsItsClient)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "JUCE's JACK device updates its active ports while its own callback reads them";
#endif
    const auto jackd = findOnPath("jackd");
    if (jackd == juce::File())
        GTEST_SKIP() << "jackd is not installed, so there is no JACK server to test against";

    // A server name of our own keeps parallel tests and any running server apart.
    const juce::String serverName = "tonverra-test-" + juce::String((int)getpid());
    const ScopedJackClientSettings clientSettings(serverName);
    const auto log = juce::File::createTempFile(".jackd.log");
    DummyJackServer server(jackd, serverName, log);

    // Wait until the server accepts clients (a readiness wait, not a measured duration).
    auto jackType =
        std::unique_ptr<juce::AudioIODeviceType>(juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    ASSERT_NE(jackType, nullptr);
    bool ready = false;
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
        // device learns its connected ports there. The bound only ends a broken run.
        for (int i = 0; i < 600 && client.blocks.load() < CountingClient::wantedBlocks; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        ASSERT_GE(client.blocks.load(), CountingClient::wantedBlocks) << log.loadFileAsString();
        EXPECT_EQ(client.lastNumSamples.load(), serverPeriod);
        EXPECT_EQ(client.lastNumInputs.load(), 2);

        system.removeClient(&client);
    }

    server.stop();
    EXPECT_FALSE(server.isRunning());
    log.deleteFile();
}
} // namespace
