// The plug-in library over the whole life of a host's process: hosts that unload the library after
// saving and load it again.

#include "PluginHome.h"
#include "PluginTestSupport.h"
#include "RawHost.h"

#include <gtest/gtest.h>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
const juce::File pluginFile{TN_PLUGIN_LIBRARY};

TEST(PluginProcessLife, TheLibraryUnloadsAfterSavesOnTheHostsThreadAndLoadsAgain)
{
    PluginHome home;
    ASSERT_FALSE(isMapped(pluginFile));
    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE(load);
        {
            RawHost host(pluginFile);
            ASSERT_TRUE(host.isOpen());
            EXPECT_GT(host.getChunk().getSize(), 8u); // saved on this thread, which lives on
            onOtherThread([&] { EXPECT_GT(host.getChunk().getSize(), 8u); });
        }
        EXPECT_FALSE(isMapped(pluginFile));
    }
}
} // namespace

#endif
