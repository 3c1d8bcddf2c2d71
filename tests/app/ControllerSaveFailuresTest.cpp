// A user folder that takes no file (a full disk, a read-only folder, a file where a folder of its path
// should be) is told where the user looks: in the window as the program starts, on standard error as its
// end fails to save, and at the next start that can write, from wherever the end could note it.
#include "ControllerTestSupport.h"
#include "FailingHome.h"

#include "app/UnsavedAtEndNote.h"
#include "core/FallbackFolder.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchMount.h"
#include "support/TestRuntimeFolder.h"
#include "support/WaitFor.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace
{
// One way the user folder stops taking files, and how it takes them again.
class Blocked
{
public:
    virtual ~Blocked() = default;
    /** False, with why, when this test process cannot make it. */
    virtual bool block(const TemporaryHome& home, std::string& why) = 0;
    virtual void unblock(const TemporaryHome& home) = 0;
};

// ~/.config is a file: the user folder cannot even be made.
class FileInItsPath : public Blocked
{
public:
    bool block(const TemporaryHome& home, std::string&) override
    {
        const auto config = home.quorvane().getParentDirectory();
        return config.moveFileTo(aside(home)) && config.replaceWithText("not a folder");
    }
    void unblock(const TemporaryHome& home) override
    {
        const auto config = home.quorvane().getParentDirectory();
        config.deleteFile();
        aside(home).moveFileTo(config);
    }

private:
    static juce::File aside(const TemporaryHome& home) { return home.folder.getChildFile("config-aside"); }
};

// A scratch mount over the user folder: a full disk, or the folder read-only.
class Mounted : public Blocked
{
public:
    explicit Mounted(ScratchMount::Kind mountKind) : kind(mountKind) {}
    bool block(const TemporaryHome& home, std::string& why) override
    {
        mount = std::make_unique<ScratchMount>(home.quorvane(), kind);
        why = mount->why();
        return mount->isMounted() && (kind != ScratchMount::Kind::smallDisk || mount->fill());
    }
    void unblock(const TemporaryHome& home) override
    {
        if (kind == ScratchMount::Kind::smallDisk)
            home.quorvane().getChildFile("filler").deleteFile(); // the space is back
        else
            mount.reset();
    }

private:
    ScratchMount::Kind kind;
    std::unique_ptr<ScratchMount> mount;
};

// A user folder on a mount whose every call answers an error: a failing disk, a network mount whose server
// went or whose connection dropped.
class Erring : public Blocked
{
public:
    explicit Erring(int errorNumber) : error(errorNumber) {}
    bool block(const TemporaryHome& home, std::string&) override
    {
        erring = std::make_unique<FailingHome::Erring>(home.quorvane(), error);
        return true;
    }
    void unblock(const TemporaryHome&) override { erring.reset(); }

private:
    int error;
    std::unique_ptr<FailingHome::Erring> erring;
};

// A file on a disk that does not answer, as far as opening it goes: a new file in its place under a write
// lease, which holds every open of it up until the lease is let go of (or the system's lease-break time, 45 s
// by default, has passed). Descriptors open on the old file go on writing to it.
class StuckFile
{
public:
    explicit StuckFile(const juce::File& file)
    {
        const auto fresh = file.getSiblingFile(file.getFileName() + ".fresh");
        if (!fresh.replaceWithText({}) || !fresh.moveFileTo(file))
            return;
        descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        // Told with a signal that ends nothing (SIGIO would end the test).
        held = descriptor >= 0 && ::fcntl(descriptor, F_SETSIG, SIGURG) == 0 &&
               ::fcntl(descriptor, F_SETLEASE, F_WRLCK) == 0;
    }
    ~StuckFile()
    {
        letGo();
        if (descriptor >= 0)
            ::close(descriptor);
    }
    bool isHeld() const { return held; }
    /** Someone is held up opening it. */
    bool isWaitedFor() const { return held && ::fcntl(descriptor, F_GETLEASE) == F_UNLCK; }
    void letGo()
    {
        if (held)
            ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
        held = false;
    }

private:
    int descriptor = -1;
    bool held = false;
};

juce::StringArray noticeTexts(TonverraInterface& controller)
{
    juce::StringArray texts;
    for (const auto& notice : controller.takeUserNotices())
        texts.add(notice.text);
    return texts;
}

juce::String containing(const juce::StringArray& texts, const juce::String& part)
{
    for (const auto& text : texts)
        if (text.contains(part))
            return text;
    return {};
}
} // namespace

