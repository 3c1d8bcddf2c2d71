#include "core/AudioThreads.h"

#include <unistd.h>

#include <atomic>

namespace
{
// A host may run blocks on several threads; the oldest noted gives way to a new one.
constexpr unsigned numNoted = 8;
std::atomic<long> noted[numNoted];
std::atomic<unsigned> nextSlot{0};
std::atomic<long> lastBlockThread{0};

long currentThreadId()
{
    return (long)::gettid();
}
} // namespace

void AudioThreads::noteCurrent() noexcept
{
    // The kernel's id, not pthread_self(): a thread that ends leaves its pthread_t to the next one made.
    const long id = currentThreadId();
    if (lastBlockThread.load(std::memory_order_relaxed) == id)
        return;
    lastBlockThread.store(id, std::memory_order_relaxed);
    for (auto& slot : noted)
        if (slot.load(std::memory_order_relaxed) == id)
            return;
    noted[nextSlot++ % numNoted].store(id, std::memory_order_relaxed);
}

bool AudioThreads::isCurrent() noexcept
{
    const long id = currentThreadId();
    for (auto& slot : noted)
        if (slot.load(std::memory_order_relaxed) == id)
            return true;
    return false;
}
