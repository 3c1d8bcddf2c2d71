#include "HostingTestSupport.h"

#include "core/LibraryCode.h"
#include "hosting/vst2/PluginLibraryCode.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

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
