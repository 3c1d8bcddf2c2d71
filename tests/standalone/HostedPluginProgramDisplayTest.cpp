// The real program with hosted plug-ins that misbehave, run as a child process on the test's display with
// a temporary HOME: whatever a plug-in does, the user is never locked out and the program ends when told.
#include "ProgramHome.h"

#include <gtest/gtest.h>

#include <csignal>

// A plug-in whose state crashes it when handed back ends one run; the next start comes up without it and
// tells the user, and the project keeps its state.
TEST(HostedPluginProgramDisplay, APluginCrashingInItsRestoreEndsOneRunOnly)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ProgramHome home("fx_badchunk", "TN Bad Chunk", juce::MemoryBlock("BAD!", 4));
    const auto state = home.projectValue("instrumentstate64");

    ProgramProcess first;
    ASSERT_TRUE(first.start(tonverraExecutable(), {}, home.environment()));
    ASSERT_TRUE(first.waitForEnd(60000));
    // Killed by the fault, or, under a sanitizer that takes the signal first, ended with its error code.
    EXPECT_TRUE(first.endedBySignal() || first.getExitCode() != 0);
    EXPECT_TRUE(home.log().contains("Crash:"));

    ProgramProcess second;
    ASSERT_TRUE(home.startUntilLogged(second, "Init End")) << home.log();
    EXPECT_TRUE(home.log().contains("The plug-in TN Bad Chunk (VST) ended Tonverra while its saved state was "
                                    "being restored, so it was left out this time."));
    EXPECT_TRUE(home.log().contains("Left out instrument: TN Bad Chunk (VST)"));

    kill(second.getProcessId(), SIGTERM);
    ASSERT_TRUE(second.waitForEnd(20000));
    EXPECT_FALSE(second.endedBySignal());
    EXPECT_EQ(second.getExitCode(), 0);
    EXPECT_EQ(home.projectValue("instrumentstate64"), state);
    EXPECT_EQ(home.projectValue("instrumentplugin64"), "");
    EXPECT_FALSE(home.settingsFile().loadFileAsString().contains("restoringplugin64"));
}

// SIGTERM while the instrument never hands over its state: the quit that waits on it is cut short a few
// seconds later, with the settings and the project saved as they were.
TEST(HostedPluginProgramDisplay, SigtermEndsTheProgramWhenAPluginDoesNotReturn)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ProgramHome home("fx_stuck", "TN Stuck", {});

    ProgramProcess program;
    ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
    ASSERT_TRUE(home.log().contains("Loaded instrument: TN Stuck (VST)"));
    const auto asked = juce::Time::getMillisecondCounter();
    kill(program.getProcessId(), SIGTERM);
    const bool ended = program.waitForEnd(30000);
    const auto took = juce::Time::getMillisecondCounter() - asked;
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << home.log();
    EXPECT_LT(took, 25000u); // the grace the message thread may stand still, and the save
    EXPECT_FALSE(program.endedBySignal());
    EXPECT_TRUE(home.log().contains("Quit held up: saving the settings and the project as they are"));
    // What the run changed in memory reached the disk: the page it showed, the project's choice.
    EXPECT_TRUE(home.settingsFile().loadFileAsString().contains("\"startmode\""));
    EXPECT_EQ(home.projectValue("instrumentplugin64"), "TN Stuck (VST)");
}
