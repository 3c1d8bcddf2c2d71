// The JACK servers of the tests themselves: a freewheeling server of a test's own goes on past a client
// that stalls one cycle for longer than the server waits, instead of spinning and filling its log.
#include "support/JackTestServer.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// A client whose cycles stop while it is stalled.
class StallingClient
{
public:
    StallingClient()
    {
        for (int attempt = 0; attempt < 200 && client == nullptr; ++attempt)
        {
            client = jack_client_open("tonverra-test-staller", JackNoStartServer, nullptr);
            if (client == nullptr)
                juce::Thread::sleep(100);
        }
        if (client == nullptr)
            return;
        jack_set_process_callback(client, &StallingClient::process, this);
        jack_activate(client);
    }
    ~StallingClient()
    {
        stalled = false;
        if (client != nullptr)
        {
            jack_set_freewheel(client, 0);
            jack_deactivate(client);
            jack_client_close(client);
        }
    }

    jack_client_t* client = nullptr;
    std::atomic<bool> stalled{false};
    std::atomic<int> cycles{0};

private:
    static int process(jack_nframes_t, void* arg)
    {
        auto& self = *static_cast<StallingClient*>(arg);
        while (self.stalled.load())
            juce::Thread::sleep(1);
        ++self.cycles;
        return 0;
    }
};

int countOf(const juce::String& text, const juce::String& line)
{
    int count = 0;
    for (int at = text.indexOf(line); at >= 0; at = text.indexOf(at + 1, line))
        ++count;
    return count;
}
} // namespace

TEST(JackTestServer, AFreewheelingServerGoesOnPastAStalledClientWithoutFillingItsLog)
{
    jack_test::TestServer server(jack_test::TestServer::Kind::ownFreewheeling);
    if (!server.exists())
        GTEST_SKIP() << "jackd is not installed";
    StallingClient staller;
    ASSERT_NE(staller.client, nullptr) << server.getLog();
    ASSERT_EQ(jack_set_freewheel(staller.client, 1), 0);
    for (int i = 0; i < 600 && staller.cycles.load() == 0; ++i)
        juce::Thread::sleep(100);
    ASSERT_GT(staller.cycles.load(), 0) << server.getLog();

    // The server waits 10 s for the stalled cycle, gives up (it logs a SuspendRefNum error), and waits
    // 10 s for the next one. Until then its log must stay small; a spinning server fills it at tens of
    // MB a second, up to its file size limit, which stops it. The bound only ends a broken run.
    staller.stalled = true;
    for (int i = 0; i < 1200 && server.isOwnServerRunning() && server.getLogSize() < (1 << 20) &&
                    countOf(server.getLog(), "SuspendRefNum error") < 2;
         ++i)
        juce::Thread::sleep(50);
    staller.stalled = false;

    EXPECT_TRUE(server.isOwnServerRunning());
    EXPECT_LT(server.getLogSize(), 64 * 1024);
    EXPECT_EQ(countOf(server.getLog(), "SuspendRefNum error"), 2);
    EXPECT_EQ(countOf(server.getLog(), "JackFreewheelDriver::Process: Process error"), 0);
}
