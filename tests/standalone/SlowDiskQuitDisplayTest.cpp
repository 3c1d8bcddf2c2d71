// Quitting the real program on a slow disk, where replacing a file takes seconds (a busy or failing disk, a
// slow stick, a network home under load; a library preloaded into the program makes its renames slow). A
// quit that moves on from file to file saves everything, also when a hosted plug-in holds the quit up; one
// whose file does not land is cut, and the cut is told: on standard error, by exit code 1 and at the next
// start, saying "lost" only of a file it did not save. Either way the run ends as a quit, which no start
// counts as an unclean end.
#include "ProgramHome.h"

#include "support/JackTestServer.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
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
        extraEnvironment["TN_SLOW_WRITE"] = slowWrites().getFullPathName().toStdString();
        extraEnvironment["TN_STALL_LOOK"] = stalledLooks().getFullPathName().toStdString();
        extraEnvironment["TN_SLOW_CHUNK_TRACE"] = trace().getFullPathName().toStdString();
        extraEnvironment["TN_SLOW_CHUNK_HOLD"] = hold().getFullPathName().toStdString();
        // AddressSanitizer's runtime is to come first among the libraries; the preload takes nothing of it.
        const auto sanitizer = juce::SystemStats::getEnvironmentVariable("ASAN_OPTIONS", {});
        extraEnvironment["ASAN_OPTIONS"] = (sanitizer + ":verify_asan_link_order=0").toStdString();
    }
    // "<milliseconds>" or "<milliseconds> <part of the new name>": how long each rename takes.
    juce::File slowness() const { return folder.getChildFile("slowness"); }
    // "<milliseconds> <part of the file's path>": how long each write to such a file takes.
    juce::File slowWrites() const { return folder.getChildFile("slow-writes"); }
    // "<moment of the steady clock, in milliseconds> <part of the file's path>": each look at such a file
    // waits until then.
    juce::File stalledLooks() const { return folder.getChildFile("stalled-looks"); }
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

// What a quit said of one of its files on standard error.
enum class Said
{
    nothing,
    lost,    // "could not save … lost": its write never began
    perhaps, // "may not have been saved": its write was under way as the quit was cut
    either,  // lost or perhaps, as the busy machine's timing has it
    unknown  // anything true, as the busy machine's timing has it
};

struct SlowQuit
{
    const char* name;
    const char* slowness;   // of the renames
    const char* slowWrites; // of the writes, "" for none
    bool heldByPlugin;
    int status;
    Said project, settings;
};

