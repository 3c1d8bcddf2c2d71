#include "app/RunMarker.h"

#include "support/AnotherUsersFolder.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchMount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// While set (a run's process is forked with it set), this test's flock does what Linux's NFS client does: a
// record lock over the whole file owned by the open file, which meets the process's own record locks as
// another owner's, and which takes an exclusive lock only on a file open for writing.
std::atomic<bool> flockAsNetworkHome{false};
} // namespace

// Every flock of this test program, the library's included, comes here: the system's own unless asked.
extern "C" int flock(int descriptor, int operation) noexcept
{
    if (!flockAsNetworkHome.load())
        return (int)syscall(SYS_flock, descriptor, operation);
    struct flock whole = {};
    whole.l_whence = SEEK_SET;
    whole.l_type = (operation & LOCK_UN) != 0 ? F_UNLCK : (operation & LOCK_EX) != 0 ? F_WRLCK : F_RDLCK;
    return fcntl(descriptor, (operation & LOCK_NB) != 0 ? F_OFD_SETLK : F_OFD_SETLKW, &whole);
}

namespace
{
// Reads one message of at most 4 KiB from the pipe, waiting at most ten seconds for it.
bool readWithin(int descriptor, juce::String& message)
{
    pollfd ready{descriptor, POLLIN, 0};
    if (poll(&ready, 1, 10000) != 1)
        return false;
    char text[4096];
    const auto count = read(descriptor, text, sizeof(text));
    if (count <= 0)
        return false;
    message = juce::String::fromUTF8(text, (int)count);
    return true;
}

// A run of the program in a process of its own: its start takes the marks, it loads the plug-ins, and it
// stays until the test kills it or tells it to end cleanly. What its start left out is in leftOut.
class MarkedRun
{
public:
    /** With leftChild, the run forks a child that holds what it inherited until the test ends it. */
    MarkedRun(const juce::File& userFolder, const juce::File& fallbackFolder, bool lastEndBlamed,
              const juce::StringArray& plugins, pid_t* leftChild = nullptr)
    {
        int answers[2], orders[2], childAnswer[2] = {-1, -1};
        if (pipe(answers) != 0 || pipe(orders) != 0 || (leftChild != nullptr && pipe(childAnswer) != 0))
            return;
        pid = fork();
        if (pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            RunMarker marker(userFolder, fallbackFolder);
            auto leftOut = marker.begin(lastEndBlamed);
            for (const auto& plugin : plugins)
                marker.loading(plugin);
            if (leftChild != nullptr)
            {
                const pid_t child = fork();
                if (child == 0)
                {
                    for (;;)
                        pause();
                }
                (void)!write(childAnswer[1], &child, sizeof(child));
            }
            leftOut.sort(false);
            const auto answer =
                (marker.getMarkFile().existsAsFile() ? "marked:" : "unmarked:") + leftOut.joinIntoString(",");
            (void)!write(answers[1], answer.toRawUTF8(), answer.getNumBytesAsUTF8());
            char order = 0;
            if (read(orders[0], &order, 1) == 1 && order == 'e')
                marker.end();
            else if (order == 'q')
                marker.noteAskedToQuit();
            (void)!write(answers[1], "e", 1);
            _exit(0);
        }
        close(answers[1]);
        close(orders[0]);
        if (leftChild != nullptr)
        {
            close(childAnswer[1]);
            if (read(childAnswer[0], leftChild, sizeof(*leftChild)) != sizeof(*leftChild))
                *leftChild = -1;
            close(childAnswer[0]);
        }
        fromRun = answers[0];
        toRun = orders[1];
        juce::String answer;
        if (readWithin(fromRun, answer))
        {
            isMarked = answer.startsWith("marked:");
            leftOut = answer.fromFirstOccurrenceOf(":", false, false);
        }
    }
    ~MarkedRun()
    {
        if (pid > 0)
            kill();
        close(fromRun);
        close(toRun);
    }
    void kill()
    {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    bool endCleanly()
    {
        juce::String ended;
        const bool told = write(toRun, "e", 1) == 1 && readWithin(fromRun, ended);
        kill();
        return told;
    }
    /** The run is asked to quit, and ended before its end could remove its mark (a save cut short on a disk
        that does not answer). */
    bool quitCutShort()
    {
        juce::String noted;
        const bool told = write(toRun, "q", 1) == 1 && readWithin(fromRun, noted);
        kill();
        return told;
    }

    juce::String leftOut = "<no answer>";
    bool isMarked = false;

private:
    pid_t pid = -1;
    int fromRun = -1, toRun = -1;
};

struct Folders
{
    Folders() { user.createDirectory(); }
    ~Folders() { top.deleteRecursively(); }