// A run whose user folder takes no file is told so as it starts, says on standard error which files its
// end could not save and why, ends with a failure's status, and leaves the project as the last run saved
// it. Its note goes to the runtime folder, and the next start that can write tells it, once.
TEST(ControllerSaveFailures, ARunThatCannotSaveIsToldAtItsStartItsEndAndTheNextStart)
{
    const struct
    {
        const char* what;
        std::function<std::unique_ptr<Blocked>()> make;
        const char* reason;
        // What to do, where it is not about room or permission: at the start, then at the next start.
        const char* adviceAtStart = nullptr;
        const char* adviceAtNextStart = nullptr;
    } cases[] = {
        {"a file where a folder of its path should be", [] { return std::make_unique<FileInItsPath>(); },
         "a file stands where a folder should be"},
        {"a full disk", [] { return std::make_unique<Mounted>(ScratchMount::Kind::smallDisk); },
         "no space left on the disk"},
        {"a read-only folder", [] { return std::make_unique<Mounted>(ScratchMount::Kind::readOnly); },
         "the folder is read-only"},
        {"a disk that answers every call with an input/output error",
         [] { return std::make_unique<Erring>(EIO); }, "the disk reported an input/output error",
         "A disk that reports input/output errors may be failing, or be a network share whose server has "
         "gone: check that disk or share. Tonverra saves them when it quits.",
         "A disk that reports input/output errors may be failing, or be a network share whose server has "
         "gone: check that disk or share."},
        {"a mount whose connection dropped", [] { return std::make_unique<Erring>(ENOTCONN); },
         "the connection to the folder's server was lost",
         "The folder is on a network or remote file system that lost its connection: check the connection "
         "to its server, then mount the folder again. Tonverra saves them when it quits.",
         "The folder is on a network or remote file system that lost its connection: check the connection "
         "to its server, then mount the folder again."},
    };
    juce::StringArray notMade;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        TestRuntimeFolder runtime;
        juce::MessageManager::getInstance();
        const auto project = home.quorvane().getChildFile("TNProjects/Default.tnproject");
        const auto started = [](TonverraInterface& controller)
        {
            controller.getGlobalSettings().setValue("eula-standalone", "1.0.0");
            controller.initialise("Standalone", new FakeAudioSystem());
        };
        {
            TonverraInterface earlier(10, "1.0.0", "Standalone");
            started(earlier);
            earlier.setProjectValue("polyphony", 1);
        }
        const auto savedBefore = project.loadFileAsString();
        ASSERT_TRUE(savedBefore.contains("polyphony")) << savedBefore;

        auto blocked = c.make();
        std::string why;
        if (!blocked->block(home, why))
        {
            notMade.add(juce::String(c.what) + ": " + why);
            continue;
        }
        juce::String said;
        {
            TonverraInterface run(10, "1.0.0", "Standalone");
            const auto atStart = noticeTexts(run);
            EXPECT_EQ(
                containing(atStart, "cannot write to"),
                "Tonverra cannot write to " + home.quorvane().getFullPathName() + " (" + c.reason +
                    "), so the changes you make will not be kept: settings, projects and plug-in states. " +
                    (c.adviceAtStart != nullptr ? c.adviceAtStart
                                                : "Make room on the disk or make the folder writable before "
                                                  "you quit, as Tonverra saves them when it quits."))
                << atStart.joinIntoString("\n");
            if (c.adviceAtNextStart != nullptr)
            {
                // A disk that errs makes the project neither missing nor empty: its error is the reason.
                EXPECT_TRUE(
                    containing(atStart, "The project Default could not be opened")
                        .contains(project.getFullPathName() + " could not be read (" + c.reason + ")"))
                    << atStart.joinIntoString("\n");
            }
            started(run);
            run.setProjectValue("polyphony", 5);
            run.getGlobalSettings().setValue("changedinthisrun", 1); // a setting changes too
            StandardErrorCapture standardError;
            run.shutdown();
            said = standardError.take();
            EXPECT_EQ(run.endStatus(), 1);
        }
        for (const auto& file : {"the project Default to " + project.getFullPathName(),
                                 "its settings to " + home.settingsFile().getFullPathName()})
            EXPECT_TRUE(said.contains("Tonverra could not save " + file + " (" + c.reason + ")")) << said;
        EXPECT_FALSE(said.contains("could not note this")) << said;
        if (c.adviceAtNextStart != nullptr)
        {
            EXPECT_FALSE(said.contains("a file stands") || said.contains("disk is not full")) << said;
        }

        blocked->unblock(home);
        EXPECT_EQ(project.loadFileAsString(), savedBefore) << "the last saved project stays whole";
        const auto nextStart = []
        {
            return noticeTexts(*std::make_unique<TonverraInterface>(10, "1.0.0", "Standalone"));
        };
        const auto told = nextStart();
        EXPECT_TRUE(containing(told, "cannot write to").isEmpty()) << told.joinIntoString("\n");
        EXPECT_EQ(containing(told, "the project Default could not be saved"),
                  "When Tonverra last ended, the project Default could not be saved to " +
                      project.getFullPathName() + " (" + c.reason +
                      "), so the changes made to it in that run are lost. " +
                      (c.adviceAtNextStart != nullptr
                           ? c.adviceAtNextStart
                           : "Check that its folder can be written and the disk is not full."))
            << told.joinIntoString("\n");
        EXPECT_TRUE(containing(told, "the settings could not be saved").contains(c.reason))
            << told.joinIntoString("\n");
        EXPECT_TRUE(containing(nextStart(), "When Tonverra last ended").isEmpty()) << "told once";
    }
    if (!notMade.isEmpty())
        GTEST_SKIP() << "not tried: " << notMade.joinIntoString("; ");
}

