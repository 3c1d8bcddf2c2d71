// The gate that keeps a host's blocks out of a process that is ending: closing it waits for the block in
// flight, for one that never ends only a while, and no block gets in after.

#include "plugin/ProcessExitGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// Closing the gate for good, in a process of its own: ends it with 0 when close() came back after the
// block in flight ended, or before a generous bound for a block that hangs, and no later block got in.
[[noreturn]] void closeWithABlockInFlight(std::chrono::milliseconds blockLasts, bool blockHangs)
{
    static std::atomic<bool> entered{false}, ended{false};
    std::thread(
        [blockLasts]
        {
            const ProcessExitGate::Block block;
            entered = block.mayRun();
            std::this_thread::sleep_for(blockLasts);
            ended = true;
        })
        .detach();
    while (!entered)
        std::this_thread::yield();

    const auto start = std::chrono::steady_clock::now();
    ProcessExitGate::close();
    const auto waited = std::chrono::steady_clock::now() - start;
    const ProcessExitGate::Block later;
    const bool waitedRight = blockHangs ? waited < 5s : ended.load();
    std::_Exit(waitedRight && !later.mayRun() ? 0 : 1);
}

TEST(ProcessExitGate, ClosingWaitsForTheBlockInFlightAndLetsNoBlockInAfter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* name;
        std::chrono::milliseconds blockLasts;
        bool blockHangs;
    } cases[] = {{"a block that ends", 100ms, false}, {"a block that hangs", 60s, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(closeWithABlockInFlight(c.blockLasts, c.blockHangs), ::testing::ExitedWithCode(0), "");
    }
}
} // namespace
