#include "hosting/vst2/PluginLibraryCode.h"

#include "core/ExecutableMappings.h"
#include "core/ThreadLineage.h"

#include <algorithm>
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

// A library's code with the file the kernel maps there (device and inode; 0 when it was not told).
struct NotedLibrary
{
    LibraryCode code;
    unsigned long device = 0, inode = 0;
    // Noted only because it came while the plug-in loaded or ran a call: any thread may have loaded it.
    bool byMoment = false;

    /** Whether the code is still that file's, by what the kernel's list maps at an address inside it. */
    bool isMappedAs(unsigned long mappedDevice, unsigned long mappedInode) const
    {
        return inode == 0 || (device == mappedDevice && inode == mappedInode);
    }
};

// A plug-in's libraries, in blocks that are only added, each filled before it counts, so that a signal
// handler walks whole ranges without a lock; a block is made outside the handler, as a library is noted,
// and stays for the slot's next plug-in. A plug-in whose editor brings a toolkit brings dozens.
struct LibraryBlock
{
    static constexpr int size = 16;
    NotedLibrary code[size];
    std::atomic<LibraryBlock*> next{nullptr};
};

struct Slot
{
    std::atomic<bool> inUse{false};
    std::atomic<bool> unloaded{false}; // the library went, its ranges and name are kept for the report
    std::atomic<int> numLibraries{0};
    std::atomic<int> mark{0};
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
    const NotedLibrary& library(int index) const
    {
        const LibraryBlock* block = &libraries;
        for (; index >= LibraryBlock::size; index -= LibraryBlock::size)
            block = block->next.load();
        return block->code[index];
    }

    /** Whether a library noted here holds address; of those noted by moment only when byMoment. */
    bool contains(const void* address, bool byMoment = true) const
    {
        const int count = numLibraries.load();
        for (int i = 0; i < count; ++i)
            if (library(i).code.contains(address) && (byMoment || !library(i).byMoment))
                return true;
        return false;
    }
    /** The same, of a library that is still the file the kernel maps there. */
    bool holds(const void* address, unsigned long mappedDevice, unsigned long mappedInode,
               bool byMoment) const
    {
        const int count = numLibraries.load();
        for (int i = 0; i < count; ++i)
            if (library(i).code.contains(address) && library(i).isMappedAs(mappedDevice, mappedInode) &&
                (byMoment || !library(i).byMoment))
                return true;
        return false;
    }
    // Libraries are only added, each before it counts, so that a signal handler reads whole ranges.
    void addLibrary(const NotedLibrary& noted)
    {
        const int count = numLibraries.load();
        for (int i = 0; i < count; ++i)
            if (library(i).code.sameAs(noted.code))
                return;
        LibraryBlock* block = &libraries;
        for (int index = count; index >= LibraryBlock::size; index -= LibraryBlock::size)
        {
            if (block->next.load() == nullptr)
                block->next.store(new LibraryBlock);
            block = block->next.load();
        }
        block->code[count % LibraryBlock::size] = noted;
        numLibraries.store(count + 1);
    }
};
constexpr int numSlots = 64;
Slot slots[numSlots];
// Guards the writers of the slots; held only for the writing, never across a call into the loader.
std::mutex changeLock;
// The program's own code (or, in the plug-in, the library's): set once, before the first slot counts.
LibraryCode ownCode;

bool isSlot(int slot)
{
    return slot >= 0 && slot < numSlots;
}

bool isAnyPluginsCode(const LibraryCode& code)
{
    for (const auto& slot : slots)
        for (int l = 0; l < slot.numLibraries.load(); ++l)
            if (slot.inUse.load() && slot.library(l).code.sameAs(code))
                return true;
    return false;
}

// The file the kernel maps at the start of each library's code, as its identity.
std::vector<NotedLibrary> withFiles(const std::vector<LibraryCode>& codes)
{
    std::vector<NotedLibrary> noted(codes.size());
    std::vector<void*> starts;
    for (size_t i = 0; i < codes.size(); ++i)
    {
        noted[i].code = codes[i];
        starts.push_back(const_cast<void*>(codes[i].start()));
    }
    ExecutableMappings::forEachFileHolding(
        starts.data(), (int)starts.size(),
        [](const char*, unsigned long device, unsigned long inode, int index, void* context)
        {
            auto& library = (*static_cast<std::vector<NotedLibrary>*>(context))[(size_t)index];
            library.device = device;
            library.inode = inode;
        },
        &noted);
    return noted;
}