    const juce::File top = juce::File::createTempFile("runs");
    juce::File user = top.getChildFile("Quorvane");
    juce::File fallback = top.getChildFile("runtime").getChildFile("Quorvane-1");
};

enum class Do
{
    start,           // a run starts and loads the plug-ins
    startAfterBlame, // the same, after a crash blamed on a plug-in
    kill,            // a run ends uncleanly
    end,             // a run's end saves
    quitCut          // a run asked to quit leaves word of it, and is ended before its end removes its mark
};
struct Step
{
    Do what;
    char run;
    const char* plugins = ""; // the run loads them, one after another
    const char* leftOut = ""; // what its start leaves out, in the order of the alphabet
};
} // namespace

// The net under crashes nothing blames: the second unclean end in a row leaves out what the runs of the
// row loaded, and only that. A clean end breaks the row, also one of a run beside them; a crash blamed on
// a plug-in breaks it; the start that leaves the plug-ins out begins a new one. A run under way is no
// unclean end, nor is a run asked to quit that left word of it where its end could not remove its mark.
TEST(RunMarker, TheSecondUncleanEndInARowLeavesOutThePluginsOfTheRow)
{
    const struct
    {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"two kills in a row",
         {{Do::start, 'a', "Synth"},
          {Do::kill, 'a'},
          {Do::start, 'b', "Synth,Reverb"},
          {Do::kill, 'b'},
          {Do::start, 'c', "", "Reverb,Synth"},
          {Do::end, 'c'},
          {Do::start, 'd'}}},
        {"two kills of runs that loaded nothing",
         {{Do::start, 'a'},
          {Do::kill, 'a'},
          {Do::start, 'b'},
          {Do::kill, 'b'},
          {Do::start, 'c'},
          {Do::kill, 'c'},
          {Do::start, 'd', "Synth"},
          {Do::kill, 'd'},
          {Do::start, 'e', "", "Synth"}}},
        {"a clean end between two kills",
         {{Do::start, 'a', "Synth"},
          {Do::kill, 'a'},
          {Do::start, 'b', "Synth"},
          {Do::end, 'b'},
          {Do::start, 'c', "Synth"},
          {Do::kill, 'c'},
          {Do::start, 'd', "Synth"}}},
        {"a crash blamed between two kills",
         {{Do::start, 'a', "Synth"},
          {Do::kill, 'a'},
          {Do::start, 'b', "Synth"},
          {Do::kill, 'b'},
          {Do::startAfterBlame, 'c', "Reverb"},
          {Do::kill, 'c'},
          {Do::start, 'd', "Reverb"}}},
        {"a kill after the start that left the plug-ins out",
         {{Do::start, 'a', "Synth"},
          {Do::kill, 'a'},
          {Do::start, 'b', "Synth"},
          {Do::kill, 'b'},
          {Do::start, 'c', "Reverb", "Synth"},
          {Do::kill, 'c'},
          {Do::start, 'd', "Reverb"}}},
        {"two runs at once, a clean end between two kills",
         {{Do::start, 'a', "Synth"},
          {Do::start, 'b', "Synth"},
          {Do::kill, 'a'},
          {Do::end, 'b'},
          {Do::start, 'c', "Synth"},
          {Do::kill, 'c'},
          {Do::start, 'd', "Synth"}}},
        {"a run that started before another's clean end",
         {{Do::start, 'a', "Synth"},
          {Do::start, 'b', "Synth"},
          {Do::kill, 'a'},
          {Do::start, 'c', "Synth"},
          {Do::end, 'b'},
          {Do::kill, 'c'},
          {Do::start, 'd', "Synth"}}},
        {"two quits cut short in a row",
         {{Do::start, 'a', "Synth"},
          {Do::quitCut, 'a'},
          {Do::start, 'b', "Synth"},
          {Do::quitCut, 'b'},
          {Do::start, 'c', "Synth"},
          {Do::kill, 'c'},
          {Do::start, 'd', "Synth"}}},
        {"a quit cut short between two kills",
         {{Do::start, 'a', "Synth"},
          {Do::kill, 'a'},
          {Do::start, 'b', "Synth"},
          {Do::quitCut, 'b'},
          {Do::start, 'c', "Synth"},
          {Do::kill, 'c'},
          {Do::start, 'd', "Synth"}}},
        {"runs under way beside a kill",
         {{Do::start, 'a', "Synth"},
          {Do::start, 'b', "Reverb"},
          {Do::kill, 'b'},
          {Do::start, 'c'},
          {Do::start, 'd'},
          {Do::kill, 'c'},
          {Do::start, 'e', "", "Reverb"}}},
    };
    for (const bool userFolderWritable : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(c.what) + (userFolderWritable ? "" : ", the user folder unwritable"));
            Folders folders;
            if (!userFolderWritable)
            {
                // A file where a folder of the user folder's path should be: nothing can be made in it.
                folders.user = folders.top.getChildFile("blocked").getChildFile("Quorvane");
                ASSERT_TRUE(folders.top.getChildFile("blocked").replaceWithText("in the way"));
            }
            std::map<char, std::unique_ptr<MarkedRun>> runs;
            for (const auto& step : c.steps)
            {
                SCOPED_TRACE(juce::String::charToString(step.run));
                if (step.what == Do::kill)
                    runs[step.run]->kill();
                else if (step.what == Do::end)
                {
                    ASSERT_TRUE(runs[step.run]->endCleanly());
                }
                else if (step.what == Do::quitCut)
                {
                    ASSERT_TRUE(runs[step.run]->quitCutShort());
                }
                else
                {
                    runs[step.run] = std::make_unique<MarkedRun>(
                        folders.user, folders.fallback, step.what == Do::startAfterBlame,
                        juce::StringArray::fromTokens(step.plugins, ",", {}));
                    EXPECT_TRUE(runs[step.run]->isMarked);
                    EXPECT_EQ(runs[step.run]->leftOut, step.leftOut);
                }
            }
        }
}