// Where the fallback folder cannot be had either (the runtime folder is open to other users, or is another
// user's), the start's notice says so after the user folder's, with what that costs, and the quit names it on
// standard error beside the user folder.
TEST(ControllerSaveFailures, AFallbackFolderThatCannotBeHadIsToldAtTheStartAndAtTheQuit)
{
    const struct
    {
        const char* what;
        bool needsRoot;
        std::function<void(const juce::File&)> take;
        const char* reason;              // %r stands for the runtime folder
        const char* runtimeAs = nullptr; // a folder of the system's in place of the test's own
    } cases[] = {
        {"a runtime folder open to other users", false,
         [](const juce::File& folder) { chmod(folder.getFullPathName().toRawUTF8(), 0777); },
         "other users have access to %r"},
        {"another user's runtime folder", true,
         [](const juce::File& folder)
         {
             chmod(folder.getFullPathName().toRawUTF8(), 0700);
             chown(folder.getFullPathName().toRawUTF8(), 65534, 65534);
         },
         "%r belongs to another user"},
        // Without root, a folder of root's that every system has stands for another user's: to root it is
        // root's own.
        {"root's folder as the runtime folder", false, {}, "%r belongs to another user", "/"},
    };
    juce::StringArray notTried;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0)
        {
            notTried.add(juce::String(c.what) + " (giving a folder to another user needs root)");
            continue;
        }
        if (c.runtimeAs != nullptr && geteuid() == 0)
            continue; // root's own: the case of another user's folder stands for it
        TemporaryHome home;
        TestRuntimeFolder runtime;
        juce::MessageManager::getInstance();
        auto runtimeFolder = runtime.folder;
        if (c.runtimeAs != nullptr)
        {
            runtimeFolder = juce::File(c.runtimeAs);
            setenv("XDG_RUNTIME_DIR", c.runtimeAs, 1); // restored by runtime as it goes
        }
        else
            c.take(runtime.folder);
        const auto reason = juce::String(c.reason).replace("%r", runtimeFolder.getFullPathName());
        ASSERT_TRUE(home.quorvane().createDirectory());
        FileInItsPath blocked;
        std::string why;
        ASSERT_TRUE(blocked.block(home, why)) << why;
        const UnsavedAtEndNote note(home.quorvane());
        juce::String said;
        {
            TonverraInterface run(10, "1.0.0", "Standalone");
            const auto atStart = containing(noticeTexts(run), "cannot write to");
            EXPECT_TRUE(atStart.endsWith(
                " saves them when it quits. Nor can it keep its records of this run in " +
                note.inRuntimeFolder().getParentDirectory().getFullPathName() + " (" + reason +
                "), so should a plug-in make Tonverra crash, the next start cannot leave that plug-in out, "
                "and "
                "what the quit cannot save is told only as it ends."))
                << atStart;
            run.getGlobalSettings().setValue("eula-standalone", "1.0.0");
            run.initialise("Standalone", new FakeAudioSystem());
            run.setProjectValue("polyphony", 5);
            StandardErrorCapture standardError;
            run.shutdown();
            said = standardError.take();
        }
        EXPECT_TRUE(said.contains("Tonverra could not note this for its next start either: " +
                                  note.inUserFolder().getFullPathName() +
                                  " (a file stands where a folder should be) could not be written, nor " +
                                  note.inRuntimeFolder().getFullPathName() + " (" + reason + ")."))
            << said;
        blocked.unblock(home);
    }
    if (!notTried.isEmpty())
        GTEST_SKIP() << "not tried: " << notTried.joinIntoString("; ");
}