// Where each loaded library's code starts, sorted: a library noted before is still loaded where it was
// when its code starts at one of these.
std::vector<const void*> loadedCodeStarts()
{
    std::vector<const void*> starts;
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data)
        {
            for (int i = 0; i < object->dlpi_phnum; ++i)
                if (object->dlpi_phdr[i].p_type == PT_LOAD && (object->dlpi_phdr[i].p_flags & PF_X) != 0)
                {
                    static_cast<std::vector<const void*>*>(data)->push_back(
                        (const void*)(object->dlpi_addr + object->dlpi_phdr[i].p_vaddr));
                    break;
                }
            return 0;
        },
        &starts);
    std::sort(starts.begin(), starts.end());
    return starts;
}

// The folder of a plug-in's file as the kernel's list names it (every link resolved), with the code and the
// inode of each library loaded from there now.
struct Folder
{
    std::string path; // ends with '/'; empty when it cannot be told
    struct Loaded
    {
        LibraryCode code;
        unsigned long inode;
    };
    std::vector<Loaded> loaded;
};

// The files come from the kernel's list of mappings, not from the loader's names: another thread's load may
// have written a name a moment before, under the loader's own lock, which a race checker cannot see.
Folder folderOf(const juce::File& file)
{
    Folder result;
    char real[PATH_MAX];
    if (::realpath(file.getParentDirectory().getFullPathName().toRawUTF8(), real) == nullptr)
        return result;
    const std::string folder = std::string(real) + "/";
    if (folder.size() >= sizeof(Slot::folder) || folder == "//")
        return result;
    result.path = folder;
    struct Found
    {
        const std::string& folder;
        std::vector<const void*> starts;
        std::vector<std::pair<const void*, unsigned long>> inFolder; // a code start and its file's inode
    } found{folder, loadedCodeStarts(), {}};
    ExecutableMappings::forEachFileHolding(
        const_cast<void* const*>(found.starts.data()), (int)found.starts.size(),
        [](const char* path, unsigned long, unsigned long inode, int index, void* context)
        {
            auto& f = *static_cast<Found*>(context);
            if (std::strncmp(path, f.folder.c_str(), f.folder.size()) == 0)
                f.inFolder.emplace_back(f.starts[(size_t)index], inode);
        },
        &found);
    for (const auto& [start, inode] : found.inFolder)
    {
        const auto code = LibraryCode::containing(start);
        if (!code.isEmpty())
            result.loaded.push_back({code, inode});
    }
    return result;
}

// Notes the plug-in's folder, with the files the program itself had loaded from there (under the lock).
void noteFolder(Slot& slot, const Folder& folder)
{
    slot.byFolder.store(false);
    slot.numProgramFiles = 0;
    if (folder.path.empty())
        return;
    std::memcpy(slot.folder, folder.path.c_str(), folder.path.size() + 1);
    for (const auto& loaded : folder.loaded)
    {
        if (slot.contains(loaded.code.start()) || isAnyPluginsCode(loaded.code))
            continue;
        if (slot.numProgramFiles == maxProgramFiles)
            return; // too many to tell apart: the folder says nothing
        slot.programFiles[slot.numProgramFiles++] = loaded.inode;
    }
    slot.byFolder.store(true);
}

// The code of each library the plug-in's file needs that is loaded: one another plug-in brought is this
// one's as well, as the loader only counted it again, so comparing its lists showed nothing new.
std::vector<LibraryCode> neededLibraries(const void* addressInLibrary)
{
    std::vector<LibraryCode> found;
    Dl_info info;
    link_map* self = nullptr;
    if (dladdr1(addressInLibrary, &info, (void**)&self, RTLD_DL_LINKMAP) == 0 || self == nullptr ||
        self->l_ld == nullptr)
        return found;
    const char* strings = nullptr;
    for (const auto* entry = self->l_ld; entry->d_tag != DT_NULL; ++entry)
        if (entry->d_tag == DT_STRTAB)
            // The loader relocates the dynamic section's addresses on most systems; not on all.
            strings = (const char*)(entry->d_un.d_ptr < self->l_addr ? self->l_addr + entry->d_un.d_ptr
                                                                     : entry->d_un.d_ptr);
    if (strings == nullptr)
        return found;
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
            if (!code.isEmpty())
                found.push_back(code);
        }
        dlclose(needed);
    }
    return found;
}

