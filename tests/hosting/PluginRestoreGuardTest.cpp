#include "hosting/PluginRestoreGuard.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// The crash handler runs on the crashing thread. A crash on the thread that hands a plug-in's state over
// blames that plug-in at the next start; one on any other thread meanwhile (a hosted effect's audio
// callback, say), or with no hand-over under way, blames nobody.
TEST(PluginRestoreGuard, OnlyACrashOnTheThreadThatHandsTheStateOverBlamesThePlugin)
{
    const auto crashElsewhere = []
    {
        std::thread([] { PluginRestoreGuard::recordFatalSignal(); }).join();
    };
    struct Case
    {
        const char* what;
        bool handOver;
        bool onHandOverThread;
        PluginRestoreGuard::Reason reason;
    };
    const Case cases[] = {
        {"on the hand-over thread", true, true, PluginRestoreGuard::Reason::crashed},
        {"on another thread during the hand-over", true, false, PluginRestoreGuard::Reason::none},
        {"with no hand-over under way", false, false, PluginRestoreGuard::Reason::none},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::TemporaryFile folderName;
        const auto folder = folderName.getFile();
        ASSERT_TRUE(folder.createDirectory());
        juce::PropertySet settings;
        const auto write = []
        {
            return true;
        };
        {
            PluginRestoreGuard guard(settings, write, folder);
            const auto crash = [&]
            {
                if (c.onHandOverThread)
                    PluginRestoreGuard::recordFatalSignal();
                else
                    crashElsewhere();
            };
            if (c.handOver)
                guard.restore("Some Effect", crash);
            else
                crash();
        }
        PluginRestoreGuard next(settings, write, folder);
        const auto blame = next.takeBlame();
        EXPECT_EQ(blame.reason, c.reason);
        EXPECT_EQ(blame.identifier, c.reason == PluginRestoreGuard::Reason::none ? "" : "Some Effect");
        EXPECT_EQ(next.isLeftOut("Some Effect"), c.reason != PluginRestoreGuard::Reason::none);
        folder.deleteRecursively();
    }
}
} // namespace