// A run that changed nothing loses nothing: its quit on a disk that takes no file (a full disk where the test
// may mount; a limit on the size of the program's files, which stands for one to any user) leaves the
// settings and the project as they were, says on standard error that nothing is lost, ends with 0, and
// the next start tells nothing either.
TEST(ControllerSaveFailures, AQuitOnAFullDiskThatChangedNothingSaysNothingIsLost)
{
    juce::StringArray notMade;
    for (const bool mounted : {false, true})
    {
        SCOPED_TRACE(mounted ? "a full disk" : "a limit on the size of files");
        TemporaryHome home;
        TestRuntimeFolder runtime;
        juce::MessageManager::getInstance();
        const auto started = [](TonverraInterface& controller)
        {
            controller.getGlobalSettings().setValue("eula-standalone", "1.0.0");
            controller.initialise("Standalone", new FakeAudioSystem());
        };
        {
            TonverraInterface earlier(10, "1.0.0", "Standalone");
            started(earlier);
            earlier.setProjectValue("polyphony", 3);
        }
        const auto project = home.quorvane().getChildFile("TNProjects/Default.tnproject");
        const auto settingsBefore = home.settingsFile().loadFileAsString();
        const auto projectBefore = project.loadFileAsString();
        ASSERT_TRUE(projectBefore.contains("polyphony")) << projectBefore;
        Mounted full(ScratchMount::Kind::smallDisk);
        std::string why;
        if (mounted && !full.block(home, why))
        {
            notMade.add(why);
            continue;
        }
        juce::String said;
        int status = -1;
        {
            TonverraInterface run(10, "1.0.0", "Standalone");
            started(run);
            StandardErrorCapture standardError;
            {
                const auto limit = mounted ? nullptr : std::make_unique<FileSizeLimit>(0);
                run.shutdown();
            }
            said = standardError.take();
            status = run.endStatus();
        }
        EXPECT_FALSE(said.contains("settings")) << said;
        EXPECT_FALSE(said.contains("could not save")) << said;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(home.settingsFile().loadFileAsString(), settingsBefore);
        EXPECT_EQ(project.loadFileAsString(), projectBefore);
        if (mounted)
            full.unblock(home);
        const auto told = noticeTexts(*std::make_unique<TonverraInterface>(10, "1.0.0", "Standalone"));
        EXPECT_TRUE(containing(told, "could not be saved").isEmpty()) << told.joinIntoString("\n");
    }
    if (!notMade.isEmpty())
        GTEST_SKIP() << "not tried: " << notMade.joinIntoString("; ");
}

