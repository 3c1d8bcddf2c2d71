#include "hosting/vst2/PluginLibraryCode.h"

#include "core/ExecutableMappings.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
constexpr int maxProgramFiles = 8; // the program's own libraries in a plug-in's folder, told by inode

// A plug-in's libraries, in blocks that are only added, each filled before it counts, so that a signal
// handler walks whole ranges without a lock; a block is made outside the handler, as a library is noted,
// and stays for the slot's next plug-in. A plug-in whose editor brings a toolkit brings dozens.
struct LibraryBlock
{
    static constexpr int size = 16;
    LibraryCode code[size];
    std::atomic<LibraryBlock*> next{nullptr};
};

struct Slot
{
    std::atomic<bool> inUse{false};
    std::atomic<bool> unloaded{false}; // the library went, its ranges and name are kept for the report
    std::atomic<int> numLibraries{0};
    LibraryBlock libraries;
    char name[256] = {};
    std::atomic<bool> hosted{false};
    char hostedAs[1024] = {};
    // A library loaded later from the plug-in's folder or below it is its code too, unless that file is
    // one the program had loaded before (told by inode), or the folder holds too many of those to tell.
    char folder[1024] = {}; // ends with '/'
    std::atomic<bool> byFolder{false};
    unsigned long programFiles[maxProgramFiles] = {};
    int numProgramFiles = 0;

    bool holdsByFolder(const char* path, unsigned long inode) const
    {
        if (!byFolder.load() || std::strncmp(path, folder, std::strlen(folder)) != 0)
            return false;
        for (int i = 0; i < numProgramFiles; ++i)
            if (programFiles[i] == inode)
                return false;
        return true;
    }

    /** The library at index, below numLibraries: the plug-in's own file first. */
    const LibraryCode& library(int index) const
    {
        const LibraryBlock* block = &libraries;
        for (; index >= LibraryBlock::size; index -= LibraryBlock::size)
            block = block->next.load();
        return block->code[index];
    }

    bool contains(const void* address) const
    {
        const int count = numLibraries.load();
        for (int i = 0; i < count; ++i)
            if (library(i).contains(address))
                return true;
        return false;
    }
    // Libraries are only added, each before it counts, so that a signal handler reads whole ranges.
    void addLibrary(const LibraryCode& code)
    {
        const int count = numLibraries.load();
        for (int i = 0; i < count; ++i)
            if (library(i).sameAs(code))
                return;
        LibraryBlock* block = &libraries;
        for (int index = count; index >= LibraryBlock::size; index -= LibraryBlock::size)
        {
            if (block->next.load() == nullptr)
                block->next.store(new LibraryBlock);
            block = block->next.load();
        }
        block->code[count % LibraryBlock::size] = code;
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

bool isAnyPluginsCode(const LibraryCode& code)
{
    for (const auto& slot : slots)
        for (int l = 0; l < slot.numLibraries.load(); ++l)
            if (slot.inUse.load() && slot.library(l).sameAs(code))
                return true;
    return false;
}

// Notes the folder of the plug-in's file, with the files the program itself had loaded from there.
void noteFolder(Slot& slot, const juce::File& file)
{
    slot.byFolder.store(false);
    slot.numProgramFiles = 0;
    // As the kernel's list names files: with every link resolved.
    char real[PATH_MAX];
    if (::realpath(file.getParentDirectory().getFullPathName().toRawUTF8(), real) == nullptr)
        return;
    const auto folder = juce::String(juce::CharPointer_UTF8(real)) + "/";
    if (folder.getNumBytesAsUTF8() >= sizeof(slot.folder) || folder == "//")
        return;
    folder.copyToUTF8(slot.folder, sizeof(slot.folder));
    struct Loaded
    {
        std::string path;
        const void* inside;
    };
    std::vector<Loaded> inFolder;
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data)
        {
            auto& found = *static_cast<std::vector<Loaded>*>(data);
            for (int i = 0; i < object->dlpi_phnum; ++i)
                if (object->dlpi_phdr[i].p_type == PT_LOAD && object->dlpi_name != nullptr)
                {
                    found.push_back(
                        {object->dlpi_name, (const void*)(object->dlpi_addr + object->dlpi_phdr[i].p_vaddr)});
                    break;
                }
            return 0;
        },
        &inFolder);
    for (const auto& loaded : inFolder)
    {
        if (::realpath(loaded.path.c_str(), real) == nullptr ||
            std::strncmp(real, slot.folder, std::strlen(slot.folder)) != 0)
            continue;
        const auto code = LibraryCode::containing(loaded.inside);
        struct stat status = {};
        if (code.isEmpty() || slot.contains(code.start()) || isAnyPluginsCode(code) ||
            ::stat(loaded.path.c_str(), &status) != 0)
            continue;
        if (slot.numProgramFiles == maxProgramFiles)
            return; // too many to tell apart: the folder says nothing
        slot.programFiles[slot.numProgramFiles++] = (unsigned long)status.st_ino;
    }
    slot.byFolder.store(true);
}