// On a home where a flock is a record lock of the open file (an NFS home), no start waits on a lock of its
// own, and its mark still counts: a run under way is no unclean end, and two kills in a row leave out the
// plug-ins of the row.
TEST(RunMarker, ARunOnANetworkHomeWaitsOnNoLockOfItsOwn)
{
    Folders folders;
    const auto start = [&folders](const juce::StringArray& plugins)
    {
        flockAsNetworkHome = true;
        auto run = std::make_unique<MarkedRun>(folders.user, folders.fallback, false, plugins);
        flockAsNetworkHome = false;
        return run;
    };
    auto a = start({"Synth"});
    EXPECT_TRUE(a->isMarked);
    EXPECT_EQ(a->leftOut, "");
    auto beside = start({});
    EXPECT_TRUE(beside->isMarked);
    EXPECT_EQ(beside->leftOut, "");
    beside->endCleanly();
    a->kill();
    auto b = start({"Synth"});
    EXPECT_EQ(b->leftOut, "");
    b->kill();
    auto c = start({});
    EXPECT_TRUE(c->isMarked);
    EXPECT_EQ(c->leftOut, "Synth");
}

// A child a run forked (as a hosted plug-in may) holds the run's mark it inherited for as long as it lives:
// the run's end is unclean all the same, and two such ends in a row leave the plug-ins of the row out. A run
// under way with such a child stays a run under way.
TEST(RunMarker, AChildARunForkedLeavesTheRunsEndCounted)
{
    Folders folders;
    std::vector<pid_t> children;
    {
        pid_t child = -1;
        MarkedRun a(folders.user, folders.fallback, false, {"Synth"}, &child);
        children.push_back(child);
        MarkedRun beside(folders.user, folders.fallback, false, {"Reverb"}, &child);
        children.push_back(child);
        a.kill();
        MarkedRun b(folders.user, folders.fallback, false, {"Synth"}, &child);
        children.push_back(child);
        EXPECT_EQ(b.leftOut, "");
        b.kill();
        MarkedRun c(folders.user, folders.fallback, false, {});
        EXPECT_TRUE(c.isMarked);
        EXPECT_EQ(c.leftOut, "Synth");
    }
    for (const pid_t child : children)
    {
        EXPECT_GT(child, 0);
        if (child > 0)
            kill(child, SIGKILL);
    }
}