// What the kernel maps at each address of a crashing stack, and which plug-ins' folders hold that file.
struct Mapped
{
    static constexpr int maxAddresses = 128;
    bool known = false; // the list was read
    unsigned long device[maxAddresses] = {}, inode[maxAddresses] = {};
    uint64_t byFolder[maxAddresses] = {};
};

void readMappings(void* const* addresses, int count, bool hostedOnly, Mapped& mapped)
{
    struct Visit
    {
        Mapped& mapped;
        bool hostedOnly;
    } visit{mapped, hostedOnly};
    mapped.known = ExecutableMappings::forEachFileHolding(
        addresses, count,
        [](const char* path, unsigned long device, unsigned long inode, int index, void* context)
        {
            auto& v = *static_cast<Visit*>(context);
            v.mapped.device[index] = device;
            v.mapped.inode[index] = inode;
            for (int s = 0; s < numSlots; ++s)
                if (slots[s].inUse.load() && (!v.hostedOnly || slots[s].hosted.load()) &&
                    slots[s].holdsByFolder(path, inode))
                    v.mapped.byFolder[index] |= (uint64_t)1 << s;
        },
        &visit);
}

// Plug-ins' claims on each address: a bit per slot.
struct Claims
{
    static constexpr int maxAddresses = Mapped::maxAddresses;
    uint64_t slots[maxAddresses] = {};
    int count = 0;
};

// Which noted plug-ins' code holds each address, and, where none does, which plug-ins' folders hold its file
// when byFolder. On a thread known to be of the lineage of a plug-in (its slot; -1 when none is known), what
// only the moment or the folder suggests counts for that plug-in alone: a library that came during another
// plug-in's call may have been loaded by this thread's plug-in meanwhile.
void findClaims(void* const* addresses, int numAddresses, bool hostedOnly, bool byFolder, int lineage,
                Claims& claims)
{
    static_assert(numSlots <= 64, "a bit per slot");
    claims.count = numAddresses < Claims::maxAddresses ? numAddresses : Claims::maxAddresses;
    Mapped mapped;
    readMappings(addresses, claims.count, hostedOnly, mapped);
    for (int i = 0; i < claims.count; ++i)
    {
        bool noted = false;
        claims.slots[i] = 0;
        for (int s = 0; s < numSlots; ++s)
        {
            const bool byMoment = lineage < 0 || s == lineage;
            if (slots[s].inUse.load() &&
                (mapped.known ? slots[s].holds(addresses[i], mapped.device[i], mapped.inode[i], byMoment)
                              : slots[s].contains(addresses[i], byMoment)))
            {
                noted = true;
                if (!hostedOnly || slots[s].hosted.load())
                    claims.slots[i] |= (uint64_t)1 << s;
            }
        }
        // Code no plug-in's notes hold may be a library one loaded on its own since (the program's own
        // code lies in no plug-in's folder).
        if (!noted && byFolder)
            claims.slots[i] = mapped.byFolder[i] & (lineage < 0 ? ~(uint64_t)0 : (uint64_t)1 << lineage);
    }
}

} // namespace

