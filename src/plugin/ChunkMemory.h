#pragma once

#include <juce_core/juce_core.h>

// The state chunks handed to a host, one per calling thread. A host reads the memory a call returns
// after the call has returned, so each chunk stays where it is until the same thread asks again or
// ends, however many threads save at the same time (an autosave on a worker thread while the user
// saves). A thread that ends lets go of its own chunks itself, after its last read of them; the rest go
// with this memory.
//
// Threading: any thread; keep and the destructor hold a short process-wide lock.
class ChunkMemory
{
public:
    ChunkMemory() = default;
    ~ChunkMemory();
    ChunkMemory(const ChunkMemory&) = delete;
    ChunkMemory& operator=(const ChunkMemory&) = delete;

    /** Keeps the chunk for the calling thread, in place of its previous one, and answers where it lies. */
    void* keep(juce::MemoryBlock&& chunk);
};