// What has a mark's name but is no run's mark is removed as a start meets it: a mark whose maker ended
// before renaming it into place, and an empty folder. A mark still being made, a folder that holds
// something, and files of other names stay.
TEST(RunMarker, AStartRemovesWhatNoRunWillTake)
{
    Folders folders;
    const auto user = folders.user;
    const auto staleMaking = user.getChildFile("newrun64-2147483646-1");
    const auto beingMade = user.getChildFile("newrun64-" + juce::String((int)getpid()) + "-1");
    ASSERT_TRUE(staleMaking.replaceWithText("0\n"));
    ASSERT_TRUE(beingMade.replaceWithText("0\n"));
    const int making = open(beingMade.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(making, LOCK_EX), 0);
    const auto emptyFolder = user.getChildFile("running64-7");
    const auto fullFolder = user.getChildFile("running64-8");
    ASSERT_TRUE(emptyFolder.createDirectory());
    ASSERT_TRUE(fullFolder.createDirectory());
    ASSERT_TRUE(fullFolder.getChildFile("kept").replaceWithText("kept"));
    const auto other = user.getChildFile("Tonverra.settings");
    ASSERT_TRUE(other.replaceWithText("<PROPERTIES/>"));

    MarkedRun run(user, folders.fallback, false, {});
    EXPECT_TRUE(run.isMarked);
    EXPECT_EQ(run.leftOut, "");
    EXPECT_FALSE(staleMaking.exists());
    EXPECT_TRUE(beingMade.existsAsFile());
    EXPECT_FALSE(emptyFolder.exists());
    EXPECT_TRUE(fullFolder.getChildFile("kept").existsAsFile());
    EXPECT_TRUE(other.existsAsFile());
    close(making);
}

// The fallback folder's place is one anyone can take first. Where another user made the folder (or the one
// above it too), or put a link there, with links named like the run marks' files leading out, a run that
// starts and ends cleanly writes, makes and truncates nothing the links lead to, whether its user folder
// takes files or not. With no folder of its own to mark it, the run goes unmarked.
TEST(RunMarker, NothingIsWrittenThroughAFallbackFolderThatIsNotTheUsersOwn)
{
    juce::StringArray notMade;
    for (const auto taken : {AnotherUsersFolder::Taken::folderAndTheOneAbove,
                             AnotherUsersFolder::Taken::folder, AnotherUsersFolder::Taken::folderIsALink})
        for (const bool userFolderWritable : {true, false})
        {
            SCOPED_TRACE(juce::String((int)taken) +
                         (userFolderWritable ? "" : ", the user folder unwritable"));
            Folders folders;
            const AnotherUsersFolder other(folders.fallback, folders.top.getChildFile("victim"), taken);
            if (!other.isMade())
            {
                notMade.add(other.why());
                continue;
            }
            if (!userFolderWritable)
            {
                folders.user = folders.top.getChildFile("blocked").getChildFile("Quorvane");
                ASSERT_TRUE(folders.top.getChildFile("blocked").replaceWithText("in the way"));
            }
            MarkedRun run(folders.user, folders.fallback, false, {"Synth"});
            EXPECT_EQ(run.isMarked, userFolderWritable);
            EXPECT_TRUE(run.endCleanly());
            EXPECT_TRUE(other.victimsUntouched());
        }
    if (!notMade.isEmpty())
        GTEST_SKIP() << "not tried: " << notMade.joinIntoString("; ");
}

