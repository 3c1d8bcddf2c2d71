// A quit whose save is cut short (endSaveCut) on a disk that is slow or does not answer at all: it says what
// it lost on standard error before anything that may wait, leaves its note for the next start and ends the
// run's mark with neither waiting on the other, and says where the note is kept and where the mark stays.
#include "ControllerTestSupport.h"
#include "FailingHome.h"

#include "app/UnsavedAtEndNote.h"
#include "core/FallbackFolder.h"
#include "core/OpenFolder.h"
#include "support/TestRuntimeFolder.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// The names in a folder and the text of a file, read past a home that does not answer: the C library's own
// calls inside these are not the ones the test holds.
juce::StringArray namesIn(const juce::File& folder)
{
    juce::StringArray found;
    if (DIR* listing = ::opendir(folder.getFullPathName().toRawUTF8()))
    {
        while (const auto* entry = ::readdir(listing))
            found.add(entry->d_name);
        ::closedir(listing);
    }
    return found;
}

juce::String readPast(const juce::File& file)
{
    const int descriptor =
        (int)::syscall(SYS_openat, AT_FDCWD, file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    juce::MemoryOutputStream text;
    char buffer[4096];
    for (ssize_t count; (count = ::read(descriptor, buffer, sizeof(buffer))) > 0;)
        text.write(buffer, (size_t)count);
    ::close(descriptor);
    return text.toString();
}

const juce::String tooSlow = "the disk was too slow to take it before the quit had to end";
const juce::String slowDiskAdvice =
    "A disk this slow may be failing or overloaded, or be a network share whose "
    "server is slow or gone: check that disk or share.";
} // namespace

