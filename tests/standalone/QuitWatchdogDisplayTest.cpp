// Quitting the real program while a hosted plug-in is slow or holds the message thread, run as a child
// process on the test's display with a temporary HOME: a quit that moves on is never cut, a quit that
// cannot move on still ends the program, and what the user had reaches the disk either way.
#include "ProgramHome.h"

#include <gtest/gtest.h>

#include <csignal>

// The X headers' macros would clash with the test framework's names, so they come last.
#include "support/ProgramWindowFinder.h"
#include "support/WindowManagerAtoms.h"

namespace
{
const juce::MemoryBlock oldState("OLD-STATE", 9), newState("NEW-STATE", 9);

// A home with the slow-chunk instrument chosen, its calls as slow as the variables say; its trace file
// records each state call.
struct SlowChunkHome : ProgramHome
{
    explicit SlowChunkHome(const ProgramProcess::Environment& variables)
        : ProgramHome("fx_slowchunk", "TN Slow Chunk", oldState)
    {
        extraEnvironment = variables;
        extraEnvironment["TN_SLOW_CHUNK_TRACE"] = trace().getFullPathName().toStdString();
    }
    juce::File trace() const { return folder.getChildFile("trace.txt"); }
    int traced(const juce::String& line) const
    {
        juce::StringArray lines;
        lines.addLines(trace().loadFileAsString());
        int count = 0;
        for (const auto& l : lines)
            count += l == line ? 1 : 0;
        return count;
    }
};
} // namespace

// The plug-in takes 8 seconds to hand over its state at the quit: the quit waits for it, asks it once,
// saves the new state and ends as it always does.
TEST(QuitWatchdogDisplay, AQuitThatWaitsOnASlowStateCallFinishesWithTheNewState)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    SlowChunkHome home(ProgramProcess::Environment{{"TN_SLOW_CHUNK_GET_MS", "8000"}});

    ProgramProcess program;
    ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
    ASSERT_TRUE(home.log().contains("Loaded instrument: TN Slow Chunk (VST)"));
    home.trace().deleteFile();
    kill(program.getProcessId(), SIGTERM);
    ASSERT_TRUE(program.waitForEnd(90000)) << home.log();
    EXPECT_FALSE(program.endedBySignal());
    EXPECT_EQ(program.getExitCode(), 0);
    EXPECT_TRUE(home.log().contains("Exit End")) << home.log();
    EXPECT_FALSE(home.log().contains("Quit held up"));
    EXPECT_EQ(home.projectValue("instrumentstate64"), newState.toBase64Encoding());
    EXPECT_EQ(home.traced("get"), 1);
}

// SIGTERM while a hosted plug-in holds the message thread: the timer that would read the request never
// runs, so the signal itself must set the watchdog going. The settings and the project reach the disk.
TEST(QuitWatchdogDisplay, SigtermEndsTheProgramWhileTheMessageThreadIsHeld)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    SlowChunkHome home(ProgramProcess::Environment{});
    const auto hold = home.folder.getChildFile("hold");
    home.extraEnvironment["TN_SLOW_CHUNK_HOLD"] = hold.getFullPathName().toStdString();

    ProgramProcess program;
    ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
    hold.create(); // the message thread stops at its next look at the plug-in's program
    juce::Thread::sleep(2000);
    kill(program.getProcessId(), SIGTERM);
    const bool ended = program.waitForEnd(40000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << home.log();
    EXPECT_FALSE(program.endedBySignal());
    EXPECT_TRUE(home.log().contains("Quit held up: saving the settings and the project as they are"));
    EXPECT_NE(home.settingsValue("startmode"), "<absent>");
    EXPECT_EQ(home.projectValue("instrumentplugin64"), "TN Slow Chunk (VST)");
    EXPECT_EQ(home.projectValue("instrumentstate64"), oldState.toBase64Encoding());
}

// The main window's close while a hosted plug-in holds the message thread: the close waits unread behind
// that thread. Held for long, the program still ends within seconds with its files written, also when the
// plug-in holds the start itself, before the pages are built; let go soon after the close, the program
// ends the usual way, so the close is neither lost nor doubled.
TEST(QuitWatchdogDisplay, TheMainWindowsCloseEndsTheProgramWhileTheMessageThreadIsHeld)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    const struct
    {
        const char* name;
        int heldBeforeCloseMs;
        int releasedAfterCloseMs; // negative: never
        bool heldFromTheStart;
    } cases[] = {{"held for longer than a quit may stand still", 12000, -1, false},
                 {"held while the program starts", 12000, -1, true},
                 {"let go two seconds after the close", 2000, 2000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SlowChunkHome home(ProgramProcess::Environment{});
        const auto hold = home.folder.getChildFile("hold");
        home.extraEnvironment["TN_SLOW_CHUNK_HOLD"] = hold.getFullPathName().toStdString();
        if (c.heldFromTheStart)
            hold.create(); // the pages ask the plug-in for its program as they are built

        ProgramProcess program;
        ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
        const WindowManagerAtoms connection; // the test's own connection to the display
        const ProgramWindowFinder windows(connection.getDisplay());
        Window window = 0;
        for (int i = 0; i < 300 && (window = windows.find("Tonverra", program.getProcessId())) == 0; ++i)
            juce::Thread::sleep(100);
        ASSERT_NE(window, 0u);
        hold.create();
        juce::Thread::sleep(c.heldBeforeCloseMs);

        const auto asked = juce::Time::getMillisecondCounter();
        windows.requestClose(window);
        const bool letGo = c.releasedAfterCloseMs >= 0;
        if (letGo)
        {
            juce::Thread::sleep(c.releasedAfterCloseMs);
            hold.deleteFile();
        }
        const bool ended = program.waitForEnd(30000);
        const auto took = juce::Time::getMillisecondCounter() - asked;
        if (!ended)
            program.kill();
        ASSERT_TRUE(ended) << home.log();
        EXPECT_LT(took, letGo ? 20000u : 6000u);
        EXPECT_FALSE(program.endedBySignal());
        EXPECT_EQ(program.getExitCode(), 0) << program.getStandardError();
        EXPECT_EQ(home.log().contains("Quit held up: saving the settings and the project as they are"),
                  !letGo);
        EXPECT_EQ(home.log().contains("Exit End"), letGo);
        EXPECT_NE(home.settingsValue("startmode"), "<absent>");
        EXPECT_EQ(home.projectValue("instrumentplugin64"), "TN Slow Chunk (VST)");
        if (letGo)
        {
            EXPECT_EQ(home.projectValue("instrumentstate64"), newState.toBase64Encoding());
        }
    }
}
