#include "hosting/vst2/PluginLibraryCode.h"

#include "core/ExecutableMappings.h"
#include "core/ThreadLineage.h"
#include "hosting/vst2/PluginCallInProgress.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <pthread.h>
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

// How a plug-in's notes hold an address.
enum Claim : unsigned
{
    claimOwnFile = 1,  // its own file
    claimCertain = 2,  // its file, or a library its file needs
    claimByMoment = 4, // a library that only came during its load or a call of its
};

struct Slot
{
    std::atomic<bool> inUse{false};
    std::atomic<bool> unloaded{false}; // the library went, its ranges and name are kept for the report
    std::atomic<int> numLibraries{0};
    std::atomic<int> mark{0};
    std::atomic<unsigned> serial{0}; // of its load (see KnownFiles)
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

    /** Whether a library noted here holds address. */
    bool contains(const void* address) const
    {
        const int count = numLibraries.load();
        for (int i = 0; i < count; ++i)
            if (library(i).code.contains(address))
                return true;
        return false;
    }
    /** How the libraries noted here that hold address, and are still the file the kernel maps there (when
        known), are this plug-in's: a bit of each Claim. */
    unsigned claimOn(const void* address, bool known, unsigned long mappedDevice,
                     unsigned long mappedInode) const
    {
        unsigned claim = 0;
        const int count = numLibraries.load();
        for (int i = 0; i < count; ++i)
            if (library(i).code.contains(address) &&
                (!known || library(i).isMappedAs(mappedDevice, mappedInode)))
                claim |= i == 0                ? claimOwnFile | claimCertain
                         : library(i).byMoment ? claimByMoment
                                               : claimCertain;
        return claim;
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

// The file of each library the process had loaded as a plug-in's load was noted, with the serial of the
// first such load (that load's own, for what came with it; one below it, for what was there before): a
// thread whose stack runs only code that was there before a plug-in came (a worker a shared library starts
// at its first use, which any plug-in may feed) is not certainly the thread of the plug-in whose call
// started it. Only added, each entry filled before it counts, so that a signal handler reads whole entries.
struct KnownFiles
{
    struct File
    {
        unsigned long device = 0, inode = 0;
        unsigned serial = 0;
    };
    struct Block
    {
        static constexpr int size = 64;
        File files[size];
        std::atomic<Block*> next{nullptr};
    };
    Block first;
    std::atomic<int> count{0};
    unsigned nextSerial = 0; // under the lock

    /** The serial of the file, 0 when it is not known. */
    unsigned serialOf(unsigned long device, unsigned long inode) const
    {
        const Block* block = &first;
        const int known = count.load();
        for (int i = 0; i < known; ++i)
        {
            if (i > 0 && i % Block::size == 0)
                block = block->next.load();
            const auto& file = block->files[i % Block::size];
            if (file.device == device && file.inode == inode)
                return file.serial;
        }
        return 0;
    }
    /** Under the lock. */
    void add(unsigned long device, unsigned long inode, unsigned serial)
    {
        if (inode == 0 || serialOf(device, inode) != 0)
            return;
        const int known = count.load();
        Block* block = &first;
        for (int index = known; index >= Block::size; index -= Block::size)
        {
            if (block->next.load() == nullptr)
                block->next.store(new Block);
            block = block->next.load();
        }
        block->files[known % Block::size] = {device, inode, serial};
        count.store(known + 1);
    }
} knownFiles;

// Guards the writers of the slots; held only for the writing, never across a call into the loader.
std::mutex changeLock;
// The program's own code (or, in the plug-in, the library's): set once, before the first slot counts.
LibraryCode ownCode;
// The plug-in a thread is opening, under the name it is to be hosted as (see openingAs); under the lock.
struct
{
    juce::String name;
    pthread_t thread{};
} opening;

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

// The file (device and inode) of each code start.
std::vector<std::pair<unsigned long, unsigned long>> filesAt(const std::vector<const void*>& starts)
{
    std::vector<std::pair<unsigned long, unsigned long>> files(starts.size());
    ExecutableMappings::forEachFileHolding(
        const_cast<void* const*>(starts.data()), (int)starts.size(),
        [](const char*, unsigned long device, unsigned long inode, int index, void* context)
        {
            (*static_cast<std::vector<std::pair<unsigned long, unsigned long>>*>(context))[(size_t)index] = {
                device, inode};
        },
        &files);
    return files;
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

// Plug-ins' claims on each address of a crashing stack, a bit per slot for each kind of claim.
struct Claims
{
    static constexpr int maxAddresses = Mapped::maxAddresses;
    uint64_t ownFile[maxAddresses] = {}, certain[maxAddresses] = {}, byMoment[maxAddresses] = {},
             byFolder[maxAddresses] = {};
    unsigned knownSerial[maxAddresses] = {}; // of the file there (see KnownFiles); 0 when not known
    int count = 0;

    /** Slot's claims of any kind at address index, where what only the moment or the folder suggests
        counts too. */
    bool anyOf(int slot, int index) const
    {
        const auto bit = (uint64_t)1 << slot;
        return ((certain[index] | byMoment[index] | byFolder[index]) & bit) != 0;
    }
    /** Whether the code at address index was in the process before slot's plug-in came. */
    bool cameBefore(int slot, int index) const
    {
        return knownSerial[index] != 0 && knownSerial[index] < slots[slot].serial.load();
    }
};

void findClaims(void* const* addresses, int numAddresses, bool hostedOnly, Claims& claims)
{
    static_assert(numSlots <= 64, "a bit per slot");
    claims.count = numAddresses < Claims::maxAddresses ? numAddresses : Claims::maxAddresses;
    Mapped mapped;
    readMappings(addresses, claims.count, hostedOnly, mapped);
    for (int i = 0; i < claims.count; ++i)
    {
        claims.byFolder[i] = mapped.byFolder[i];
        if (mapped.known && mapped.inode[i] != 0)
            claims.knownSerial[i] = knownFiles.serialOf(mapped.device[i], mapped.inode[i]);
        for (int s = 0; s < numSlots; ++s)
        {
            if (!slots[s].inUse.load() || (hostedOnly && !slots[s].hosted.load()))
                continue;
            const auto bit = (uint64_t)1 << s;
            const unsigned claim =
                slots[s].claimOn(addresses[i], mapped.known, mapped.device[i], mapped.inode[i]);
            if ((claim & claimOwnFile) != 0)
                claims.ownFile[i] |= bit;
            if ((claim & claimCertain) != 0)
                claims.certain[i] |= bit;
            if ((claim & claimByMoment) != 0)
                claims.byMoment[i] |= bit;
        }
    }
}

// The slots of bits into owners, at most maxOwners; how many.
int ownersOf(uint64_t bits, int* owners, int maxOwners)
{
    int found = 0;
    for (int s = 0; s < numSlots && found < maxOwners; ++s)
        if ((bits & ((uint64_t)1 << s)) != 0)
            owners[found++] = s;
    return found;
}

// The claims of the innermost address that has any in claimed, or 0.
uint64_t innermost(const uint64_t* claimed, int count)
{
    for (int i = 0; i < count; ++i)
        if (claimed[i] != 0)
            return claimed[i];
    return 0;
}

bool counts(int slot, bool hostedOnly)
{
    return isSlot(slot) && slots[slot].inUse.load() && (!hostedOnly || slots[slot].hosted.load());
}

// The plug-ins whose own file runs on the stack before any code of slot's and any of the program's (which
// called the plug-in), innermost first, or 0: their code ran there, whoever's call or thread it is (a
// library calling back a function another plug-in handed it, say). A file that is slot's for certain is
// its; one that only lies in its folder is the other plug-in's own.
uint64_t otherOwnFileFirst(void* const* frames, const Claims& claims, int slot)
{
    const auto bit = (uint64_t)1 << slot;
    for (int i = 0; i < claims.count; ++i)
    {
        if ((claims.certain[i] & bit) != 0 || ownCode.contains(frames[i]))
            return 0;
        if ((claims.ownFile[i] & ~bit) != 0)
            return claims.ownFile[i] & ~bit;
        if (claims.anyOf(slot, i))
            return 0;
    }
    return 0;
}
} // namespace

void PluginLibraryCode::openingAs(const juce::String& name)
{
    const std::lock_guard<std::mutex> lock(changeLock);
    opening.name = name;
    opening.thread = pthread_self();
}

int PluginLibraryCode::reserve(const juce::File& file, int mark)
{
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
    slot.byFolder.store(false);
    slot.mark.store(mark);
    knownFiles.nextSerial += 2;
    slot.serial.store(knownFiles.nextSerial);
    file.getFileName().copyToUTF8(slot.name, sizeof(slot.name));
    slot.hosted.store(false);
    // The plug-in the calling thread opens is hosted from the first instruction of its load on.
    if (opening.name.isNotEmpty() && pthread_equal(opening.thread, pthread_self()))
    {
        opening.name.copyToUTF8(slot.hostedAs, sizeof(slot.hostedAs));
        slot.hosted.store(true);
        opening.name.clear();
    }
    slot.inUse.store(true);
    return free;
}

void PluginLibraryCode::add(int slotIndex, const void* addressInLibrary, const juce::File& file,
                            const LoadedLibraries& before)
{
    if (!isSlot(slotIndex))
        return;
    // Everything that asks the loader or the kernel comes first, without the lock.
    const auto code = LibraryCode::containing(addressInLibrary);
    if (code.isEmpty())
        return;
    std::vector<LibraryCode> codes{code};
    for (const auto& library : before.codeLoadedSince())
        if (!library.sameAs(code))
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
    const auto loadedFiles = filesAt(loadedStarts);
    const auto program = LibraryCode::containing(reinterpret_cast<const void*>(&isSlot));

    const std::lock_guard<std::mutex> lock(changeLock);
    if (ownCode.isEmpty())
        ownCode = program;
    auto& slot = slots[slotIndex];
    // What came with this load is its own; everything else loaded now was there before it.
    for (size_t i = 0; i < firstNeeded; ++i)
        knownFiles.add(libraries[i].device, libraries[i].inode, slot.serial.load());
    for (const auto& [device, inode] : loadedFiles)
        knownFiles.add(device, inode, slot.serial.load() - 1);
    if (!slot.inUse.load() || slot.numLibraries.load() > 0)
        return;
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
        if (&other != &slot && other.numLibraries.load() > 0 && other.library(0).code.sameAs(code))
            for (int l = 1; l < other.numLibraries.load(); ++l)
                if (std::binary_search(loadedStarts.begin(), loadedStarts.end(),
                                       other.library(l).code.start()))
                    slot.addLibrary(other.library(l));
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

void PluginLibraryCode::setHostedName(int slot, const juce::String& name)
{
    if (!isSlot(slot))
        return;
    const std::lock_guard<std::mutex> lock(changeLock);
    if (!slots[slot].inUse.load())
        return;
    // Taken back before it changes, so that a signal handler never reads half a name.
    slots[slot].hosted.store(false);
    if (name.isEmpty())
        return;
    name.copyToUTF8(slots[slot].hostedAs, sizeof(slots[slot].hostedAs));
    slots[slot].hosted.store(true);
}

int PluginLibraryCode::find(void* const* addresses, int numAddresses, bool hostedOnly, int lineage)
{
    Claims claims;
    findClaims(addresses, numAddresses, hostedOnly, claims);
    const uint64_t lineageBit = lineage >= 0 ? (uint64_t)1 << lineage : 0;
    for (int i = 0; i < claims.count; ++i)
    {
        // Code no plug-in holds for certain may be the thread's plug-in's, or one that lies in a folder.
        auto claimed = claims.certain[i];
        if (claimed == 0)
            claimed = (claims.byMoment[i] | claims.byFolder[i]) & lineageBit;
        if (claimed == 0 && lineage < 0)
            claimed = claims.byFolder[i];
        if ((claimed & lineageBit) != 0)
            return lineage;
        if (claimed != 0)
        {
            int owner = -1;
            ownersOf((claims.ownFile[i] & claimed) != 0 ? claims.ownFile[i] & claimed : claimed, &owner, 1);
            return owner;
        }
    }
    return -1;
}

int PluginLibraryCode::findOwnersOfThread(void* const* frames, int numFrames, int* owners, int maxOwners,
                                          bool hostedOnly)
{
    if (maxOwners < 1)
        return 0;
    Claims claims;
    findClaims(frames, numFrames, hostedOnly, claims);
    // The call the thread is inside is the most certain fact of all, whatever library the stack shows; only
    // another plug-in's own file, run there before any code of the called one's, says more.
    const int call = PluginCallInProgress::current();
    if (counts(call, hostedOnly))
    {
        if (const auto others = otherOwnFileFirst(frames, claims, call))
            return ownersOf(others, owners, maxOwners);
        owners[0] = call;
        return 1;
    }
    // Then the plug-in whose call started the thread: the thread is its, and so is what came during its
    // calls, lies in its folder, or came into the process after it (a core it loaded on a thread of its
    // own). Only another plug-in's own file says more. A thread that runs only code the process had before
    // the plug-in came may be a shared library's worker, which any plug-in may feed: the mark tells nothing.
    const int lineage = findCreator(frames, numFrames, hostedOnly);
    if (lineage >= 0)
    {
        if (const auto others = otherOwnFileFirst(frames, claims, lineage))
            return ownersOf(others, owners, maxOwners);
        for (int i = 0; i < claims.count; ++i)
            if (claims.anyOf(lineage, i) || !claims.cameBefore(lineage, i))
            {
                owners[0] = lineage;
                return 1;
            }
    }
    // On a thread nothing tells of, only code: the innermost frame in a plug-in's own file (which may
    // have called a library another plug-in brought), else in a library a plug-in's file needs, else in
    // one a plug-in's folder holds. What only came during a plug-in's call blames nobody: any thread may
    // have loaded it. Where several plug-ins hold that code, it is all of theirs.
    for (const auto* claimed : {claims.ownFile, claims.certain, claims.byFolder})
        if (const auto bits = innermost(claimed, claims.count))
            return ownersOf(bits, owners, maxOwners);
    return 0;
}

int PluginLibraryCode::findOwners(void* const* addresses, int numAddresses, int* owners, int maxOwners)
{
    // A stack taken in the crash handler begins with the handler's own frames (after a sanitizer's, if any).
    int first = 0;
    while (first < numAddresses && !ownCode.contains(addresses[first]))
        ++first;
    while (first < numAddresses && ownCode.contains(addresses[first]))
        ++first;
    if (first == numAddresses)
        first = 0;
    return findOwnersOfThread(addresses + first, numAddresses - first, owners, maxOwners, true);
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
