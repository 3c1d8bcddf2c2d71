#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <map>
#include <mutex>

// The state chunks handed to a host, one per calling thread. A host reads the memory a call returns
// after the call has returned, so each chunk stays where it is until the same thread asks again or
// has ended, however many threads save at the same time (an autosave on a worker thread while the
// user saves).
//
// Threading: any thread; keep holds a short lock of its own.
class ChunkMemory
{
public:
    /** Keeps the chunk for the calling thread, in place of its previous one, and answers where it lies. */
    void* keep(juce::MemoryBlock&& chunk);

private:
    std::mutex lock;
    std::map<pid_t, juce::MemoryBlock> chunks; // by the kernel's id of the calling thread
};
