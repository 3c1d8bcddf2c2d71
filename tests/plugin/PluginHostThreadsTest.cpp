// The plug-in library under hosts whose threads come and go: many processing threads taking turns,
// values out of range on them, an editor asked for its size and never opened, and a learned
// controller played with the editor closed.

#include "PluginHome.h"
#include "support/TestPaths.h"
#include "RawHost.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <optional>
#include <thread>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
const juce::File pluginFile{TN_PLUGIN_LIBRARY};
using Clock = std::chrono::steady_clock;

// Waits, without ever sending idle, until the check holds or 5 s have passed.
template <typename Check> bool eventually(Check&& check)
{
    for (const auto until = Clock::now() + std::chrono::seconds(5); Clock::now() < until;)
        if (check())
            return true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return check();
}

// An instance under the host, in a home with the agreement accepted.
class PluginHostThreads : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(host.isOpen()); }

    PluginHome home;
    RawHost host{pluginFile};
};

TEST_F(PluginHostThreads, SixteenWorkersTakingTurnsSetParametersWithoutAllocatingOrWaiting)
{
    host.start(44100.0f, 256);
    const std::vector<float> silence(256, 0.0f);

    // As a host's worker pool runs the instance on whichever worker is free: each worker in turn sets a
    // value, then processes a block, while the host's user-interface thread restores a large state.
    const auto largeState = chunkOf(stateOfManyValues(20000));
    std::atomic<bool> working{true};
    std::thread restoring(
        [&]
        {
            while (working)
                host.setChunk(largeState);
        });
    constexpr int workers = 16, rounds = 50;
    std::mutex turnLock;
    std::condition_variable turnChanged;
    int turn = 0;
    long allocations = 0, waits = 0;
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
        pool.emplace_back(
            [&, w]
            {
                for (int r = 0; r < rounds; ++r)
                {
                    std::unique_lock<std::mutex> lock(turnLock);
                    turnChanged.wait(lock, [&] { return turn % workers == w; });
                    const float value = (float)((r * workers + w) % 100) / 100.0f;
                    std::optional<AllocationCounter> counter;
                    if (AllocationCounter::isAvailable())
                        counter.emplace();
                    std::optional<LockCounter> lockCounter;
                    if (LockCounter::isAvailable())
                        lockCounter.emplace();
                    host.setParameter(8, value);
                    if (lockCounter)
                        waits += lockCounter->getCount();
                    lockCounter.reset();
                    if (counter)
                        allocations += counter->getCount();
                    counter.reset();
                    host.process(silence.data(), 256);
                    ++turn;
                    turnChanged.notify_all();
                }
            });
    for (auto& worker : pool)
        worker.join();
    working = false;
    restoring.join();

    EXPECT_EQ(allocations, 0);
    // Not one lock or wait: a call that waited for the message thread would wait for a whole restore.
    EXPECT_EQ(waits, 0);
    host.setParameter(8, 0.42f);
    EXPECT_TRUE(eventually([&] { return host.getText(effGetParamDisplay, 8) == "42"; }));
}

// A host reads parameters and their texts on any thread, some on their audio thread: while another thread
// restores a large state over and over, neither reading takes a lock or waits, and what it answers is a
// value within 0..1 and its text.
TEST_F(PluginHostThreads, ParametersReadWithoutWaitingWhileAnotherThreadRestoresALargeState)
{
    if (!LockCounter::isAvailable())
        GTEST_SKIP() << "this build cannot count locks";
    host.start(44100.0f, 256);
    const auto largeState = chunkOf(stateOfManyValues(20000)); // and the bend range 9
    std::atomic<bool> working{true};
    std::atomic<int> restores{0};
    std::thread restoring(
        [&]
        {
            while (working)
            {
                host.setChunk(largeState);
                ++restores;
            }
        });
    long waits = 0;
    int reads = 0;
    // Reading goes on until restores have begun and ended around it, or 30 s have passed.
    for (const auto until = Clock::now() + std::chrono::seconds(30); restores < 3 && Clock::now() < until;)
    {
        for (int index = 0; index < 10; ++index)
        {
            LockCounter counter;
            const float value = host.getParameter(index);
            const auto text = host.getText(effGetParamDisplay, index);
            waits += counter.getCount();
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << index << ": " << value;
            EXPECT_TRUE(text.isNotEmpty()) << index;
            ++reads;
        }
    }
    working = false;
    restoring.join();
    EXPECT_GE(restores, 3);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(host.getText(effGetParamDisplay, 4), "9"); // what the restores applied
}

