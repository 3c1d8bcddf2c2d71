// A host that loads the plug-in's library, plays an instance, closes it and unloads the library, over and
// over in one process (a host scanning its plug-ins, or reloading projects), keeps no memory of it: the
// heap, the resident memory and the mappings stay what they were after the first loads. The host is a
// bare program of its own (tests/plugin/fixtures/ReloadingHost.cpp): this test program has libraries
// loaded that the plug-in uses too, which would keep what the plug-in leaves in them alive, out of sight.

#include "PluginHome.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sstream>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
TEST(PluginReloadMemory, LoadingPlayingAndUnloadingAgainKeepsNothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory aside: the process's memory says nothing";
#endif
    PluginHome home;
    // The first loads leave what a process keeps once, as the C library's caches; from then on a cycle
    // keeps nothing but noise.
    constexpr int warmUp = 20, measured = 40;
    constexpr double boundKbPerCycle = 16;
    juce::ChildProcess host;
    ASSERT_TRUE(host.start(
        juce::StringArray{TN_RELOADING_HOST, TN_PLUGIN_LIBRARY, juce::String(warmUp), juce::String(measured)},
        juce::ChildProcess::wantStdOut));
    // Each cycle takes a fraction of a second, a few times that on a busy machine; a host that hangs fails
    // here. Its one line of output waits in the pipe meanwhile.
    if (!host.waitForProcessToFinish(300 * 1000))
    {
        host.kill();
        FAIL() << "the host did not end";
    }
    const auto output = host.readAllProcessOutput();
    ASSERT_EQ(host.getExitCode(), 0u) << "3: the library did not open; 4: it stayed mapped after its unload";

    std::istringstream figures(output.toStdString());
    double heapKb = 0, residentKb = 0, mappedKb = 0;
    int mappings = 0;
    ASSERT_TRUE(figures >> heapKb >> residentKb >> mappedKb >> mappings) << output;
    EXPECT_LE(heapKb, boundKbPerCycle) << "kB of heap a cycle";
    EXPECT_LE(residentKb, boundKbPerCycle) << "kB resident a cycle";
    EXPECT_LE(mappedKb, boundKbPerCycle) << "kB mapped a cycle";
    // A mapping that each load leaves would make one more at each cycle.
    EXPECT_LT(mappings, measured / 4) << "mappings left by " << measured << " cycles";
}
} // namespace

#endif
