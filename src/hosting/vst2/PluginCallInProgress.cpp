#include "hosting/vst2/PluginCallInProgress.h"

#include <atomic>
#include <pthread.h>

namespace
{
// More threads than call plug-ins at once: the message thread, the audio threads, a few workers.
constexpr int numEntries = 64;
std::atomic<pthread_t> threads[numEntries];
std::atomic<int> slots[numEntries];

int entryOf(pthread_t thread) noexcept
{
    for (int i = 0; i < numEntries; ++i)
        if (threads[i].load(std::memory_order_relaxed) == thread)
            return i;
    return -1;
}
} // namespace

PluginCallInProgress::Scope::Scope(int slot) noexcept
{
    if (slot < 0)
        return;
    const pthread_t self = pthread_self();
    entry = entryOf(self);
    if (entry >= 0)
    {
        previous = slots[entry].load(std::memory_order_relaxed);
        slots[entry].store(slot, std::memory_order_relaxed);
        return;
    }
    for (int i = 0; i < numEntries && entry < 0; ++i)
    {
        pthread_t none{};
        if (threads[i].load(std::memory_order_relaxed) == none &&
            threads[i].compare_exchange_strong(none, self, std::memory_order_relaxed))
            entry = i;
    }
    if (entry >= 0)
        slots[entry].store(slot, std::memory_order_relaxed);
}

PluginCallInProgress::Scope::~Scope()
{
    if (entry < 0)
        return;
    if (previous >= 0)
    {
        slots[entry].store(previous, std::memory_order_relaxed);
        return;
    }
    // The entry goes back to the table: a thread that ends leaves its pthread_t to the next one made.
    slots[entry].store(-1, std::memory_order_relaxed);
    threads[entry].store(pthread_t{}, std::memory_order_relaxed);
}

int PluginCallInProgress::current() noexcept
{
    const int entry = entryOf(pthread_self());
    return entry >= 0 ? slots[entry].load(std::memory_order_relaxed) : -1;
}