// A library another plug-in brought that this plug-in's file needs too is this one's as well: the loader
// only counted it again, so comparing its lists showed nothing new.
void addSharedNeeds(Slot& slot, const void* addressInLibrary)
{
    Dl_info info;
    link_map* self = nullptr;
    if (dladdr1(addressInLibrary, &info, (void**)&self, RTLD_DL_LINKMAP) == 0 || self == nullptr ||
        self->l_ld == nullptr)
        return;
    const char* strings = nullptr;
    for (const auto* entry = self->l_ld; entry->d_tag != DT_NULL; ++entry)
        if (entry->d_tag == DT_STRTAB)
            // The loader relocates the dynamic section's addresses on most systems; not on all.
            strings = (const char*)(entry->d_un.d_ptr < self->l_addr ? self->l_addr + entry->d_un.d_ptr
                                                                     : entry->d_un.d_ptr);
    if (strings == nullptr)
        return;
    for (const auto* entry = self->l_ld; entry->d_tag != DT_NULL; ++entry)
    {
        if (entry->d_tag != DT_NEEDED)
            continue;
        // Found among the loaded libraries by name only; nothing is loaded.
        void* needed = dlopen(strings + entry->d_un.d_val, RTLD_LAZY | RTLD_NOLOAD);
        if (needed == nullptr)
            continue;
        link_map* map = nullptr;
        if (dlinfo(needed, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_ld != nullptr)
        {
            const auto code = LibraryCode::containing(map->l_ld);
            if (!code.isEmpty() && isAnyPluginsCode(code))
                slot.addLibrary(code);
        }
        dlclose(needed);
    }
}

// Which noted plug-ins' code holds each address: a bit per slot.
struct Claims
{
    static constexpr int maxAddresses = 128;
    uint64_t slots[maxAddresses] = {};
    int count = 0;
};

void findClaims(void* const* addresses, int numAddresses, bool hostedOnly, Claims& claims)
{
    static_assert(numSlots <= 64, "a bit per slot");
    claims.count = numAddresses < Claims::maxAddresses ? numAddresses : Claims::maxAddresses;
    void* unknown[Claims::maxAddresses];
    int unknownIndex[Claims::maxAddresses];
    int numUnknown = 0;
    for (int i = 0; i < claims.count; ++i)
    {
        bool noted = false;
        claims.slots[i] = 0;
        for (int s = 0; s < numSlots; ++s)
            if (slots[s].inUse.load() && slots[s].contains(addresses[i]))
            {
                noted = true;
                if (!hostedOnly || slots[s].hosted.load())
                    claims.slots[i] |= (uint64_t)1 << s;
            }
        // Code no plug-in's notes hold may be a library one loaded on its own since (the program's own
        // code lies in no plug-in's folder).
        if (!noted)
        {
            unknown[numUnknown] = addresses[i];
            unknownIndex[numUnknown++] = i;
        }
    }
    if (numUnknown == 0)
        return;
    struct Visit
    {
        Claims& claims;
        const int* index;
        bool hostedOnly;
    } visit{claims, unknownIndex, hostedOnly};
    ExecutableMappings::forEachFileHolding(
        unknown, numUnknown,
        [](const char* path, unsigned long inode, int u, void* context)
        {
            auto& v = *static_cast<Visit*>(context);
            for (int s = 0; s < numSlots; ++s)
                if (slots[s].inUse.load() && (!v.hostedOnly || slots[s].hosted.load()) &&
                    slots[s].holdsByFolder(path, inode))
                    v.claims.slots[v.index[u]] |= (uint64_t)1 << s;
        },
        &visit);
}

} // namespace

