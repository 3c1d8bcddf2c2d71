#include "plugin/ChunkMemory.h"

#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
// Every memory's chunks, by memory and thread. A static of the library, not a heap block: a host that
// unloads the plug-in takes it along (the C++ runtime keeps the library loaded while a thread that saved
// has yet to end).
struct KeptChunks
{
    std::mutex lock;
    std::map<std::pair<const ChunkMemory*, std::thread::id>, juce::MemoryBlock> chunks;

    template <typename Predicate> void eraseIf(Predicate&& predicate)
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (auto i = chunks.begin(); i != chunks.end();)
            i = predicate(i->first) ? chunks.erase(i) : std::next(i);
    }
};

KeptChunks& kept()
{
    static KeptChunks all;
    return all;
}

// Made on a thread's first save; as the thread ends, it lets go of that thread's chunks.
struct ThreadEnd
{
    ~ThreadEnd()
    {
        const auto self = std::this_thread::get_id();
        kept().eraseIf([self](const auto& key) { return key.second == self; });
    }
};
} // namespace

ChunkMemory::~ChunkMemory()
{
    kept().eraseIf([this](const auto& key) { return key.first == this; });
}

void* ChunkMemory::keep(juce::MemoryBlock&& chunk)
{
    thread_local ThreadEnd threadEnd;
    (void)threadEnd;
    auto& all = kept();
    const std::lock_guard<std::mutex> guard(all.lock);
    auto& block = all.chunks[{this, std::this_thread::get_id()}];
    block = std::move(chunk);
    return block.getData();
}
