#include "plugin/ChunkMemory.h"

#include <pthread.h>

#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
void letGoOfThreadsChunks(void*);

// Every memory's chunks, by memory and thread. A static of the library, not a heap block: a host that
// unloads the plug-in takes it along. A thread's end is heard through a thread key rather than a
// thread_local with a destructor, which would keep the library loaded until that thread ended; the key
// goes with the library, and with it every call back into it.
struct KeptChunks
{
    KeptChunks() { keyMade = pthread_key_create(&threadEnd, letGoOfThreadsChunks) == 0; }
    ~KeptChunks()
    {
        if (keyMade)
            pthread_key_delete(threadEnd);
    }

    std::mutex lock;
    std::map<std::pair<const ChunkMemory*, std::thread::id>, juce::MemoryBlock> chunks;
    pthread_key_t threadEnd{};
    bool keyMade = false;

    template <typename Predicate> void eraseIf(Predicate&& predicate)
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (auto i = chunks.begin(); i != chunks.end();)
            i = predicate(i->first) ? chunks.erase(i) : std::next(i);
    }
};

// Made as the library loads, so that it outlives the exit handler, which waits for the state calls in
// flight before the statics made later go.
KeptChunks keptChunks;

KeptChunks& kept()
{
    return keptChunks;
}

// As a thread that saved ends, it lets go of its own chunks.
void letGoOfThreadsChunks(void*)
{
    const auto self = std::this_thread::get_id();
    kept().eraseIf([self](const auto& key) { return key.second == self; });
}
} // namespace

ChunkMemory::~ChunkMemory()
{
    kept().eraseIf([this](const auto& key) { return key.first == this; });
}

void* ChunkMemory::keep(juce::MemoryBlock&& chunk)
{
    auto& all = kept();
    if (all.keyMade)
        pthread_setspecific(all.threadEnd, &all); // any value but null: this thread has chunks
    const std::lock_guard<std::mutex> guard(all.lock);
    auto& block = all.chunks[{this, std::this_thread::get_id()}];
    block = std::move(chunk);
    return block.getData();
}
