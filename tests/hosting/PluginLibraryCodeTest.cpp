#include "HostingTestSupport.h"

#include "core/LibraryCode.h"
#include "core/ThreadLineage.h"
#include "hosting/vst2/PluginLibraryCode.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>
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

// The owners findOwners tells for address on a thread started while mark was set (0: no mark).
std::vector<int> ownersOnThreadMarked(int mark, void* address)
{
    int owners[4];
    int count = 0;
    const ThreadLineage::Scope marked(mark);
    std::thread([&] { count = PluginLibraryCode::findOwners(&address, 1, owners, 4); }).join();
    return std::vector<int>(owners, owners + count);
}
} // namespace

// A plug-in that loaded a library in a call and closed it again has no claim on the addresses the library
// held: another plug-in's library that the loader maps there later, and that crashes, is that plug-in's
// alone.
TEST(PluginLibraryCode, AnUnloadedLibrarysPlaceIsNoLongerItsPluginsCode)
{
    const juce::String pluginA = fixturePlugin("fx_effect");
    void* a = dlopen(pluginA.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(a, nullptr) << dlerror();
    const void* inA = dlsym(a, "VSTPluginMain");
    ASSERT_NE(inA, nullptr);
    const int slotA = PluginLibraryCode::add(inA, juce::File(pluginA), LoadedLibraries::now());
    ASSERT_GE(slotA, 0);
    PluginLibraryCode::setHostedName(inA, "Plug-in A");

    // A loads a library in a call, which is its code while it is loaded, and closes it.
    const auto before = LoadedLibraries::now();
    void* loadedByA = dlopen(suiteLibrary(1).toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(loadedByA, nullptr) << dlerror();
    void* inLoadedByA = dlsym(loadedByA, "tnThinCoreCheck");
    PluginLibraryCode::addLoadedSince(slotA, before);
    EXPECT_EQ(PluginLibraryCode::find(&inLoadedByA, 1, true), slotA);
    const auto placeOfA = LibraryCode::containing(inLoadedByA);
    dlclose(loadedByA);
    ASSERT_TRUE(LibraryCode::containing(inLoadedByA).isEmpty()) << "the library stayed loaded";

    // B's library, of the same build, comes where A's was.
    const juce::String pluginB = suiteLibrary(2);
    void* b = dlopen(pluginB.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(b, nullptr) << dlerror();
    void* inB = dlsym(b, "tnThinCoreCheck");
    ASSERT_TRUE(placeOfA.contains(inB)) << "the loader mapped the library elsewhere";
    const int slotB = PluginLibraryCode::add(inB, juce::File(pluginB), LoadedLibraries::now());
    ASSERT_GE(slotB, 0);
    PluginLibraryCode::setHostedName(inB, "Plug-in B");

    int owners[4];
    const int numOwners = PluginLibraryCode::findOwners(&inB, 1, owners, 4);
    ASSERT_EQ(numOwners, 1);
    EXPECT_EQ(owners[0], slotB);
    EXPECT_EQ(PluginLibraryCode::find(&inB, 1), slotB);

    PluginLibraryCode::setHostedName(inA, {});
    PluginLibraryCode::setHostedName(inB, {});
    PluginLibraryCode::remove(slotA);
    PluginLibraryCode::remove(slotB);
    dlclose(b);
    dlclose(a);
}

// A library that came while plug-in B ran a call is B's by the moment only: any thread may have loaded it.
// On a thread of plug-in A's lineage (started in a call of A's) a crash in it is A's, as the thread is
// certainly A's; where the thread tells nothing, or is B's, it stays B's. Code certainly B's (its own file)
// is B's on any thread.
TEST(PluginLibraryCode, OnAThreadOfOnePluginsLineageALibraryThatCameDuringAnothersCallIsItsOwn)
{
    const int markA = ThreadLineage::next(), markB = ThreadLineage::next();
    {
        int mark = 0;
        const ThreadLineage::Scope marked(markA);
        std::thread([&] { mark = ThreadLineage::current(); }).join();
        if (mark != markA)
            GTEST_SKIP() << "threads carry no mark here (a real-time policy, or a timer slack of 0)";
    }
    const juce::String pluginA = fixturePlugin("fx_effect"), pluginB = suiteLibrary(3);
    void* a = dlopen(pluginA.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(a, nullptr) << dlerror();
    void* inA = dlsym(a, "VSTPluginMain");
    const int slotA = PluginLibraryCode::add(inA, juce::File(pluginA), LoadedLibraries::now(), markA);
    ASSERT_GE(slotA, 0);
    PluginLibraryCode::setHostedName(inA, "Plug-in A");
    void* b = dlopen(pluginB.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(b, nullptr) << dlerror();
    void* inB = dlsym(b, "tnThinCoreCheck");
    const int slotB = PluginLibraryCode::add(inB, juce::File(pluginB), LoadedLibraries::now(), markB);
    ASSERT_GE(slotB, 0);
    PluginLibraryCode::setHostedName(inB, "Plug-in B");

    // B's call runs while a library comes.
    const auto before = LoadedLibraries::now();
    void* came = dlopen(suiteLibrary(4).toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(came, nullptr) << dlerror();
    void* inCame = dlsym(came, "tnThinCoreCheck");
    PluginLibraryCode::addLoadedSince(slotB, before);

    const struct
    {
        const char* what;
        int mark;
        void* address;
        std::vector<int> owners;
    } cases[] = {
        {"the library that came, on A's thread", markA, inCame, {slotA}},
        {"the library that came, on B's thread", markB, inCame, {slotB}},
        {"the library that came, on an unmarked thread", 0, inCame, {slotB}},
        {"B's own file, on A's thread", markA, inB, {slotB}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ownersOnThreadMarked(c.mark, c.address), c.owners);
    }

    PluginLibraryCode::setHostedName(inA, {});
    PluginLibraryCode::setHostedName(inB, {});
    PluginLibraryCode::remove(slotA);
    PluginLibraryCode::remove(slotB);
    dlclose(came);
    dlclose(b);
    dlclose(a);
}