TEST_F(PluginHostThreads, ValuesOutOfRangeReadBackAsTheyWillBeApplied)
{
    host.start(44100.0f, 256);
    const std::vector<float> silence(256, 0.0f);

    const struct
    {
        float sent, readBack;
        const char* text;
    } cases[] = {{0.3f, 0.3f, "30"},
                 {3.0f, 1.0f, "100"},
                 {-2.0f, 0.0f, "0"},
                 {std::nanf(""), 0.0f, "0"}, // a value that is no number changes nothing
                 {INFINITY, 1.0f, "100"}};
    onOtherThread(
        [&]
        {
            host.process(silence.data(), 256); // a processing thread from here on
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.sent);
                host.setParameter(8, c.sent);
                const float answer = host.getParameter(8);
                EXPECT_TRUE(answer >= 0.0f && answer <= 1.0f) << answer;
                EXPECT_FLOAT_EQ(answer, c.readBack);
                EXPECT_TRUE(eventually([&] { return host.getText(effGetParamDisplay, 8) == c.text; }));
                host.process(silence.data(), 256);
            }
        });
}

// The sensitivity that the current recognition set-up's file holds, or -1 while there is none.
float sensitivityInSetUpFile(const PluginHome& home)
{
    const auto files = home.home.quorvane()
                           .getChildFile("TNRecognitionPresets")
                           .findChildFiles(juce::File::findFiles, false, "*.tnsetup");
    if (files.size() != 1)
        return -1.0f;
    const auto tokens = juce::StringArray::fromTokens(files[0].loadFileAsString(), ";", "");
    return tokens.size() > 3 ? tokens[3].getFloatValue() : -1.0f;
}

TEST_F(PluginHostThreads, AnEditorAskedForItsSizeButNotOpenedLeavesTheMessagesRunning)
{
    // Hosts ask for the size before they open the editor, and again after closing it.
    ERect* rect = nullptr;
    ASSERT_EQ(host.getEffect().dispatch(effEditGetRect, 0, 0, &rect), 1);

    // The second change waits for a timer of the plug-in's, as a stream of changes writes a few times a
    // second; no idle comes.
    host.setParameter(0, 0.31f);
    host.setParameter(0, 0.37f);
    EXPECT_TRUE(eventually([&] { return std::abs(sensitivityInSetUpFile(home) - 0.37f) < 1.0e-4f; }))
        << sensitivityInSetUpFile(home);

    // Closed, then asked for its size again, as hosts do: the messages still run.
    host.getEffect().dispatch(effEditClose);
    ASSERT_EQ(host.getEffect().dispatch(effEditGetRect, 0, 0, &rect), 1);
    host.setParameter(0, 0.41f);
    host.setParameter(0, 0.45f);
    EXPECT_TRUE(eventually([&] { return std::abs(sensitivityInSetUpFile(home) - 0.45f) < 1.0e-4f; }))
        << sensitivityInSetUpFile(home);
}

// Plays CC 20 on an audio thread of the host's, a message every 10 ms for 2 s, rising to the last value
// given, while the host's user-interface thread keeps setting another parameter and reading its text.
void playController(RawHost& host, int lastValue)
{
    const std::vector<float> silence(441, 0.0f);
    std::atomic<bool> playing{true};
    auto audio = std::async(
        std::launch::async,
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                const int value = lastValue * (i + 1) / 200;
                host.process(silence.data(), 441, {{17, juce::MidiMessage::controllerEvent(1, 20, value)}});
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            playing = false;
        });
    auto ui = std::async(std::launch::async,
                         [&]
                         {
                             for (int i = 0; playing; ++i)
                             {
                                 host.setParameter(7, (float)(i % 10) / 10.0f);
                                 host.getText(effGetParamDisplay, 7);
                                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                             }
                         });
    // A host that deadlocks never gets here: end the run rather than hang it.
    if (audio.wait_for(std::chrono::seconds(60)) != std::future_status::ready ||
        ui.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the host's threads deadlocked";
        std::_Exit(1);
    }
}

TEST_F(PluginHostThreads, ALearnedControllerWorksWithTheEditorClosedAndTheHostIsTold)
{
    host.setChunk(chunkOf("<Tonverra><VALUE name=\"instrument-gain-cc\" val=\"20\"/></Tonverra>"));
    host.start(44100.0f, 441);
    // The host's automation handler takes the lock it holds around its own parameter calls.
    host.lockAroundParameters();
    const int automationsBefore = host.getAutomationCount();

    playController(host, 100);

    EXPECT_TRUE(eventually([&] { return host.getText(effGetParamDisplay, 8) == "79"; }))
        << host.getText(effGetParamDisplay, 8);
    EXPECT_NEAR(host.getParameter(8), 100.0f / 127.0f, 0.01f);
    EXPECT_GT(host.getAutomationCount(), automationsBefore);
}
} // namespace

#endif
