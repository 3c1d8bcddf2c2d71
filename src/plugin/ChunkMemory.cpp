#include "plugin/ChunkMemory.h"

#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
// Every memory's chunks, by memory and thread. Never destroyed: a host thread may end after the
// process has begun destroying its statics.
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
    static auto* all = new KeptChunks();
    return *all;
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
