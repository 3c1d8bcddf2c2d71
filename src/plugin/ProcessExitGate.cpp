#include "plugin/ProcessExitGate.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
std::atomic<int> blocksInFlight{0};
std::atomic<bool> closed{false};
// A block takes milliseconds; a host whose audio thread hangs does not keep its process from ending.
constexpr auto longestWait = std::chrono::seconds(1);
} // namespace

ProcessExitGate::Block::Block()
{
    // Counted before the look at the gate, so that close() either waits for this block or this block
    // sees the gate closed.
    ++blocksInFlight;
    admitted = !closed.load();
    if (!admitted)
        --blocksInFlight;
}

ProcessExitGate::Block::~Block()
{
    if (admitted)
        --blocksInFlight;
}

void ProcessExitGate::close()
{
    closed = true;
    const auto until = std::chrono::steady_clock::now() + longestWait;
    while (blocksInFlight.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
