#include "HostingTestSupport.h"

#include "core/LibraryCode.h"
#include "core/ThreadLineage.h"
#include "hosting/vst2/PluginCallInProgress.h"
#include "hosting/vst2/PluginLibraryCode.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// One of the twenty small libraries of fx_manylibs's suite, which no other test loads on its own.
juce::String suiteLibrary(int index)
{
    return juce::File(fixturePlugin("fx_manylibs"))
        .getParentDirectory()
        .getSiblingFile("manylibs")
        .getChildFile("libtn_many" + juce::String(index) + ".so")
        .getFullPathName();
}

// A library of the folder "steplibs" of the step plug-ins (fx_steps.c).
juce::String stepLibrary(const char* name)
{
    return juce::File(fixturePlugin("ka/fx_ka"))
        .getParentDirectory()
        .getParentDirectory()
        .getSiblingFile("steplibs")
        .getChildFile(juce::String("libtn_") + name + ".so")
        .getFullPathName();
}

void* load(const juce::String& path)
{
    void* handle = dlopen(path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle;
}

// An address in the loaded library at path: a plug-in's entry point, else a library's function that checks
// a state (which a plug-in's file may find in a library it needs).
void* addressIn(const juce::String& path)
{
    void* handle = load(path);
    if (handle == nullptr)
        return nullptr;
    void* symbol = dlsym(handle, "VSTPluginMain");
    return symbol != nullptr ? symbol : dlsym(handle, "tnThinCoreCheck");
}

// A plug-in library noted as the program notes one it hosts under name: its slot. meanwhile loads what
// comes while it loads (as another thread might), before it is noted.
int hostPlugin(const juce::String& path, const juce::String& name, int mark,
               const std::function<void()>& meanwhile = {})
{
    const auto before = LoadedLibraries::now();
    const int slot = PluginLibraryCode::reserve(juce::File(path), mark);
    void* entry = addressIn(path);
    if (meanwhile)
        meanwhile();
    PluginLibraryCode::add(slot, entry, juce::File(path), before);
    PluginLibraryCode::setHostedName(slot, name);
    return slot;
}

// The owners a crash with the stack frames is blamed on, on a thread started while mark was set (0: no
// mark), inside a call into the plug-in of slot call (-1: none).
std::vector<int> ownersOn(int mark, int call, std::vector<void*> frames)
{
    int owners[4];
    int count = 0;
    const ThreadLineage::Scope marked(mark);
    std::thread(
        [&]
        {
            const PluginCallInProgress::Scope inCall(call);
            count = PluginLibraryCode::findOwnersOfThread(frames.data(), (int)frames.size(), owners, 4, true);
        })
        .join();
    return std::vector<int>(owners, owners + count);
}

bool threadsCarryMarks()
{
    int mark = 0;
    const int expected = ThreadLineage::next();
    const ThreadLineage::Scope marked(expected);
    std::thread([&] { mark = ThreadLineage::current(); }).join();
    return mark == expected;
}

__attribute__((noinline)) void programsOwnCode() {}
} // namespace

