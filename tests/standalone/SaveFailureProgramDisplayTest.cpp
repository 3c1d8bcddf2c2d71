// The real program on a virtual display of the test's own, with a user folder that takes no file: a full
// disk, or a folder mounted read-only. The run says so in its window as it starts; its quit says on standard
// error which files it could not save and why, and ends with 1; the project keeps what the last run saved;
// and the next start that can write tells what the run lost.
#include "ProgramHome.h"

#include "support/GuiTestSupport.h"
#include "support/JackTestServer.h"
#include "support/PrivateDisplayTest.h"
#include "support/ScratchMount.h"

#include <csignal>
#include <memory>

namespace
{
using SaveFailureProgramDisplay = PrivateDisplayTest;
} // namespace

// The instrument takes back "OLD-STATE" as the program starts and hands over "NEW-STATE" at the quit: a
// change of the run that its end cannot save.
TEST_F(SaveFailureProgramDisplay, ARunThatCannotSaveSaysSoInItsWindowOnStandardErrorAndAtTheNextStart)
{
    const struct
    {
        const char* what;
        ScratchMount::Kind kind;
        const char* reason;
    } cases[] = {
        {"full-disk", ScratchMount::Kind::smallDisk, "no space left on the disk"},
        {"read-only", ScratchMount::Kind::readOnly, "the folder is read-only"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProgramHome home("fx_slowchunk", "TN Slow Chunk", juce::MemoryBlock("OLD-STATE", 9));
        const auto trace = home.folder.getChildFile("trace.txt");
        const auto runtime = home.folder.getChildFile("runtime");
        ASSERT_TRUE(runtime.createDirectory());
        home.extraEnvironment = {{"DISPLAY", screen->getName().toStdString()},
                                 {"JACK_NO_START_SERVER", "1"},
                                 {"XDG_RUNTIME_DIR", runtime.getFullPathName().toStdString()},
                                 {"TN_SLOW_CHUNK_TRACE", trace.getFullPathName().toStdString()}};
        const auto savedBefore = home.projectFile().loadFileAsString();

        ScratchMount mount(home.quorvane(), c.kind);
        if (!mount.isMounted())
            GTEST_SKIP() << mount.why();
        if (c.kind == ScratchMount::Kind::smallDisk)
        {
            ASSERT_TRUE(mount.fill());
        }

        ProgramProcess program;
        ASSERT_TRUE(program.start(tonverraExecutable(), {}, home.environment()));
        Window window = 0;
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                window = driver->findWindow("Tonverra", program.getProcessId());
                return (window != 0 && trace.loadFileAsString().contains("set end")) || !program.isRunning();
            },
            60000));
        ASSERT_TRUE(program.isRunning()) << program.getStandardError();
        pumpFor(2000); // the notice is painted over the page
        writeSnapshot(driver->photograph(window), juce::String("-") + c.what);

        kill(program.getProcessId(), SIGTERM);
        ASSERT_TRUE(program.waitForEnd(60000)) << "the program did not end on SIGTERM";
        EXPECT_EQ(program.describeEnd(), "exit code 1") << program.getStandardError();
        const juce::String said = program.getStandardError();
        EXPECT_TRUE(trace.loadFileAsString().contains("get")) << "the quit asked the plug-in for its state";
        for (const auto& file : {"the project Default to " + home.projectFile().getFullPathName(),
                                 "its settings to " + home.settingsFile().getFullPathName()})
            EXPECT_TRUE(said.contains("Tonverra could not save " + file + " (" + c.reason + ")")) << said;

        // The space is back, or the folder can be written again.
        if (c.kind == ScratchMount::Kind::smallDisk)
            home.quorvane().getChildFile("filler").deleteFile();
        else
            mount.unmount();
        EXPECT_EQ(home.projectFile().loadFileAsString(), savedBefore) << "the last saved project stays whole";

        const int logged = home.log().length();
        ProgramProcess next;
        ASSERT_TRUE(home.startUntilLogged(next, "Init End")) << next.getStandardError();
        const auto toldNext = home.log().substring(logged);
        EXPECT_TRUE(toldNext.contains("When Tonverra last ended, the project Default could not be saved to " +
                                      home.projectFile().getFullPathName() + " (" + c.reason + ")"))
            << toldNext;
        EXPECT_FALSE(toldNext.contains("cannot write to")) << toldNext;
        kill(next.getProcessId(), SIGTERM);
        ASSERT_TRUE(next.waitForEnd(60000));
        EXPECT_EQ(next.describeEnd(), "exit code 0") << next.getStandardError();
        EXPECT_EQ(home.projectValue("instrumentstate64"),
                  juce::MemoryBlock("NEW-STATE", 9).toBase64Encoding())
            << "a run that can write saves again";
    }
}