// Where the fallback folder opens but takes no file either (the runtime folder on the user folder's full
// disk, as /tmp is where no runtime folder is named; here also a limit on the size of the program's files,
// which stands for a full disk to any user), the start says that the records of the run cannot be kept and
// why, and only once. A run that cannot be marked in either folder later on says so as it is marked.
TEST(ControllerSaveFailures, AFallbackFolderThatTakesNoFileIsToldAtTheStart)
{
    juce::StringArray notMade;
    for (const bool mounted : {false, true})
    {
        SCOPED_TRACE(mounted ? "a full disk" : "a limit on the size of files");
        TemporaryHome home;
        TestRuntimeFolder runtime;
        juce::MessageManager::getInstance();
        ASSERT_TRUE(home.quorvane().createDirectory());
        std::unique_ptr<ScratchMount> disk;
        FileInItsPath blocked;
        const auto runtimeOnDisk = home.folder.getChildFile("run");
        juce::String reason, userReason;
        if (mounted)
        {
            disk = std::make_unique<ScratchMount>(home.folder, ScratchMount::Kind::smallDisk, "256k");
            if (!disk->isMounted())
            {
                notMade.add(disk->why());
                continue;
            }
            ASSERT_TRUE(runtimeOnDisk.createDirectory());
            chmod(runtimeOnDisk.getFullPathName().toRawUTF8(), 0700);
            // Restored by runtime as it goes.
            setenv("XDG_RUNTIME_DIR", runtimeOnDisk.getFullPathName().toRawUTF8(), 1);
            ASSERT_TRUE(disk->fill());
            reason = userReason = "no space left on the disk";
        }
        else
        {
            std::string why;
            ASSERT_TRUE(blocked.block(home, why)) << why;
            reason = "the file would exceed the size limit set for the program";
            userReason = "a file stands where a folder should be";
        }
        const auto fallback = FallbackFolder::of(home.quorvane());
        {
            std::unique_ptr<TonverraInterface> run;
            {
                const auto limit = mounted ? nullptr : std::make_unique<FileSizeLimit>(1000);
                run = std::make_unique<TonverraInterface>(10, "1.0.0", "Standalone");
            }
            run->markRun();
            const auto atStart = noticeTexts(*run);
            EXPECT_TRUE(
                containing(atStart, "cannot write to")
                    .endsWith(" saves them when it quits. Nor can it keep its records of this run in " +
                              fallback.getFullPathName() + " (" + reason +
                              "), so should a plug-in make Tonverra crash, the next start cannot leave "
                              "that plug-in out, and what the quit cannot save is told only as it ends."))
                << atStart.joinIntoString("\n");
            EXPECT_TRUE(containing(atStart, "cannot write to").contains(" (" + userReason + ")"));
            EXPECT_TRUE(
                containing(atStart, "records of this run in " + home.quorvane().getFullPathName()).isEmpty())
                << "told once: " << atStart.joinIntoString("\n");
        }
        if (!mounted)
            blocked.unblock(home);
    }
    {
        // The start finds both folders taking files; the run's marking then finds neither does.
        TemporaryHome home;
        TestRuntimeFolder runtime;
        TonverraInterface run(10, "1.0.0", "Standalone");
        {
            const FileSizeLimit limit(0);
            run.markRun();
        }
        const auto told = noticeTexts(run);
        EXPECT_EQ(containing(told, "cannot keep its records"),
                  "Tonverra cannot keep its records of this run in " + home.quorvane().getFullPathName() +
                      " nor in " + FallbackFolder::of(home.quorvane()).getFullPathName() +
                      " (the file would exceed the size limit set for the program), so should a plug-in make "
                      "Tonverra crash, the next start cannot leave that plug-in out.")
            << told.joinIntoString("\n");
    }
    if (!notMade.isEmpty())
        GTEST_SKIP() << "not tried: " << notMade.joinIntoString("; ");
}