// On a home that stops answering, the cut says which files it lost at once, from the names it knew. It leaves
// its note for the next start and the word that the run was asked to quit wherever they land within its
// time, the runtime folder first, and says where: a note or a word only in the runtime folder lasts until
// the user logs out. No empty or half-written note is left in the user folder.
TEST(ControllerCutQuit, OnAHomeThatStopsAnsweringTheCutSaysWhatItLostAndWhereItIsNoted)
{
    const struct
    {
        const char* what;
        FailingHome::Calls calls;
        bool markLeft;          // the mark's removal waits
        bool landsInUserFolder; // the note and the word land there all the same
    } cases[] = {
        {"its looks and removals wait", FailingHome::Calls::looksAndRemovals, true, true},
        {"every call waits", FailingHome::Calls::all, true, false},
        {"its writes wait", FailingHome::Calls::writes, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        TestRuntimeFolder runtime;
        juce::MessageManager::getInstance();
        const auto project = home.quorvane().getChildFile("TNProjects/Default.tnproject");
        const UnsavedAtEndNote note(home.quorvane());
        TonverraInterface run(10, "1.0.0", "Standalone");
        start(run);
        ASSERT_EQ(marks(home.quorvane()).size(), 1);
        const auto quitWord =
            "quitasked" + marks(home.quorvane())[0].fromFirstOccurrenceOf("running", false, false);

        StandardErrorCapture standardError;
        std::atomic<int> status{-1};
        juce::StringArray inUserFolder;
        juce::String runtimeNote;
        {
            FailingHome::Stuck stuck(home.quorvane(), c.calls);
            std::thread cut([&] { status = run.endSaveCut(); });
            EXPECT_TRUE(waitFor([&] { return status.load() != -1; }, 30000)) << "the cut waited on the home";
            // As the process would end here.
            inUserFolder = namesIn(home.quorvane());
            runtimeNote = readPast(note.inRuntimeFolder());
            stuck.letGo();
            cut.join();
        }
        const auto said = standardError.take();
        EXPECT_EQ(status.load(), 1);
        EXPECT_TRUE(said.contains("Tonverra could not save the project Default to " +
                                  project.getFullPathName() + " (" + tooSlow +
                                  "), so the changes made to it in this run are lost."))
            << said;
        const auto settingsLost = "Tonverra could not save its settings to " +
                                  home.settingsFile().getFullPathName() + " (" + tooSlow +
                                  "), so the settings changed in this run are lost.";
        EXPECT_TRUE(said.contains(settingsLost)) << said;
        const auto noteLine = "When Tonverra last ended, the settings could not be saved to " +
                              home.settingsFile().getFullPathName() + " (" + tooSlow +
                              "), so the settings changed in that run are lost. " + slowDiskAdvice;
        EXPECT_TRUE(runtimeNote.contains(noteLine)) << runtimeNote;

        const auto markLine = "Tonverra could not remove its mark of this run from " +
                              home.quorvane().getFullPathName() +
                              " before the quit had to end (the disk did not answer in time).";
        if (!c.markLeft)
        {
            EXPECT_FALSE(said.contains("could not remove its mark")) << said;
        }
        else if (c.landsInUserFolder)
        {
            EXPECT_TRUE(said.contains(markLine +
                                      " It noted there that the run was asked to quit, so the next "
                                      "start does not count it as an unexpected end."))
                << said;
        }
        else
        {
            EXPECT_TRUE(said.contains(
                markLine + " It noted only in " + FallbackFolder::of(home.quorvane()).getFullPathName() +
                " that the run was asked to quit, so a start before you log out does not "
                "count it as an unexpected end; logging out removes that folder, and a "
                "start after that counts it as one."))
                << said;
        }
        if (c.markLeft)
        {
            EXPECT_EQ(inUserFolder.contains(quitWord), c.landsInUserFolder)
                << inUserFolder.joinIntoString(", ");
        }

        if (c.landsInUserFolder)
        {
            EXPECT_TRUE(said.contains("Tonverra noted what it could not save in " +
                                      note.inUserFolder().getFullPathName() +
                                      ", and tells it at its next start."))
                << said;
            EXPECT_TRUE(inUserFolder.contains("unsavedatquit")) << inUserFolder.joinIntoString(", ");
        }
        else
        {
            EXPECT_TRUE(
                said.contains("Tonverra could note what it could not save only in " +
                              note.inRuntimeFolder().getFullPathName() + ", not in " +
                              note.inUserFolder().getFullPathName() +
                              " (the disk did not answer in time): its next start tells it only if it "
                              "comes before you log out, as logging out removes that folder."))
                << said;
            EXPECT_FALSE(inUserFolder.contains("unsavedatquit"))
                << "a note that the process ending now would leave empty or cut: "
                << inUserFolder.joinIntoString(", ");
        }
        EXPECT_FALSE(said.contains("could not note this")) << said;

        // The mark's end goes on once the home answers again, and so does the note in the user folder.
        EXPECT_TRUE(waitFor([&] { return marks(home.quorvane()).isEmpty(); }, 30000));
        EXPECT_TRUE(waitFor([&] { return note.inUserFolder().existsAsFile(); }, 30000));
        const auto told = toldAtNextStart();
        EXPECT_TRUE(told.contains(noteLine)) << told.joinIntoString("\n");
    }
}

// A home that answers again within the cut's time takes the note and the mark's end: the cut waits for each,
// also where only the mark's removal waits, and promises nothing of the runtime folder.
TEST(ControllerCutQuit, AHomeThatAnswersLateWithinTheCutTakesTheNoteAndTheMarksEnd)
{
    const struct
    {
        const char* what;
        FailingHome::Calls calls;
    } cases[] = {
        {"every call waits for two seconds", FailingHome::Calls::all},
        {"its looks and removals wait for two seconds", FailingHome::Calls::looksAndRemovals},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        TestRuntimeFolder runtime;
        juce::MessageManager::getInstance();
        const UnsavedAtEndNote note(home.quorvane());
        TonverraInterface run(10, "1.0.0", "Standalone");
        start(run);
        StandardErrorCapture standardError;
        juce::StringArray inUserFolder;
        juce::String userNote;
        {
            FailingHome::Stuck stuck(home.quorvane(), c.calls);
            std::thread late(
                [&stuck]
                {
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    stuck.letGo();
                });
            EXPECT_EQ(run.endSaveCut(), 1);
            // As the process would end here.
            inUserFolder = namesIn(home.quorvane());
            userNote = readPast(note.inUserFolder());
            late.join();
        }
        const auto said = standardError.take();
        EXPECT_FALSE(said.contains("could not remove its mark")) << said;
        EXPECT_TRUE(said.contains("Tonverra noted what it could not save in " +
                                  note.inUserFolder().getFullPathName() + ", and tells it at its next start."))
            << said;
        EXPECT_FALSE(said.contains("log out")) << said;
        EXPECT_TRUE(userNote.contains("When Tonverra last ended, the settings could not be saved to " +
                                      home.settingsFile().getFullPathName()))
            << userNote;
        EXPECT_TRUE(std::none_of(inUserFolder.begin(), inUserFolder.end(),
                                 [](const juce::String& name) { return name.startsWith("running"); }))
            << "the mark is left: " << inUserFolder.joinIntoString(", ");
    }
}

// Where one place cannot take the note and the other can, the cut says where it is kept, and never that it
// could note it nowhere.
TEST(ControllerCutQuit, WhereOnePlaceTakesTheNoteTheCutSaysWhichOne)
{
    const struct
    {
        const char* what;
        bool homeErrs;      // else the runtime folder is open to other users, which no note goes into
        const char* reason; // why the user folder did not take it
    } cases[] = {
        {"the runtime folder is open to other users", false, nullptr},
        {"the home answers every call with an input/output error", true,
         "the disk reported an input/output error"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        TestRuntimeFolder runtime;
        juce::MessageManager::getInstance();
        const UnsavedAtEndNote note(home.quorvane());
        TonverraInterface run(10, "1.0.0", "Standalone");
        start(run);
        StandardErrorCapture standardError;
        {
            const auto erring =
                c.homeErrs ? std::make_unique<FailingHome::Erring>(home.quorvane(), EIO) : nullptr;
            if (!c.homeErrs)
                ::chmod(runtime.folder.getFullPathName().toRawUTF8(), 0777);
            EXPECT_EQ(run.endSaveCut(), 1);
        }
        const auto said = standardError.take();
        EXPECT_FALSE(said.contains("could not note this")) << said;
        if (c.homeErrs)
        {
            EXPECT_TRUE(said.contains("Tonverra could note what it could not save only in " +
                                      note.inRuntimeFolder().getFullPathName() + ", not in " +
                                      note.inUserFolder().getFullPathName() + " (" + c.reason + ")"))
                << said;
            EXPECT_TRUE(note.inRuntimeFolder().existsAsFile());
        }
        else
        {
            EXPECT_TRUE(said.contains("Tonverra noted what it could not save in " +
                                      note.inUserFolder().getFullPathName() +
                                      ", and tells it at its next start."))
                << said;
            EXPECT_TRUE(note.inUserFolder().existsAsFile());
            ::chmod(runtime.folder.getFullPathName().toRawUTF8(), 0700);
        }
    }
}

// Where every replacement of a file takes longer than the cut has (here the clean-end stamp's rename, held
// until the test lets it go), the note for the next start lands, and the run's mark goes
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