// Marks and a stamp another user put in a folder of theirs at the fallback folder's place, made to read as
// a row of unclean ends that loaded their plug-in: a start neither counts them nor leaves anything out,
// and removes none of them.
TEST(RunMarker, MarksInAFallbackFolderThatIsNotTheUsersOwnAreNeitherCountedNorRemoved)
{
    juce::StringArray notMade;
    for (const auto taken :
         {AnotherUsersFolder::Taken::folderAndTheOneAbove, AnotherUsersFolder::Taken::folder})
    {
        SCOPED_TRACE((int)taken);
        Folders folders;
        const AnotherUsersFolder other(folders.fallback, folders.top.getChildFile("victim"), taken);
        if (!other.isMade())
        {
            notMade.add(other.why());
            continue;
        }
        ASSERT_TRUE(other.plant("cleanend64", "theirs"));
        ASSERT_TRUE(other.plant("running64-1-dead1", "5\n|theirs\n0\nTheir Synth\n"));
        MarkedRun run(folders.user, folders.fallback, false, {});
        EXPECT_TRUE(run.isMarked);
        EXPECT_EQ(run.leftOut, "");
        EXPECT_TRUE(other.holds("running64-1-dead1"));
    }
    if (!notMade.isEmpty())
        GTEST_SKIP() << "not tried: " << notMade.joinIntoString("; ");
}

namespace
{
// Another run's steps at the moments a run reaches, while the object lives.
struct AtMoments
{
    explicit AtMoments(std::function<void(RunMarker::Moment)> steps)
    {
        RunMarker::atMoment = std::move(steps);
    }
    ~AtMoments() { RunMarker::atMoment = nullptr; }
};
} // namespace

// A clean end that comes while a start takes its turn waits for the turn to end, so that the start never
// reads the stamp that clean end writes meanwhile and carries an unclean end from before it into its row: a
// kill, then a start during which a run beside them ends cleanly, then a kill of the started run, are no two
// unclean ends in a row.
TEST(RunMarker, ACleanEndThatComesDuringAStartWaitsForItsTurn)
{
    Folders folders;
    RunMarker beside(folders.user, folders.fallback);
    beside.begin(false);
    {
        RunMarker killed(folders.user, folders.fallback);
        killed.begin(false);
        killed.loading("Synth");
    }
    std::mutex lock;
    std::condition_variable changed;
    bool endWaits = false, endDone = false;
    std::thread ender;
    {
        const AtMoments moments(
            [&](RunMarker::Moment moment)
            {
                std::unique_lock<std::mutex> held(lock);
                if (moment == RunMarker::Moment::waitingForTurn)
                    endWaits = true;
                else if (moment == RunMarker::Moment::marksTaken && !ender.joinable())
                {
                    // The clean end beside, between the start's taking and its marking: it waits, or ends.
                    ender = std::thread(
                        [&]
                        {
                            beside.end();
                            const std::lock_guard<std::mutex> ended(lock);
                            endDone = true;
                            changed.notify_all();
                        });
                    changed.wait(held, [&] { return endWaits || endDone; });
                }
                changed.notify_all();
            });
        RunMarker started(folders.user, folders.fallback);
        EXPECT_TRUE(started.begin(false).isEmpty());
        started.loading("Reverb");
        ender.join();
    } // the started run is killed
    RunMarker next(folders.user, folders.fallback);
    EXPECT_TRUE(next.begin(false).isEmpty()) << "a clean end came between the two kills";
}

