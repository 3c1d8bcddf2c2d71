#include "core/DetachedLogWriter.h"

#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Whoever adds lines waits for nothing while the log is stuck (a thread in a write to a disk that does not
// answer holds its lock), also while the writer itself is stuck in writing a line, and the lines reach the
// log in the order they were added once it takes them, also those added before the writer went.
TEST(DetachedLogWriter, AddingWaitsForNoStuckLogAndTheLinesComeInOrder)
{
    struct Log
    {
        std::mutex lock;
        std::condition_variable released;
        bool stuck = true;
        std::atomic<bool> writing{false};
        std::vector<juce::String> lines;
    };
    const auto log = std::make_shared<Log>();
    std::atomic<bool> writerStuck{false}, added{false};
    std::thread adder(
        [&]
        {
            DetachedLogWriter writer(
                [log](const juce::String& line)
                {
                    log->writing = true;
                    std::unique_lock<std::mutex> hold(log->lock);
                    log->released.wait(hold, [&] { return !log->stuck; });
                    log->lines.push_back(line);
                });
            writer.add("line 0");
            writerStuck = waitFor([&] { return log->writing.load(); }, 30000);
            for (int i = 1; i < 100; ++i)
                writer.add("line " + juce::String(i));
            added = true;
        });
    EXPECT_TRUE(waitFor([&] { return added.load(); }, 30000)) << "adding waited for the stuck log";
    EXPECT_TRUE(writerStuck.load()) << "the writer never took the first line";
    {
        const std::lock_guard<std::mutex> hold(log->lock);
        log->stuck = false;
    }
    log->released.notify_all();
    adder.join();
    ASSERT_TRUE(waitFor(
        [&]
        {
            const std::lock_guard<std::mutex> hold(log->lock);
            return log->lines.size() == 100;
        },
        30000));
    const std::lock_guard<std::mutex> hold(log->lock);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(log->lines[(size_t)i], "line " + juce::String(i));
}
