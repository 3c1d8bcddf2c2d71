// The JACK servers of the tests themselves: a freewheeling server of a test's own goes on past a client
// that stalls one cycle for longer than the server waits, instead of spinning and filling its log.
#include "support/JackTestServer.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace
{
// A client that stalls in a cycle of the freewheeling driver once asked to. A cycle that the audio driver
// started before the server began to freewheel, which a busy machine delayed, may still be due then; the
// server spins (and logs) until the client timeout has passed since, which is no stall of the freewheeling
// driver's. So the stall comes in the third cycle begun after the client heard that the server freewheels,
// past the one cycle of the audio driver that can still be due.
//
// Threading: the process and freewheel callbacks run on the client's threads; the flags on any thread.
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
        jack_set_freewheel_callback(client, &StallingClient::freewheel, this);
        jack_activate(client);
    }
    ~StallingClient()
    {
        release();
        if (client != nullptr)
        {
            jack_set_freewheel(client, 0);
            jack_deactivate(client);
            jack_client_close(client);
        }
    }

    void release() { released = true; }

    jack_client_t* client = nullptr;
    std::atomic<bool> stallWhenFreewheeling{false};
    std::atomic<bool> stalling{false};

private:
    static int process(jack_nframes_t, void* arg)
    {
        auto& self = *static_cast<StallingClient*>(arg);
        if (self.freewheeling.load() && self.stallWhenFreewheeling.load() && ++self.cyclesFreewheeling >= 3 &&
            !self.stalling.exchange(true))
            while (!self.released.load())
                juce::Thread::sleep(1);
        return 0;
    }
    static void freewheel(int starting, void* arg)
    {
        static_cast<StallingClient*>(arg)->freewheeling = starting != 0;
    }

    std::atomic<bool> freewheeling{false};
    std::atomic<bool> released{false};
    int cyclesFreewheeling = 0; // on the process thread
};

// Ends the server of the test's own should the test outlive the bound: a client's call that waits for a
// server which no longer answers returns then, and the test ends.
class ServerDeadline
{
public:
    ServerDeadline(const jack_test::TestServer& server, std::chrono::seconds bound)
        : watch(
              [this, &server, bound]
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  if (!ended.wait_for(lock, bound, [this] { return done; }))
                      server.killOwnServer();
              })
    {
    }
    ~ServerDeadline()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        ended.notify_one();
        watch.join();
    }

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watch;
};

bool waitFor(const std::function<bool()>& sign, std::chrono::seconds bound)
{
    for (const auto until = std::chrono::steady_clock::now() + bound; !sign();)
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        juce::Thread::sleep(50);
    }
    return true;
}

// In one pass: the framework's search from an index walks the text from its start each time.
int countOf(const juce::String& text, const char* line)
{
    const std::string whole = text.toStdString();
    int count = 0;
    for (auto at = whole.find(line); at != std::string::npos; at = whole.find(line, at + 1))
        ++count;
    return count;
}
} // namespace

TEST(JackTestServer, AFreewheelingServerGoesOnPastAStalledClientWithoutFillingItsLog)
{
    jack_test::TestServer server(jack_test::TestServer::Kind::ownFreewheeling);
    if (!server.exists())
        GTEST_SKIP() << "jackd is not installed";
    // A normal run takes some 20 s, whatever the machine's load: the server's waits are its own.
    const ServerDeadline deadline(server, std::chrono::seconds(150));
    StallingClient staller;
    // A server that failed may not answer the client's last calls: it goes first.
    const juce::ScopeGuard endAFailedServer{[&]
                                            {
                                                if (::testing::Test::HasFailure())
                                                    server.killOwnServer();
                                            }};
    ASSERT_NE(staller.client, nullptr) << server.getLog();
    staller.stallWhenFreewheeling = true;
    ASSERT_EQ(jack_set_freewheel(staller.client, 1), 0);
    ASSERT_TRUE(waitFor([&] { return staller.stalling.load(); }, std::chrono::seconds(60)))
        << server.getLog();
    const auto stallBegan = server.getLogSize();

    // The server waits 10 s for the stalled cycle, gives up (it logs a SuspendRefNum error), and waits
    // 10 s for the next one. Until then its log must stay small; a spinning server fills it at tens of
    // MB a second, up to its file size limit, which stops it. The bound only ends a broken run.
    juce::String logged;
    waitFor(
        [&]
        {
            logged = server.getLogSince(stallBegan, 64 * 1024);
            return !server.isOwnServerRunning() || logged.length() >= 64 * 1024 ||
                   countOf(logged, "SuspendRefNum error") >= 2;
        },
        std::chrono::seconds(60));
    staller.release();

    EXPECT_TRUE(server.isOwnServerRunning());
    EXPECT_LT(logged.length(), 64 * 1024);
    EXPECT_EQ(countOf(logged, "SuspendRefNum error"), 2) << logged.substring(0, 2000);
    EXPECT_EQ(countOf(logged, "JackFreewheelDriver::Process: Process error"), 0) << logged.substring(0, 2000);
}