// Runs the program, quits it on the slow disk, checks what it said against what it saved, and starts it
// again.
void quitOnSlowDisk(const SlowQuit& c)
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
    ASSERT_TRUE(waitFor([&] { return (window = driver.findWindow("Tonverra", program.getProcessId())) != 0; },
                        30000));
    ASSERT_TRUE(waitFor([&] { return driver.screenBounds(window).getWidth() == 960; }, 30000));
    if (c.heldByPlugin)
    {
        ASSERT_TRUE(home.hold().create());
        ASSERT_TRUE(waitFor([&] { return home.trace().loadFileAsString().contains("held"); }, 30000));
    }
    const auto projectBefore = home.projectFile().getFileIdentifier();
    const auto settingsBefore = home.settingsFile().getFileIdentifier();

    ASSERT_TRUE(home.slowness().replaceWithText(c.slowness));
    if (*c.slowWrites != 0)
    {
        ASSERT_TRUE(home.slowWrites().replaceWithText(c.slowWrites));
    }
    kill(program.getProcessId(), SIGTERM);
    const bool ended = program.waitForEnd(240000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << home.log();
    home.slowness().deleteFile();
    home.slowWrites().deleteFile();
    home.hold().deleteFile();
    const juce::String said = program.getStandardError();
    EXPECT_EQ(program.describeEnd(), "exit code " + std::to_string(c.status)) << said << home.log();
    // The run ended as a quit: its mark is gone.
    EXPECT_TRUE(home.marks().isEmpty()) << home.marks().joinIntoString(", ");

    const auto settings = home.settingsFile().getFullPathName();
    const auto project = home.projectFile().getFullPathName();
    const juce::String notBegun = "the disk was too slow to take it before the quit had to end";
    const auto lostSettings = "Tonverra could not save its settings to " + settings + " (" + notBegun +
                              "), so the settings changed in this run are lost.";
    const auto perhapsSettings = "Tonverra: the settings may not have been saved to " + settings +
                                 " (the disk was still writing them when the quit had to end)";
    const auto lostProject = "Tonverra could not save the project Default to " + project + " (" + notBegun +
                             "), so the changes made to it in this run are lost.";
    const auto perhapsProject = "Tonverra: the project Default may not have been saved to " + project +
                                " (the disk was still writing it when the quit had to end)";
    const auto expectSaid = [&said](Said expected, const juce::String& lost, const juce::String& perhaps)
    {
        const bool isLost = said.contains(lost), isPerhaps = said.contains(perhaps);
        EXPECT_FALSE(isLost && isPerhaps) << said;
        if (expected == Said::either)
            EXPECT_TRUE(isLost || isPerhaps) << said;
        else if (expected != Said::unknown)
        {
            EXPECT_EQ(isLost, expected == Said::lost) << said;
            EXPECT_EQ(isPerhaps, expected == Said::perhaps) << said;
        }
    };
    expectSaid(c.project, lostProject, perhapsProject);
    expectSaid(c.settings, lostSettings, perhapsSettings);
    EXPECT_EQ(said.contains("could not") || said.contains("may not"),
              c.project != Said::nothing || c.settings != Said::nothing)
        << said;
    // "Lost" is said only of a file that holds nothing of the run: a quit that a plug-in does not hold has
    // the window's place for the settings and the plug-in's new state for the project. A file a quit saved
    // holds them.
    if (!c.heldByPlugin)
    {
        const bool settingsSaved = home.settingsValue("windowx") != "<absent>";
        const bool projectSaved =
            home.projectValue("instrumentstate64") == juce::MemoryBlock("NEW-STATE", 9).toBase64Encoding();
        if (said.contains(lostSettings))
        {
            EXPECT_FALSE(settingsSaved) << said;
        }
        if (said.contains(lostProject))
        {
            EXPECT_FALSE(projectSaved) << said;
        }
        if (c.settings == Said::nothing)
        {
            EXPECT_TRUE(settingsSaved) << said << home.log();
        }
        if (c.project == Said::nothing)
        {
            EXPECT_TRUE(projectSaved) << said << home.log();
        }
    }
    else if (c.status == 0)
    {
        // What the held quit wrote was written again, from what the run holds.
        EXPECT_NE(home.projectFile().getFileIdentifier(), projectBefore);
        EXPECT_NE(home.settingsFile().getFileIdentifier(), settingsBefore);
    }

    // The next start tells what the quit lost, once, and counts no unclean end.
    const int before = home.log().length();
    ProgramProcess next;
    ASSERT_TRUE(home.startUntilLogged(next, "Init End")) << home.log();
    kill(next.getProcessId(), SIGTERM);
    ASSERT_TRUE(next.waitForEnd(60000)) << home.log();
    const auto log = home.log().substring(before);
    // Told as standard error said it, also where the busy machine's timing chose.
    EXPECT_EQ(log.contains("When Tonverra last ended, the settings could not be saved to " + settings + " (" +
                           notBegun + ")"),
              said.contains(lostSettings))
        << log;
    EXPECT_EQ(log.contains("When Tonverra last ended, the settings may not have been saved to " + settings),
              said.contains(perhapsSettings))
        << log;
    EXPECT_EQ(log.contains("When Tonverra last ended, the project Default could not be saved to " + project +
                           " (" + notBegun + ")"),
              said.contains(lostProject))
        << log;
    EXPECT_EQ(
        log.contains("When Tonverra last ended, the project Default may not have been saved to " + project),
        said.contains(perhapsProject))
        << log;
    EXPECT_EQ(log.contains(
                  "When Tonverra last ended, the plug-in TN Slow Chunk (VST) had not handed over its state"),
              c.heldByPlugin)
        << log;
    EXPECT_FALSE(log.contains("ended unexpectedly")) << log;
    EXPECT_EQ(next.getExitCode(), 0) << next.getStandardError();
}
} // namespace

// Each file's step has its limit anew: a quit whose files together take longer than one step's limit saves
// them all, also one a plug-in holds up, which then writes the project and the settings from what the run
// holds.
TEST(SlowDiskQuitDisplay, AQuitSavesFileByFile)
{
    if (jack_test::findOnPath("Xvfb") == juce::File())
        GTEST_SKIP() << "Xvfb is not installed";
    const SlowQuit cases[] = {
        {"each file takes 4 s", "4000", "", false, 0, Said::nothing, Said::nothing},
        {"each file takes 4 s and the instrument holds the quit up", "4000", "", true, 0, Said::nothing,
         Said::nothing},
        {"each file takes 7 s and the instrument holds the quit up", "7000", "", true, 0, Said::nothing,
         Said::nothing},
    };
    for (const auto& c : cases)
        quitOnSlowDisk(c);
}

