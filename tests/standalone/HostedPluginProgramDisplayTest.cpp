// The real program with hosted plug-ins that misbehave, run as a child process on the test's display with
// a temporary HOME: whatever a plug-in does, the user is never locked out and the program ends when told.
#include "ProgramProcess.h"

#include "app/ProjectFile.h"
#include "app/SettingsFile.h"
#include "hosting/vst2/VSTPluginFormat.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
juce::String fixturePlugin(const char* name)
{
    return juce::String(TN_VST_FIXTURE_DIR) + "/" + name + ".so";
}

// A user who accepted the agreement, shows one fixture plug-in and chose it as the instrument of the
// "Default" project, with a saved state for it.
struct ProgramHome
{
    ProgramHome(const char* fixture, const juce::String& name, const juce::MemoryBlock& state)
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("tonverra-home-", "", false))
    {
        juce::KnownPluginList shown;
        juce::OwnedArray<juce::PluginDescription> found;
        VSTPluginFormat().findAllTypesForFile(found, fixturePlugin(fixture));
        for (auto* description : found)
            shown.addType(*description);

        juce::PropertySet settings;
        settings.setValue("eula-standalone", "1.0.0");
        settings.setValue("project", "Default");
        settings.setValue("selectedplugins64", shown.createXml().get());
        SettingsFile(settingsFile()).write(settings);

        juce::PropertySet project;
        project.setValue("instrumentplugin64", name + " (VST)");
        project.setValue("instrumentstatename64", name);
        project.setValue("instrumentstate64", state.toBase64Encoding());
        ProjectFile::write(projectFile(), project);
    }
    ~ProgramHome() { folder.deleteRecursively(); }

    juce::File quorvane() const { return folder.getChildFile(".config/Quorvane"); }
    juce::File settingsFile() const { return quorvane().getChildFile("Tonverra.settings"); }
    juce::File projectFile() const { return quorvane().getChildFile("TNProjects/Default.tnproject"); }
    juce::String log() const
    {
        return quorvane().getChildFile("Tonverra Log Standalone.txt").loadFileAsString();
    }
    juce::String projectValue(const juce::String& key) const
    {
        juce::PropertySet values;
        if (auto document = ProjectFile::parse(projectFile().loadFileAsString()))
            ProjectFile::readInto(*document, values);
        return values.getValue(key, "<absent>");
    }
    ProgramProcess::Environment environment() const
    {
        return ProgramProcess::environmentWithHome(folder, true);
    }

    /** Starts the program and waits until its log holds text; false when it ended or never logged it. */
    bool startUntilLogged(ProgramProcess& program, const juce::String& text) const
    {
        if (!program.start(tonverraExecutable(), {}, environment()))
            return false;
        for (int i = 0; i < 600 && program.isRunning(); ++i)
        {
            if (log().contains(text))
                return true;
            juce::Thread::sleep(50);
        }
        return false;
    }

    juce::File folder;
};

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty();
}
} // namespace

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
    EXPECT_LT(took, 15000u);
    EXPECT_FALSE(program.endedBySignal());
    EXPECT_TRUE(home.log().contains("Quit held up: saving the settings and the project as they are"));
    // What the run changed in memory reached the disk: the page it showed, the project's choice.
    EXPECT_TRUE(home.settingsFile().loadFileAsString().contains("\"startmode\""));
    EXPECT_EQ(home.projectValue("instrumentplugin64"), "TN Stuck (VST)");
}
