// Quitting the real program on a slow disk, where replacing a file takes seconds (a busy or failing disk, a
// slow stick, a network home under load; a library preloaded into the program makes its renames slow). A
// quit that moves on from file to file saves everything, also when a hosted plug-in holds the quit up; one
// whose file does not land is cut, and the cut is told: on standard error, by exit code 1 and at the next
// start. Either way the run ends as a quit, which no start counts as an unclean end.
#include "ProgramHome.h"

#include "support/JackTestServer.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

// The X headers' macros would clash with the test framework's names, so they come last.
#include "support/PrivateDisplay.h"

namespace
{
// A home with the slow-chunk instrument chosen, run with the slow renames preloaded; they are slow only
// while the control file says so.
struct SlowDiskHome : ProgramHome
{
    SlowDiskHome() : ProgramHome("fx_slowchunk", "TN Slow Chunk", juce::MemoryBlock("OLD-STATE", 9))
    {
        extraEnvironment["LD_PRELOAD"] = TN_SLOW_RENAME;
        extraEnvironment["TN_SLOW_RENAME"] = slowness().getFullPathName().toStdString();
        extraEnvironment["TN_SLOW_CHUNK_TRACE"] = trace().getFullPathName().toStdString();
        extraEnvironment["TN_SLOW_CHUNK_HOLD"] = hold().getFullPathName().toStdString();
        // AddressSanitizer's runtime is to come first among the libraries; the preload takes nothing of it.
        const auto sanitizer = juce::SystemStats::getEnvironmentVariable("ASAN_OPTIONS", {});
        extraEnvironment["ASAN_OPTIONS"] = (sanitizer + ":verify_asan_link_order=0").toStdString();
    }
    // "<milliseconds>" or "<milliseconds> <part of the new name>": how long each rename takes.
    juce::File slowness() const { return folder.getChildFile("slowness"); }
    juce::File trace() const { return folder.getChildFile("trace.txt"); }
    // While it exists, the instrument holds the message thread.
    juce::File hold() const { return folder.getChildFile("hold"); }
    // The marks of runs under way or ended uncleanly.
    juce::StringArray marks() const
    {
        juce::StringArray found;
        for (const auto& file : quorvane().findChildFiles(juce::File::findFiles, false, "running*"))
            found.add(file.getFileName());
        return found;
    }
};
} // namespace

TEST(SlowDiskQuitDisplay, AQuitSavesFileByFileOrTellsWhatItCouldNotSave)
{
    if (jack_test::findOnPath("Xvfb") == juce::File())
        GTEST_SKIP() << "Xvfb is not installed";
    const struct
    {
        const char* name;
        const char* slowness;
        bool heldByPlugin;
        int status;
    } cases[] = {
        {"each file takes 4 s", "4000", false, 0},
        {"each file takes 4 s and the instrument holds the quit up", "4000", true, 0},
        // The project and the settings together take longer than one step's limit.
        {"each file takes 7 s and the instrument holds the quit up", "7000", true, 0},
        {"the settings file takes two minutes", "120000 Tonverra.settings", false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SlowDiskHome home;
        PrivateDisplay screen;
        ASSERT_TRUE(screen.getName().isNotEmpty()) << "no virtual display could be started";
        home.extraEnvironment["DISPLAY"] = screen.getName().toStdString();
        home.extraEnvironment["JACK_NO_START_SERVER"] = "1";
        DisplayDriver driver(screen.getName());

        ProgramProcess program;
        ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
        Window window = 0;
        ASSERT_TRUE(waitFor(
            [&] { return (window = driver.findWindow("Tonverra", program.getProcessId())) != 0; }, 30000));
        ASSERT_TRUE(waitFor([&] { return driver.screenBounds(window).getWidth() == 960; }, 30000));
        if (c.heldByPlugin)
        {
            ASSERT_TRUE(home.hold().create());
            ASSERT_TRUE(waitFor([&] { return home.trace().loadFileAsString().contains("held"); }, 30000));
        }

        ASSERT_TRUE(home.slowness().replaceWithText(c.slowness));
        kill(program.getProcessId(), SIGTERM);
        const bool ended = program.waitForEnd(240000);
        if (!ended)
            program.kill();
        ASSERT_TRUE(ended) << home.log();
        home.slowness().deleteFile();
        home.hold().deleteFile();
        const juce::String said = program.getStandardError();
        EXPECT_EQ(program.describeEnd(), "exit code " + std::to_string(c.status)) << said << home.log();
        // The run ended as a quit: its mark is gone.
        EXPECT_TRUE(home.marks().isEmpty()) << home.marks().joinIntoString(", ");
        // The window's place, which the run's settings lacked, reaches the disk, unless the quit was held
        // before the window ended.
        if (c.status == 0 && !c.heldByPlugin)
        {
            EXPECT_NE(home.settingsValue("windowx"), "<absent>") << said << home.log();
            EXPECT_FALSE(said.contains("could not")) << said;
        }
        const auto settings = home.settingsFile().getFullPathName();
        const juce::String lostSettings = "the disk did not finish writing it in time";
        if (c.status != 0)
        {
            EXPECT_TRUE(said.contains("Tonverra could not save its settings to " + settings + " (" +
                                      lostSettings + "), so the settings changed in this run are lost."))
                << said;
            EXPECT_FALSE(said.contains("could not save the project")) << said;
        }

        // The next start tells what the quit lost, once, and counts no unclean end.
        const int before = home.log().length();
        ProgramProcess next;
        ASSERT_TRUE(home.startUntilLogged(next, "Init End")) << home.log();
        kill(next.getProcessId(), SIGTERM);
        ASSERT_TRUE(next.waitForEnd(60000)) << home.log();
        const auto log = home.log().substring(before);
        EXPECT_EQ(log.contains("When Tonverra last ended, the settings could not be saved to " + settings +
                               " (" + lostSettings + ")"),
                  c.status != 0)
            << log;
        EXPECT_EQ(
            log.contains("When Tonverra last ended, the plug-in TN Slow Chunk (VST) had not handed over "
                         "its state"),
            c.heldByPlugin)
            << log;
        EXPECT_FALSE(log.contains("ended unexpectedly")) << log;
        EXPECT_EQ(next.getExitCode(), 0) << next.getStandardError();
    }
}
