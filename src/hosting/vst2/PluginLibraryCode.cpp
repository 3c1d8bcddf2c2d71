#include "hosting/vst2/PluginLibraryCode.h"

#include "core/LibraryCode.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace
{
struct Slot
{
    std::atomic<bool> inUse{false};
    LibraryCode code;
    char name[256] = {};
};
constexpr int numSlots = 64;
Slot slots[numSlots];
std::mutex changeLock;
} // namespace

int PluginLibraryCode::add(const void* addressInLibrary, const juce::String& name)
{
    const auto code = LibraryCode::containing(addressInLibrary);
    if (code.isEmpty())
        return -1;
    const std::lock_guard<std::mutex> lock(changeLock);
    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[i];
        if (slot.inUse.load())
            continue;
        slot.code = code;
        name.copyToUTF8(slot.name, sizeof(slot.name));
        slot.inUse.store(true);
        return i;
    }
    return -1;
}

void PluginLibraryCode::remove(int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const std::lock_guard<std::mutex> lock(changeLock);
    slots[slot].inUse.store(false);
}

const char* PluginLibraryCode::find(void* const* addresses, int numAddresses)
{
    // The innermost: the plug-in that ran last on the stack.
    for (int i = 0; i < numAddresses; ++i)
        for (auto& slot : slots)
            if (slot.inUse.load() && slot.code.contains(addresses[i]))
                return slot.name;
    return nullptr;
}