// A start that opened an old mark takes it only while the mark's name still leads to the file it opened:
// where another start took that mark meanwhile and a new mark bears its name now, the first start neither
// counts the old mark again nor removes the new one.
TEST(RunMarker, AStartTakesAnOldMarkOnlyWhileItsNameLeadsToTheFileItOpened)
{
    Folders folders;
    juce::File oldMark;
    {
        RunMarker killed(folders.user, folders.fallback);
        killed.begin(false);
        killed.loading("Synth");
        oldMark = killed.getMarkFile();
    }
    std::unique_ptr<RunMarker> other;
    const AtMoments moments(
        [&](RunMarker::Moment moment)
        {
            if (moment != RunMarker::Moment::markOpened || other != nullptr)
                return;
            // Another start takes the old mark, and its own mark comes to bear the old one's name.
            other = std::make_unique<RunMarker>(folders.user, folders.fallback);
            other->begin(false);
            EXPECT_TRUE(other->getMarkFile().moveFileTo(oldMark));
        });
    RunMarker started(folders.user, folders.fallback);
    started.begin(false);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(oldMark.existsAsFile()) << "the other start's mark stays";
    EXPECT_TRUE(oldMark.loadFileAsString().startsWith("1\n")) << oldMark.loadFileAsString();
}

// A clean end removes its own mark, wherever its folder is by then: the folder opened at the start, not
// what its path leads to now. Here the user folder was moved away meanwhile and a new one stands at its
// path with a file of the mark's name, which stays.
TEST(RunMarker, ACleanEndRemovesItsMarkFromTheFolderItMarkedIn)
{
    Folders folders;
    RunMarker run(folders.user, folders.fallback);
    run.begin(false);
    const auto mark = run.getMarkFile();
    ASSERT_TRUE(mark.isAChildOf(folders.user));
    const auto moved = folders.top.getChildFile("moved");
    ASSERT_TRUE(folders.user.moveFileTo(moved));
    ASSERT_TRUE(folders.user.createDirectory());
    ASSERT_TRUE(mark.replaceWithText("another run's file"));

    run.end();

    EXPECT_EQ(mark.loadFileAsString(), "another run's file");
    EXPECT_FALSE(moved.getChildFile(mark.getFileName()).exists());
}

// A run that can mark itself in neither folder says why, in the user's words: here the user folder is below
// a file, and the fallback folder takes no file (a limit on the size of the program's files, which stands
// for a full disk to any user; a full scratch disk holding both folders where the test may mount).
TEST(RunMarker, ARunThatCanBeMarkedNowhereSaysWhy)
{
    {
        Folders folders;
        RunMarker run(folders.user, folders.fallback);
        run.begin(false);
        run.end();
        EXPECT_EQ(run.whyUnmarked(), "");
    }
    {
        Folders folders;
        folders.user = folders.top.getChildFile("blocked").getChildFile("Quorvane");
        ASSERT_TRUE(folders.top.getChildFile("blocked").replaceWithText("in the way"));
        RunMarker run(folders.user, folders.fallback);
        {
            const FileSizeLimit limit(0);
            run.begin(false);
        }
        EXPECT_FALSE(run.getMarkFile().existsAsFile());
        EXPECT_EQ(run.whyUnmarked(), "the file would exceed the size limit set for the program");
    }
    Folders folders;
    ScratchMount disk(folders.top, ScratchMount::Kind::smallDisk, "256k");
    if (!disk.isMounted())
        GTEST_SKIP() << disk.why();
    ASSERT_TRUE(disk.fill());
    RunMarker run(folders.user, folders.fallback);
    run.begin(false);
    EXPECT_FALSE(run.getMarkFile().existsAsFile());
    EXPECT_EQ(run.whyUnmarked(), "no space left on the disk");
}
