#include "plugin/ChunkMemory.h"

#include <unistd.h>

#include <iterator>
#include <string>

namespace
{
bool threadIsAlive(pid_t thread)
{
    return access(("/proc/self/task/" + std::to_string(thread)).c_str(), F_OK) == 0;
}
} // namespace

void* ChunkMemory::keep(juce::MemoryBlock&& chunk)
{
    const std::lock_guard<std::mutex> guard(lock);
    for (auto i = chunks.begin(); i != chunks.end();)
        i = threadIsAlive(i->first) ? std::next(i) : chunks.erase(i);

    auto& kept = chunks[gettid()];
    kept = std::move(chunk);
    return kept.getData();
}