int PluginLibraryCode::add(const void* addressInLibrary, const juce::File& file,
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
    file.getFileName().copyToUTF8(slot.name, sizeof(slot.name));
    slot.addLibrary(code);
    for (const auto& library : brought)
        slot.addLibrary(library);
    addSharedNeeds(slot, addressInLibrary);
    noteFolder(slot, file);
    // The same file loaded again brings nothing new where what an earlier load brought is still loaded
    // (the loader only counts a library loaded twice, and one a plug-in loaded itself often stays): it has
    // what that load brought.
    for (const auto& other : slots)
        if (&other != &slot && std::strcmp(other.name, slot.name) == 0)
            for (int l = 1; l < other.numLibraries.load(); ++l)
                if (LibraryCode::containing(other.library(l).start()).sameAs(other.library(l)))
                    slot.addLibrary(other.library(l));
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
        if (slot.inUse.load() && slot.numLibraries.load() > 0 && slot.library(0).contains(addressInLibrary))
        {
            // Taken back before it changes, so that a signal handler never reads half a name.
            slot.hosted.store(false);
            if (name.isEmpty())
                continue;
            name.copyToUTF8(slot.hostedAs, sizeof(slot.hostedAs));
            slot.hosted.store(true);
        }
}

namespace
{
int findOwnersOf(void* const* addresses, int numAddresses, bool hostedOnly, int* owners, int maxOwners)
{
    Claims claims;
    findClaims(addresses, numAddresses, hostedOnly, claims);
    int innermost = 0;
    while (innermost < claims.count && claims.slots[innermost] == 0)
        ++innermost;
    if (innermost == claims.count)
        return 0;
    // Code several plug-ins share: a deeper frame in one's own file says whose call it is.
    auto candidates = claims.slots[innermost];
    for (int i = innermost + 1; i < claims.count && (candidates & (candidates - 1)) != 0; ++i)
    {
        uint64_t own = 0;
        for (int s = 0; s < numSlots; ++s)
            if ((candidates & ((uint64_t)1 << s)) != 0 && slots[s].library(0).contains(addresses[i]))
                own |= (uint64_t)1 << s;
        if (own != 0)
            candidates = own;
    }
    int found = 0;
    for (int s = 0; s < numSlots && found < maxOwners; ++s)
        if ((candidates & ((uint64_t)1 << s)) != 0)
            owners[found++] = s;
    return found;
}
} // namespace

int PluginLibraryCode::find(void* const* addresses, int numAddresses, bool hostedOnly)
{
    int owner = -1;
    return findOwnersOf(addresses, numAddresses, hostedOnly, &owner, 1) == 1 ? owner : -1;
}

int PluginLibraryCode::findOwners(void* const* addresses, int numAddresses, int* owners, int maxOwners)
{
    return findOwnersOf(addresses, numAddresses, true, owners, maxOwners);
}

const char* PluginLibraryCode::fileName(int slot)
{
    return isSlot(slot) ? slots[slot].name : "";
}

const char* PluginLibraryCode::hostedName(int slot)
{
    return isSlot(slot) && slots[slot].hosted.load() ? slots[slot].hostedAs : "";
}
