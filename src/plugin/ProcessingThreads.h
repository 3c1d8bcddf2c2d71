#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// The threads a host has processed audio on, so that a call arriving on one of them is known to be
// on a real-time thread (hosts send automation from their processing threads, some from several).
// The newest few are kept; an older one is forgotten once more threads than that have processed.
//
// Threading: mark and contains from any thread, without lock or allocation.
class ProcessingThreads
{
public:
    void mark()
    {
        const auto self = juce::Thread::getCurrentThreadId();
        if (contains(self))
            return;
        const auto slot = (size_t)(next.fetch_add(1) % ids.size());
        ids[slot].store(self);
    }

    bool containsCurrent() const { return contains(juce::Thread::getCurrentThreadId()); }

private:
    bool contains(juce::Thread::ThreadID id) const
    {
        for (const auto& entry : ids)
            if (entry.load() == id)
                return true;
        return false;
    }

    std::array<std::atomic<juce::Thread::ThreadID>, 8> ids{};
    std::atomic<unsigned> next{0};
};
