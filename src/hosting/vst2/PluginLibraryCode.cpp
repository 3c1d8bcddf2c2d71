#include "hosting/vst2/PluginLibraryCode.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace
{
constexpr int maxLibraries = 16; // a plug-in's file and the libraries it brought

struct Slot
{
    std::atomic<bool> inUse{false};
    std::atomic<bool> unloaded{false}; // the library went, its ranges and name are kept for the report
    std::atomic<int> numLibraries{0};
    LibraryCode code[maxLibraries];
    char name[256] = {};
    std::atomic<bool> hosted{false};
    char hostedAs[1024] = {};

    bool contains(const void* address) const
    {
        const int count = numLibraries.load();
        for (int i = 0; i < count; ++i)
            if (code[i].contains(address))
                return true;
        return false;
    }
    // Libraries are only added, each before it counts, so that a signal handler reads whole ranges.
    void addLibrary(const LibraryCode& library)
    {
        const int count = numLibraries.load();
        if (count >= maxLibraries)
            return;
        for (int i = 0; i < count; ++i)
            if (code[i].sameAs(library))
                return;
        code[count] = library;
        numLibraries.store(count + 1);
    }
};
constexpr int numSlots = 64;
Slot slots[numSlots];
std::mutex changeLock;

bool isSlot(int slot)
{
    return slot >= 0 && slot < numSlots;
}
} // namespace

int PluginLibraryCode::add(const void* addressInLibrary, const juce::String& name,
                           const LoadedLibraries& before)
{
    const auto code = LibraryCode::containing(addressInLibrary);
    if (code.isEmpty())
        return -1;
    const auto brought = before.codeLoadedSince();
    const std::lock_guard<std::mutex> lock(changeLock);
    // A slot never taken first, so that the memory of an unloaded library lasts as long as it can.
    int free = -1;
    for (int i = 0; i < numSlots && free < 0; ++i)
        if (!slots[i].inUse.load() && !slots[i].unloaded.load())
            free = i;
    for (int i = 0; i < numSlots && free < 0; ++i)
        if (!slots[i].inUse.load())
            free = i;
    if (free < 0)
        return -1;
    auto& slot = slots[free];
    slot.unloaded.store(false);
    slot.numLibraries.store(0);
    name.copyToUTF8(slot.name, sizeof(slot.name));
    slot.addLibrary(code);
    for (const auto& library : brought)
        slot.addLibrary(library);
    // The same file loaded again brings nothing new where what an earlier load brought is still loaded
    // (the loader only counts a library loaded twice, and one a plug-in loaded itself often stays): it has
    // what that load brought.
    for (const auto& other : slots)
        if (&other != &slot && std::strcmp(other.name, slot.name) == 0)
            for (int l = 1; l < other.numLibraries.load(); ++l)
                if (LibraryCode::containing(other.code[l].start()).sameAs(other.code[l]))
                    slot.addLibrary(other.code[l]);
    slot.hosted.store(false);
    slot.inUse.store(true);
    return free;
}

void PluginLibraryCode::addLoadedSince(int slot, const LoadedLibraries& before)
{
    if (!isSlot(slot))
        return;
    const auto brought = before.codeLoadedSince();
    if (brought.empty())
        return;
    const std::lock_guard<std::mutex> lock(changeLock);
    if (!slots[slot].inUse.load())
        return;
    for (const auto& library : brought)
        slots[slot].addLibrary(library);
}

void PluginLibraryCode::remove(int slot)
{
    if (!isSlot(slot))
        return;
    const std::lock_guard<std::mutex> lock(changeLock);
    slots[slot].inUse.store(false);
    slots[slot].hosted.store(false);
    slots[slot].unloaded.store(true);
}

int PluginLibraryCode::findUnloaded(const void* address)
{
    for (int s = 0; s < numSlots; ++s)
        if (slots[s].unloaded.load() && slots[s].contains(address))
            return s;
    return -1;
}

void PluginLibraryCode::setHostedName(const void* addressInLibrary, const juce::String& name)
{
    const std::lock_guard<std::mutex> lock(changeLock);
    for (auto& slot : slots)
        if (slot.inUse.load() && slot.numLibraries.load() > 0 && slot.code[0].contains(addressInLibrary))
        {
            // Taken back before it changes, so that a signal handler never reads half a name.
            slot.hosted.store(false);
            if (name.isEmpty())
                continue;
            name.copyToUTF8(slot.hostedAs, sizeof(slot.hostedAs));
            slot.hosted.store(true);
        }
}

int PluginLibraryCode::find(void* const* addresses, int numAddresses, bool hostedOnly)
{
    // The innermost: the plug-in that ran last on the stack.
    for (int i = 0; i < numAddresses; ++i)
        for (int s = 0; s < numSlots; ++s)
            if (slots[s].inUse.load() && (!hostedOnly || slots[s].hosted.load()) &&
                slots[s].contains(addresses[i]))
                return s;
    return -1;
}

const char* PluginLibraryCode::fileName(int slot)
{
    return isSlot(slot) ? slots[slot].name : "";
}

const char* PluginLibraryCode::hostedName(int slot)
{
    return isSlot(slot) && slots[slot].hosted.load() ? slots[slot].hostedAs : "";
}
