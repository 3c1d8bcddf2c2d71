// A quit whose save is cut short (endSaveCut) on a disk that is slow or does not answer at all: it says what
// it lost on standard error before anything that may wait, leaves its note for the next start and ends the
// run's mark with neither waiting on the other, and says so where the mark stays.
#include "ControllerTestSupport.h"
#include "FailingHome.h"

#include "app/UnsavedAtEndNote.h"
#include "core/FallbackFolder.h"
#include "core/OpenFolder.h"
#include "support/TestRuntimeFolder.h"
#include "support/WaitFor.h"

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
juce::StringArray marks(const juce::File& folder)
{
    juce::StringArray found;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "running*"))
        found.add(file.getFileName());
    return found;
}

juce::StringArray toldAtNextStart()
{
    juce::StringArray told;
    for (const auto& notice : TonverraInterface(10, "1.0.0", "Standalone").takeUserNotices())
        told.add(notice.text);
    return told;
}

void start(TonverraInterface& run)
{
    run.markRun();
    run.getGlobalSettings().setValue("eula-standalone", "1.0.0");
    run.initialise("Standalone", new FakeAudioSystem());
}

const juce::String tooSlow = "the disk was too slow to take it before the quit had to end";
const juce::String slowDiskAdvice =
    "A disk this slow may be failing or overloaded, or be a network share whose "
    "server is slow or gone: check that disk or share.";
} // namespace

// On a home that stops answering, the cut says which files it lost at once, from the names it knew, and where
// it cannot remove the run's mark it says so, having left word in the runtime folder that the run was asked
// to quit; the note it leaves for the next start says the same.
TEST(ControllerCutQuit, OnAHomeThatStopsAnsweringTheCutSaysWhatItLostWithoutWaitingOnIt)
{
    TemporaryHome home;
    TestRuntimeFolder runtime;
    juce::MessageManager::getInstance();
    const auto project = home.quorvane().getChildFile("TNProjects/Default.tnproject");
    TonverraInterface run(10, "1.0.0", "Standalone");
    start(run);
    ASSERT_EQ(marks(home.quorvane()).size(), 1);

    StandardErrorCapture standardError;
    std::atomic<int> status{-1};
    {
        FailingHome::Stuck stuck(home.quorvane(), FailingHome::Calls::looksAndRemovals);
        std::thread cut([&] { status = run.endSaveCut(); });
        EXPECT_TRUE(waitFor([&] { return status.load() != -1; }, 30000)) << "the cut waited on the home";
        stuck.letGo();
        cut.join();
    }
    const auto said = standardError.take();
    EXPECT_EQ(status.load(), 1);
    EXPECT_TRUE(said.contains("Tonverra could not save the project Default to " + project.getFullPathName() +
                              " (" + tooSlow + "), so the changes made to it in this run are lost."))
        << said;
    EXPECT_TRUE(said.contains("Tonverra could not save its settings to " +
                              home.settingsFile().getFullPathName() + " (" + tooSlow +
                              "), so the settings changed in this run are lost."))
        << said;
    EXPECT_TRUE(said.contains("Tonverra could not remove its mark of this run from " +
                              home.quorvane().getFullPathName() +
                              " before the quit had to end (the disk did not answer in time). It noted in " +
                              FallbackFolder::of(home.quorvane()).getFullPathName() +
                              " that the run was asked to quit, so the next start does not count it as an "
                              "unexpected end."))
        << said;

    // The mark's end goes on once the home answers again.
    EXPECT_TRUE(waitFor([&] { return marks(home.quorvane()).isEmpty(); }, 30000));
    const auto told = toldAtNextStart();
    EXPECT_TRUE(told.contains("When Tonverra last ended, the settings could not be saved to " +
                              home.settingsFile().getFullPathName() + " (" + tooSlow +
                              "), so the settings changed in that run are lost. " + slowDiskAdvice))
        << told.joinIntoString("\n");
}

// Where every replacement of a file takes longer than the cut has (here the clean-end stamp's rename, held
// until the test lets it go), the note for the next start lands, written in place, and the run's mark goes
// all the same: neither waits on the other, nor the cut on the stamp.
TEST(ControllerCutQuit, TheCutsNoteLandsAndTheMarkGoesWhileTheStampWaitsOnTheDisk)
{
    TemporaryHome home;
    TestRuntimeFolder runtime;
    juce::MessageManager::getInstance();
    // Static: the mark's end goes on with the stamp on a thread of its own, which the hook must outlive.
    static std::mutex lock;
    static std::condition_variable released;
    static bool held;
    static std::atomic<int> stampsLeft;
    held = true;
    stampsLeft = 0;
    OpenFolder::beforeRename = [](const juce::String& temporary)
    {
        if (!temporary.contains("cleanend"))
            return;
        {
            std::unique_lock<std::mutex> hold(lock);
            released.wait(hold, [] { return !held; });
        }
        ++stampsLeft;
    };
    const auto project = home.quorvane().getChildFile("TNProjects/Default.tnproject");
    juce::String said;
    juce::StringArray noted;
    {
        TonverraInterface run(10, "1.0.0", "Standalone");
        start(run);
        StandardErrorCapture standardError;
        std::atomic<int> status{-1};
        std::thread cut([&] { status = run.endSaveCut(); });
        EXPECT_TRUE(waitFor([&] { return status.load() != -1; }, 30000)) << "the cut waited for the stamp";
        said = standardError.take();
        // What the next start finds, as the process would end here.
        noted = UnsavedAtEndNote(home.quorvane()).take();
        EXPECT_TRUE(marks(home.quorvane()).isEmpty()) << marks(home.quorvane()).joinIntoString(", ");
        {
            const std::lock_guard<std::mutex> hold(lock);
            held = false;
        }
        released.notify_all();
        cut.join();
        // The stamp goes into the user folder and into the runtime folder, which the cut's note made.
        EXPECT_TRUE(waitFor([&] { return stampsLeft.load() == 2; }, 30000));
    }
    OpenFolder::beforeRename = nullptr;
    EXPECT_FALSE(said.contains("could not remove its mark")) << said;
    EXPECT_FALSE(said.contains("could not note")) << said;
    EXPECT_TRUE(noted.contains("When Tonverra last ended, the project Default could not be saved to " +
                               project.getFullPathName() + " (" + tooSlow +
                               "), so the changes made to it in that run are lost. " + slowDiskAdvice))
        << noted.joinIntoString("\n");
}
