#include "hosting/vst2/PluginLoads.h"
#include "hosting/HostingTestSupport.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Stands in for the C library's dlopen: notes each name it is asked for and loads nothing new.
std::vector<std::string> asked;
void* noteLoad(const char* file, int mode)
{
    if ((mode & RTLD_NOLOAD) != 0)
        return nullptr;
    asked.push_back(file);
    return &asked;
}

// A path with its links and ".." resolved; a bare name as it is.
std::string canonical(const std::string& file)
{
    char resolved[PATH_MAX];
    return file.front() == '/' && realpath(file.c_str(), resolved) != nullptr ? resolved : file;
}
} // namespace

// The program's dlopen stands in front of the C library's for every caller, so the call reaches the C
// library from the program: a name without a folder must still be found where the caller's run path says,
// as a plug-in that loads a library of its suite by name relies on.
TEST(PluginLoads, ABareNameIsFoundInTheCallersRunPath)
{
    // fx_manylibs has the run path $ORIGIN/../manylibs, where its twenty libraries lie.
    const juce::String plugin = fixturePlugin("fx_manylibs");
    void* library = dlopen(plugin.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const void* inPlugin = dlsym(library, "VSTPluginMain");
    ASSERT_NE(inPlugin, nullptr);
    const std::string manyLibs =
        juce::File(plugin).getParentDirectory().getSiblingFile("manylibs").getFullPathName().toStdString();

    const struct
    {
        const char* name;
        const void* caller;
        std::string expected; // what the C library is asked for
    } cases[] = {
        {"libtn_many7.so", inPlugin, manyLibs + "/libtn_many7.so"},
        {"libtn_absent.so", inPlugin, "libtn_absent.so"},             // not in its run path
        {"libtn_many7.so", (const void*)&noteLoad, "libtn_many7.so"}, // the test has no such run path
        {"libtn_many7.so", nullptr, "libtn_many7.so"},                // no caller known
        {"./libtn_many7.so", inPlugin, "./libtn_many7.so"},           // a folder given is the caller's word
    };
    for (const auto& c : cases)
    {
        asked.clear();
        EXPECT_EQ(PluginLoads::open(c.name, RTLD_NOW, noteLoad, c.caller), &asked) << c.name;
        ASSERT_EQ(asked.size(), 1u) << c.name;
        EXPECT_EQ(canonical(asked[0]), canonical(c.expected)) << c.name;
    }
    dlclose(library);
}