// A save cut at a step's limit says "could not save … lost" of a file whose write had not begun (none begins
// after the cut), and "may not have been saved" of one whose write was under way, which may land before the
// end. The cut writes the note for the next start first, in place, with no rename as slow as the rest, and
// ends the run's mark beside it, neither waiting on the other; it waits for no lock of the log's, which a
// save stuck in writing the log holds.
TEST(SlowDiskQuitDisplay, ACutQuitSaysLostOnlyOfWhatItDidNotSave)
{
    if (jack_test::findOnPath("Xvfb") == juce::File())
        GTEST_SKIP() << "Xvfb is not installed";
    const SlowQuit cases[] = {
        {"the settings file takes two minutes", "120000 Tonverra.settings", "", false, 1, Said::nothing,
         Said::perhaps},
        {"the project file takes two minutes", "120000 Default.tnproject", "", false, 1, Said::perhaps,
         Said::lost},
        // Where the machine is slow to give the quit its time, the project may land before the cut.
        {"each file takes 25 s", "25000", "", false, 1, Said::unknown, Said::either},
        {"each file takes 40 s", "40000", "", false, 1, Said::unknown, Said::either},
        {"the log takes two minutes and the instrument holds the quit up", "", "120000 Log Standalone", true,
         1, Said::lost, Said::lost},
    };
    for (const auto& c : cases)
        quitOnSlowDisk(c);
}

// A home that stops answering just as the quit begins (here every look at the project folder waits) holds the
// quit up before it has the instrument's state: the watchdog's save says that state lost. Where the home
// answers again within the save's limit, the quit goes on, saves the project with the instrument's new state,
// says so last on standard error and ends with 0; the next start is told nothing lost.
TEST(SlowDiskQuitDisplay, AHomeThatAnswersAgainDuringAHeldQuitLetsTheQuitSaveThePluginsState)
{
    if (jack_test::findOnPath("Xvfb") == juce::File())
        GTEST_SKIP() << "Xvfb is not installed";
    SlowDiskHome home;
    PrivateDisplay screen;
    ASSERT_TRUE(screen.getName().isNotEmpty()) << "no virtual display could be started";
    home.extraEnvironment["DISPLAY"] = screen.getName().toStdString();
    home.extraEnvironment["JACK_NO_START_SERVER"] = "1";
    DisplayDriver driver(screen.getName());
    ProgramProcess program;
    ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
    ASSERT_TRUE(waitFor([&] { return driver.findWindow("Tonverra", program.getProcessId()) != 0; }, 30000));

    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long backAt = (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000 + 15000;
    ASSERT_TRUE(home.stalledLooks().replaceWithText(juce::String(backAt) + " TNProjects"));
    kill(program.getProcessId(), SIGTERM);
    const bool ended = program.waitForEnd(120000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << home.log();
    home.stalledLooks().deleteFile();
    const juce::String said = program.getStandardError();
    EXPECT_EQ(program.describeEnd(), "exit code 0") << said << home.log();
    const auto toldLost =
        said.indexOf("Tonverra: the plug-in TN Slow Chunk (VST) had not handed over its state "
                     "when the quit was held up and had to save without it");
    const auto savedAfterAll =
        said.indexOf("Tonverra: the plug-in TN Slow Chunk (VST) handed over its state "
                     "after all, and the project was saved with it, so nothing changed "
                     "inside the plug-in is lost.");
    EXPECT_GE(toldLost, 0) << "the home did not hold the quit up: " << said << home.log();
    EXPECT_GT(savedAfterAll, toldLost) << said << home.log();
    EXPECT_EQ(said.lastIndexOf("TN Slow Chunk"),
              savedAfterAll + said.substring(savedAfterAll).indexOf("TN Slow"))
        << "the last word about the state: " << said;
    EXPECT_FALSE(said.contains("cut short")) << said;
    EXPECT_EQ(home.projectValue("instrumentstate64"), juce::MemoryBlock("NEW-STATE", 9).toBase64Encoding());
    EXPECT_TRUE(home.marks().isEmpty()) << home.marks().joinIntoString(", ");

    const int before = home.log().length();
    ProgramProcess next;
    ASSERT_TRUE(home.startUntilLogged(next, "Init End")) << home.log();
    kill(next.getProcessId(), SIGTERM);
    ASSERT_TRUE(next.waitForEnd(60000)) << home.log();
    const auto log = home.log().substring(before);
    EXPECT_FALSE(log.contains("When Tonverra last ended")) << log;
    EXPECT_FALSE(log.contains("ended unexpectedly")) << log;
}