int PluginLibraryCode::add(const void* addressInLibrary, const juce::File& file,
                           const LoadedLibraries& before, int mark)
{
    // Everything that asks the loader or the kernel comes first, without the lock.
    const auto code = LibraryCode::containing(addressInLibrary);
    if (code.isEmpty())
        return -1;
    std::vector<LibraryCode> codes{code};
    for (const auto& library : before.codeLoadedSince())
        codes.push_back(library);
    const size_t firstNeeded = codes.size();
    for (const auto& library : neededLibraries(addressInLibrary))
        codes.push_back(library);
    auto libraries = withFiles(codes);
    // What came while the file loaded is its own for certain only where the file needs it.
    for (size_t i = 1; i < firstNeeded; ++i)
        libraries[i].byMoment =
            std::none_of(codes.begin() + (long)firstNeeded, codes.end(),
                         [&](const LibraryCode& needed) { return needed.sameAs(codes[i]); });
    const auto folder = folderOf(file);
    const auto loadedStarts = loadedCodeStarts();
    const auto program = LibraryCode::containing(reinterpret_cast<const void*>(&isSlot));

    const std::lock_guard<std::mutex> lock(changeLock);
    if (ownCode.isEmpty())
        ownCode = program;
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
    slot.mark.store(mark);
    file.getFileName().copyToUTF8(slot.name, sizeof(slot.name));
    for (size_t i = 0; i < firstNeeded; ++i)
        slot.addLibrary(libraries[i]);
    for (size_t i = firstNeeded; i < libraries.size(); ++i)
        if (isAnyPluginsCode(libraries[i].code))
            slot.addLibrary(libraries[i]);
    noteFolder(slot, folder);
    // The same file loaded again brings nothing new where what an earlier load brought is still loaded
    // (the loader only counts a library loaded twice, and one a plug-in loaded itself often stays): it has
    // what that load brought.
    for (const auto& other : slots)
        if (&other != &slot && std::strcmp(other.name, slot.name) == 0)
            for (int l = 1; l < other.numLibraries.load(); ++l)
                if (std::binary_search(loadedStarts.begin(), loadedStarts.end(),
                                       other.library(l).code.start()))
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
    auto libraries = withFiles(brought);
    const std::lock_guard<std::mutex> lock(changeLock);
    if (!slots[slot].inUse.load())
        return;
    for (auto& library : libraries)
    {
        library.byMoment = true;
        slots[slot].addLibrary(library);
    }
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
        if (slot.inUse.load() && slot.numLibraries.load() > 0 &&
            slot.library(0).code.contains(addressInLibrary))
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
int findOwnersOf(void* const* addresses, int numAddresses, bool hostedOnly, bool byFolder, int lineage,
                 int* owners, int maxOwners)
{
    Claims claims;
    findClaims(addresses, numAddresses, hostedOnly, byFolder, lineage, claims);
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
            if ((candidates & ((uint64_t)1 << s)) != 0 && slots[s].library(0).code.contains(addresses[i]))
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

int PluginLibraryCode::find(void* const* addresses, int numAddresses, bool hostedOnly, int lineage)
{
    int owner = -1;
    return findOwnersOf(addresses, numAddresses, hostedOnly, true, lineage, &owner, 1) == 1 ? owner : -1;
}

int PluginLibraryCode::findOwners(void* const* addresses, int numAddresses, int* owners, int maxOwners)
{
    if (maxOwners < 1)
        return 0;
    // A stack taken in the crash handler begins with the handler's own frames (after a sanitizer's, if any).
    int first = 0;
    while (first < numAddresses && !ownCode.contains(addresses[first]))
        ++first;
    while (first < numAddresses && ownCode.contains(addresses[first]))
        ++first;
    if (first == numAddresses)
        first = 0;
    // The plug-in whose call started the thread is a fact; that a library came during a plug-in's call
    // only suggests whose it is. Code certainly a plug-in's says most; then the plug-in whose call started
    // the thread; the folder a file lies in only guesses who loaded it.
    const int lineage = findCreator(addresses + first, numAddresses - first);
    const int found = findOwnersOf(addresses, numAddresses, true, false, lineage, owners, maxOwners);
    if (found > 0)
        return found;
    if (lineage >= 0 && slots[lineage].hosted.load())
    {
        owners[0] = lineage;
        return 1;
    }
    return findOwnersOf(addresses, numAddresses, true, true, lineage, owners, maxOwners);
}

int PluginLibraryCode::findCreator(void* const* addresses, int numAddresses, bool hostedOnly)
{
    const int mark = ThreadLineage::current();
    if (mark == 0 || ownCode.containsAnyOf(addresses, numAddresses))
        return -1;
    for (int s = 0; s < numSlots; ++s)
        if (slots[s].inUse.load() && slots[s].mark.load() == mark && (!hostedOnly || slots[s].hosted.load()))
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
