#include "HostingTestSupport.h"

#include "app/CrashHandler.h"
#include "hosting/PluginRestoreGuard.h"
#include "hosting/vst2/VSTPluginInstance.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace
{
const void* codeOf(juce::AudioPluginInstance& instance)
{
    auto& hosted = dynamic_cast<VSTPluginInstance&>(instance);
    return reinterpret_cast<const void*>(hosted.getEffect().get()->dispatcher);
}

void handBack(juce::AudioPluginInstance& instance)
{
    instance.setStateInformation("BAD!", 4);
}

void crashOnAThreadOfTheProgram()
{
    std::thread([] { std::raise(SIGSEGV); }).join();
}

enum class Crash
{
    handOverThread, // the restored plug-in's effSetChunk itself
    pluginsWorker,  // a worker the restored plug-in starts in effSetChunk
    programsThread, // a thread of the program, meanwhile
    otherPluginsWorker,
    noHandOver
};

// Runs in the child: the crash handler reports as in the program, then the crash.
void crashWhileRestoring(const juce::File& folder, Crash crash)
{
    CrashHandler::install([](int) { PluginRestoreGuard::recordFatalSignal(); });
    auto restored = createVstInstance(fixturePlugin(crash == Crash::handOverThread  ? "fx_badchunk"
                                                    : crash == Crash::pluginsWorker ? "fx_workercrash"
                                                                                    : "fx_synth"));
    auto other = createVstInstance(fixturePlugin("fx_workercrash"));
    if (restored == nullptr || other == nullptr)
        std::_Exit(3);
    juce::PropertySet settings;
    PluginRestoreGuard guard(
        settings, [] { return true; }, folder);
    if (crash == Crash::noHandOver)
        crashOnAThreadOfTheProgram();
    guard.restore("Some Instrument", codeOf(*restored),
                  [&]
                  {
                      if (crash == Crash::programsThread)
                          crashOnAThreadOfTheProgram();
                      else if (crash == Crash::otherPluginsWorker)
                          handBack(*other);
                      else
                          handBack(*restored);
                  });
    std::_Exit(4);
}

bool endedByTheCrash(int status)
{
    // Killed by the fault, or, under a sanitizer that takes the signal first, ended with its error code.
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) ||
           (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3 &&
            WEXITSTATUS(status) != 4);
}

// A crash during a hand-over is the restored plug-in's when it happens on the thread that hands the state
// over or on a thread that runs the plug-in's code, such as a worker it restores on: that blames the
// plug-in at the next start. A crash on another thread of the program, or on another plug-in's worker,
// meanwhile, or with no hand-over under way, blames nobody.
TEST(PluginRestoreGuardDeathTest, OnlyACrashOfTheRestoredPluginsOwnBlamesIt)
{
    const struct
    {
        const char* what;
        Crash crash;
        bool blamed;
    } cases[] = {
        {"on the hand-over thread", Crash::handOverThread, true},
        {"on the plug-in's own worker", Crash::pluginsWorker, true},
        {"on a thread of the program", Crash::programsThread, false},
        {"on another plug-in's worker", Crash::otherPluginsWorker, false},
        {"with no hand-over under way", Crash::noHandOver, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::TemporaryFile folderName;
        const auto folder = folderName.getFile();
        ASSERT_TRUE(folder.createDirectory());
        EXPECT_EXIT(crashWhileRestoring(folder, c.crash), endedByTheCrash, "");

        juce::PropertySet settings;
        PluginRestoreGuard next(
            settings, [] { return true; }, folder);
        const auto blame = next.takeBlame();
        EXPECT_EQ(blame.reason,
                  c.blamed ? PluginRestoreGuard::Reason::crashed : PluginRestoreGuard::Reason::none);
        EXPECT_EQ(blame.identifier, c.blamed ? "Some Instrument" : "");
        EXPECT_EQ(next.isLeftOut("Some Instrument"), c.blamed);
        folder.deleteRecursively();
    }
}
} // namespace