// The plug-in in a host keeps its crash record where the standalone program does. Where neither the user
// folder nor a fallback folder of the user's own takes one, it says once, in its window's notices, that a
// plug-in it hosts that crashes the host is not left out; where the fallback folder takes it, it says
// nothing.
TEST(ControllerSaveFailures, ThePluginTellsOnceThatItsCrashNetIsOff)
{
    const struct
    {
        const char* what;
        std::function<void(const juce::File&)> take;
        bool sizeLimited;
        const char* reason; // %r stands for the runtime folder; "" where nothing is told
    } cases[] = {
        {"a fallback folder of the user's own", [](const juce::File&) {}, false, ""},
        {"a runtime folder open to other users",
         [](const juce::File& folder) { chmod(folder.getFullPathName().toRawUTF8(), 0777); }, false,
         "other users have access to %r"},
        {"a fallback folder that takes no file", [](const juce::File&) {}, true,
         "the file would exceed the size limit set for the program"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        TestRuntimeFolder runtime;
        juce::MessageManager::getInstance();
        c.take(runtime.folder);
        ASSERT_TRUE(home.quorvane().createDirectory());
        FileInItsPath blocked;
        std::string why;
        ASSERT_TRUE(blocked.block(home, why)) << why;
        std::unique_ptr<TonverraInterface> plugin;
        {
            const auto limit = c.sizeLimited ? std::make_unique<FileSizeLimit>(1000) : nullptr;
            plugin = std::make_unique<TonverraInterface>(10, "1.0.0", "VST", TonverraInterface::Shell::plugin,
                                                         "Some Host");
        }
        const auto told = noticeTexts(*plugin);
        const auto fallback = FallbackFolder::of(home.quorvane());
        const auto reason = juce::String(c.reason).replace("%r", runtime.folder.getFullPathName());
        EXPECT_EQ(
            containing(told, "records of crashes"),
            reason.isEmpty()
                ? juce::String()
                : "Tonverra cannot keep its records of crashes in " + home.quorvane().getFullPathName() +
                      " (a file stands where a folder should be) nor in " + fallback.getFullPathName() +
                      " (" + reason +
                      "), so should a plug-in it hosts make Some Host crash, Tonverra cannot leave that "
                      "plug-in out the next time it is loaded. Make room on the disk or make the folder "
                      "writable.")
            << told.joinIntoString("\n");
        EXPECT_TRUE(noticeTexts(*plugin).isEmpty()) << "told once";
        plugin->shutdown();
        plugin.reset();
        blocked.unblock(home);
    }
}

// What a run ended between writing a file of the fallback folder and renaming it into place left there goes
// at the next start, as it does in the user folder.
TEST(ControllerSaveFailures, AStartRemovesWhatAKilledWriterLeftInTheFallbackFolder)
{
    TemporaryHome home;
    TestRuntimeFolder runtime;
    juce::MessageManager::getInstance();
    const auto fallback = FallbackFolder::of(home.quorvane());
    ASSERT_TRUE(FallbackFolder::open(fallback, FallbackFolder::Opening::makeWhereMissing).isOpen());
    const auto left = fallback.getChildFile(".cleanend64.tonverra-write-0123456789abcdef.tmp");
    ASSERT_TRUE(left.replaceWithText("a killed writer's"));
    const auto kept = fallback.getChildFile("cleanend64");
    ASSERT_TRUE(kept.replaceWithText("1-2"));

    TonverraInterface run(10, "1.0.0", "Standalone");

    EXPECT_FALSE(left.exists());
    EXPECT_TRUE(kept.existsAsFile());
}

// A quit held up by a plug-in saves without it, and keeps the states of the plug-ins it has not taken before
// it writes anything, its first log line included: with the log on a disk that does not answer, the save is
// stuck in that line, and the cut still names the plug-in whose state is lost, on standard error and in the
// note for the next start.
TEST(ControllerSaveFailures, AHeldQuitStuckInItsFirstLogLineStillHasTheCutNameThePluginWhoseStateIsLost)
{
    TemporaryHome home;
    TestRuntimeFolder runtime;
    juce::MessageManager::getInstance();
    TonverraInterface run(10, "1.0.0", "Standalone");
    run.getGlobalSettings().setValue("eula-standalone", "1.0.0");
    run.initialise("Standalone", new FakeAudioSystem());
    run.slotHolds(true, "TN Held (VST)");
    StuckFile log(run.getLogFile());
    if (!log.isHeld())
        GTEST_SKIP() << "no lease can be taken on " << run.getLogFile().getFullPathName();

    StandardErrorCapture standardError;
    std::thread saver([&] { run.saveWithoutPlugins(PluginRestoreGuard::Ending::quit); });
    const bool stuck = waitFor([&] { return log.isWaitedFor(); }, 30000);
    EXPECT_TRUE(stuck) << "the held save never wrote to its log";
    EXPECT_EQ(run.endSaveCut(), 1);
    const auto said = standardError.take();
    // What the cut leaves for the next start, before the stuck save goes on.
    const auto noted = UnsavedAtEndNote(home.quorvane()).take();
    log.letGo();
    saver.join();

    const juce::String lost =
        "the plug-in TN Held (VST) had not handed over its state when the quit was held up and had to save "
        "without it, so what was changed inside the plug-in since the project was last saved is lost.";
    EXPECT_TRUE(said.contains("Tonverra: " + lost)) << said;
    EXPECT_TRUE(noted.contains("When Tonverra last ended, " + lost +
                               " The project keeps the plug-in's state as it was saved last."))
        << noted.joinIntoString("\n");
}

// A quit held up while a plug-in had not handed over its state (here the home stalled the message thread just
// before it asked) says that state lost as the watchdog's save writes without it, and never that the quit was
// cut short. Where the message thread then moves on and its own end saves the project with the state after
// all, the last word on standard error about that state says so, and the next start is told nothing lost.
TEST(ControllerSaveFailures, AStateAHeldQuitSaidLostIsToldSavedWhereTheEndSavesItAfterAll)
{
    TemporaryHome home;
    TestRuntimeFolder runtime;
    juce::MessageManager::getInstance();
    TonverraInterface run(10, "1.0.0", "Standalone");
    run.getGlobalSettings().setValue("eula-standalone", "1.0.0");
    run.initialise("Standalone", new FakeAudioSystem());
    run.slotHolds(true, "K2 A (VST)");
    int steps = 0;
    run.setProgressListener(
        [&]
        {
            ++steps;
            // The end's first step is held: the watchdog's save runs meanwhile, to its end.
            if (steps == 1)
                std::thread([&] { run.saveWithoutPlugins(PluginRestoreGuard::Ending::quit); }).join();
            // Then the end asks the instrument for its state, which it hands over.
            if (steps == 2)
            {
                run.setProjectValue("handedover", "NEW-STATE"); // stands for the state the plug-in hands over
                run.stateTaken(true);
            }
        });
    StandardErrorCapture standardError;
    run.saveAtEnd();
    const auto said = standardError.take();
    const auto noted = UnsavedAtEndNote(home.quorvane()).take();

    const auto toldLost =
        said.indexOf("Tonverra: the plug-in K2 A (VST) had not handed over its state when the "
                     "quit was held up and had to save without it, so what was changed inside "
                     "the plug-in since the project was last saved is lost.");
    const juce::String savedAfterAll =
        "Tonverra: the plug-in K2 A (VST) handed over its state after all, and "
        "the project was saved with it, so nothing changed inside the plug-in "
        "is lost.";
    EXPECT_GE(toldLost, 0) << said;
    EXPECT_GT(said.indexOf(savedAfterAll), toldLost) << said;
    EXPECT_EQ(said.lastIndexOf("K2 A"), said.indexOf(savedAfterAll) + savedAfterAll.indexOf("K2 A"))
        << "the last word about the state: " << said;
    EXPECT_FALSE(said.contains("cut short")) << said;
    EXPECT_TRUE(noted.isEmpty()) << noted.joinIntoString("\n");
    EXPECT_TRUE(home.quorvane()
                    .getChildFile("TNProjects/Default.tnproject")
                    .loadFileAsString()
                    .contains("NEW-STATE"));
    EXPECT_EQ(run.endStatus(), 0);
}