// A plug-in that loaded a library in a call and closed it again has no claim on the addresses the library
// held: another file mapped there later, and a crash there, say nothing of that plug-in. Where the loader
// puts the next library is its own choice, so the other file is mapped at the freed place by hand.
TEST(PluginLibraryCode, AnUnloadedLibrarysPlaceIsNoLongerItsPluginsCode)
{
    const juce::String pluginA = fixturePlugin("fx_effect");
    const int slotA = hostPlugin(pluginA, "Plug-in A", 0);
    ASSERT_GE(slotA, 0);

    // A loads a library in a call, which is its code while it is loaded, and closes it.
    const auto before = LoadedLibraries::now();
    void* loadedByA = dlopen(suiteLibrary(1).toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(loadedByA, nullptr) << dlerror();
    void* inLoadedByA = dlsym(loadedByA, "tnThinCoreCheck");
    PluginLibraryCode::addLoadedSince(slotA, before);
    EXPECT_EQ(PluginLibraryCode::find(&inLoadedByA, 1, true, slotA), slotA);
    dlclose(loadedByA);
    ASSERT_TRUE(LibraryCode::containing(inLoadedByA).isEmpty()) << "the library stayed loaded";

    // Another library's file comes where A's was (unless something took the place already).
    const auto pageSize = (uintptr_t)sysconf(_SC_PAGESIZE);
    void* const page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(inLoadedByA) & ~(pageSize - 1));
    const int other = open(suiteLibrary(2).toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    void* const mapped =
        mmap(page, pageSize, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_FIXED_NOREPLACE, other, 0);
    close(other);
    ASSERT_TRUE(mapped == page || (mapped == MAP_FAILED && errno == EEXIST)) << strerror(errno);

    int owners[4];
    EXPECT_EQ(PluginLibraryCode::findOwners(&inLoadedByA, 1, owners, 4), 0);
    EXPECT_EQ(PluginLibraryCode::find(&inLoadedByA, 1, true, slotA), -1);

    // A plug-in hosted meanwhile is its own code alone.
    const juce::String pluginB = suiteLibrary(3);
    const int slotB = hostPlugin(pluginB, "Plug-in B", 0);
    ASSERT_GE(slotB, 0);
    void* inB = addressIn(pluginB);
    ASSERT_EQ(PluginLibraryCode::findOwners(&inB, 1, owners, 4), 1);
    EXPECT_EQ(owners[0], slotB);

    if (mapped == page)
        munmap(mapped, pageSize);
    PluginLibraryCode::remove(slotA);
    PluginLibraryCode::remove(slotB);
}

// Whose a crash is, by the certain fact before the likely one. A is an instrument whose file needs a library
// of its own (kneed), during whose load another library came (ks: its own only by the moment) and whose
// folder holds a library nobody noted (kyhome); B is an effect during whose call another library came (ky:
// by the moment B's, while any thread may have loaded it); a shell's file is hosted in two slots (S1, S2).
// The call the thread is inside decides first, whatever library the stack shows; then the plug-in whose
// call started the thread (its mark), where the thread runs code that may be its (not only code the process
// had before it came: a shared library's worker, which any plug-in may feed); under either, another
// plug-in's own file that runs before any code of that plug-in's is the other one's. Then the innermost
// frame in a plug-in's own file, in a library a file needs, in a folder. What only came during a call
// blames nobody where nothing else tells; code several plug-ins hold is all of theirs.
TEST(PluginLibraryCode, ACrashIsBlamedByTheCertainFactBeforeTheLikelyOne)
{
    if (!threadsCarryMarks())
        GTEST_SKIP() << "threads carry no mark here (a real-time policy, or a timer slack of 0)";
    const int markA = ThreadLineage::next(), markB = ThreadLineage::next(), markS1 = ThreadLineage::next(),
              markS2 = ThreadLineage::next();
    const auto pluginA = fixturePlugin("ka/fx_ka"), pluginB = fixturePlugin("kb/fx_kb"),
               shell = fixturePlugin("ks/fx_kshell");
    void* inKs = nullptr;
    const int a = hostPlugin(pluginA, "A", markA, [&] { inKs = addressIn(stepLibrary("ks")); });
    const int b = hostPlugin(pluginB, "B", markB);
    const int s1 = hostPlugin(shell, "S1", markS1);
    const int s2 = hostPlugin(shell, "S2", markS2);
    ASSERT_TRUE(a >= 0 && b >= 0 && s1 >= 0 && s2 >= 0);
    // B's call runs while a library comes.
    const auto before = LoadedLibraries::now();
    void* inKy = addressIn(stepLibrary("ky"));
    PluginLibraryCode::addLoadedSince(b, before);
    void* inHome = addressIn(juce::File(pluginA).getSiblingFile("libtn_kyhome.so").getFullPathName());
    void* inA = addressIn(pluginA);
    void* inB = addressIn(pluginB);
    void* inShell = addressIn(shell);
    void* inNeed = addressIn(stepLibrary("kneed"));
    void* inProgram = reinterpret_cast<void*>(&programsOwnCode);
    // The C library, there before any plug-in came; its own write, not one a sanitizer puts in front of it.
    void* const libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    void* inLibc = dlsym(libc, "write");
    dlclose(libc);
    const std::vector<int> nobody;

    const struct
    {
        const char* what;
        int mark;
        int call;
        std::vector<void*> frames; // innermost first
        std::vector<int> owners;
    } cases[] = {
        // What only came during B's call.
        {"a library that came during B's call, on a thread nothing tells of", 0, -1, {inKy}, nobody},
        {"the same, called from A's own file", 0, -1, {inKy, inA}, {a}},
        {"the same, in A's audio processing", 0, a, {inKy, inA, inProgram}, {a}},
        {"the same, on a thread A's call started", markA, -1, {inKy}, {a}},
        {"the same, on a thread B's call started", markB, -1, {inKy}, {b}},
        {"a library that came during A's load, on a thread nothing tells of", 0, -1, {inKs}, nobody},
        {"the same, on a thread A's call started", markA, -1, {inKs}, {a}},
        // A library one plug-in brought, run by another one.
        {"a library A brought, in B's call", 0, b, {inKs, inB, inProgram}, {b}},
        {"a library A's file needs, in B's call", 0, b, {inNeed, inB, inProgram}, {b}},
        {"a library A's file needs, on a thread B's call started", markB, -1, {inNeed, inB}, {b}},
        {"a library A's file needs, called from B's own file", 0, -1, {inNeed, inB}, {b}},
        {"a library A's file needs, alone", 0, -1, {inNeed}, {a}},
        {"a library A's file needs, alone on a thread B's call started", markB, -1, {inNeed}, {a}},
        // A library's worker that B's call started, which anyone may feed: only code B may hold tells.
        {"the C library, on a thread A's call started", markA, -1, {inLibc}, nobody},
        {"the same, called from A's own file", markA, -1, {inLibc, inA}, {a}},
        // Another plug-in's own file that runs in a call, before any code of the called one's.
        {"B's own file, called back by a library in A's call", 0, a, {inB, inKy, inA, inProgram}, {b}},
        {"the C library, called from B's own file in A's call",
         0,
         a,
         {inLibc, inB, inKy, inA, inProgram},
         {b}},
        {"the C library, called from A's own file that B's own file called, in A's call",
         0,
         a,
         {inLibc, inA, inB, inA, inProgram},
         {a}},
        {"the program's code, called from B's own file in A's call",
         0,
         a,
         {inProgram, inB, inA, inProgram},
         {a}},
        {"the shell's file, in A's call", 0, a, {inShell, inA, inProgram}, {s1, s2}},
        // Own files, folders.
        {"B's own file, on a thread A's call started", markA, -1, {inB}, {b}},
        {"A's own file, in B's call", 0, b, {inA, inProgram}, {a}},
        {"a library in A's folder, on a thread nothing tells of", 0, -1, {inHome}, {a}},
        {"a library in A's folder, on a thread B's call started", markB, -1, {inHome}, {b}},
        {"the program's code, in B's call", 0, b, {inProgram}, {b}},
        {"the program's code, in no call", 0, -1, {inProgram}, nobody},
        // One file in two slots.
        {"the shell's file, in the instrument's call", 0, s1, {inShell, inProgram}, {s1}},
        {"the shell's file, in the effect's call", 0, s2, {inShell, inProgram}, {s2}},
        {"the shell's file, on a thread the instrument's call started", markS1, -1, {inShell}, {s1}},
        {"the shell's file, on a thread nothing tells of", 0, -1, {inShell}, {s1, s2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ownersOn(c.mark, c.call, c.frames), c.owners);
    }
    // Each slot keeps the name it is hosted under, also where two hold one file.
    EXPECT_STREQ(PluginLibraryCode::hostedName(s1), "S1");
    EXPECT_STREQ(PluginLibraryCode::hostedName(s2), "S2");

    for (const int slot : {a, b, s1, s2})
        PluginLibraryCode::remove(slot);
}

// A library the program had loaded from a plug-in's folder before the plug-in came is nobody's: told by the
// file the kernel's list maps there (its inode), also where the program loaded it by a path relative to a
// working folder it has left since, which the loader's own name for it no longer finds.
TEST(PluginLibraryCode, ALibraryTheProgramLoadedFromAPluginsFolderIsNotThePlugins)
{
    const juce::File programs(suiteLibrary(8)), plugin(suiteLibrary(7));
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(programs.getParentDirectory().setAsCurrentWorkingDirectory());
    void* inProgramsLibrary = addressIn("./" + programs.getFileName());
    ASSERT_TRUE(workingFolder.setAsCurrentWorkingDirectory());
    ASSERT_NE(inProgramsLibrary, nullptr);
    const int slot = hostPlugin(plugin.getFullPathName(), "Plug-in", 0);
    ASSERT_GE(slot, 0);
    // A library of the same folder that the program had not loaded is the plug-in's.
    void* inLaterLibrary = addressIn(suiteLibrary(9));

    EXPECT_EQ(ownersOn(0, -1, {inProgramsLibrary}), std::vector<int>{});
    EXPECT_EQ(ownersOn(0, -1, {inLaterLibrary}), std::vector<int>{slot});
    PluginLibraryCode::remove(slot);
}
