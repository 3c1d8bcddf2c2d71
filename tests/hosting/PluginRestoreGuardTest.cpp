#include "HostingTestSupport.h"

#include "app/CrashHandler.h"
#include "core/AudioThreads.h"
#include "core/FallbackFolder.h"
#include "hosting/PluginRestoreGuard.h"
#include "hosting/vst2/VSTPluginInstance.h"
#include "support/AnotherUsersFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>

namespace
{
int codeOf(juce::AudioPluginInstance& instance)
{
    return dynamic_cast<VSTPluginInstance&>(instance).getEffect().getCodeSlot();
}

void handBack(juce::AudioPluginInstance& instance, const char* state = "BAD!")
{
    instance.setStateInformation(state, 4);
}

void crashOnAThreadOfTheProgram()
{
    std::thread([] { std::raise(SIGSEGV); }).join();
}

enum class Crash
{
    handOverThread,     // the restored plug-in's effSetChunk itself
    pluginsWorker,      // a worker the restored plug-in starts in effSetChunk
    coreLibraryWorker,  // a worker of the core library the restored plug-in's file is linked to
    loaderLeftRunning,  // a loader the plug-in leaves running after effSetChunk returned
    audioThread,        // the plug-in's audio callback, with the state it took
    messageThread,      // a call of the program's on its main thread, with no hand-over under way
    programsThread,     // a thread of the program, during the hand-over
    otherPluginsWorker, // a worker of another hosted plug-in (in the core library it opened), meanwhile
    unhostedWorker,     // a worker of a plug-in the program does not host in a slot, during the hand-over
    noHandOver,         // a thread of the program, with no hand-over under way
    lateCore,           // a thread of the core library the plug-in loaded later on a thread of its own
    lateCoreBeside,     // the same, with the other plug-in hosted from the same folder
    lateCoreLinked,     // the same as lateCore, the plug-in loaded through a link to its folder
    sideCore,           // the same, the core loaded from a folder beside the plug-in's own
    chainedLibrary,     // a thread of a library that the core the plug-in loaded as it opened loaded in turn,
                        // started from its audio callback
    sameInBothSlots,    // a loader left running, the restored plug-in hosted in the other slot too
    sharedCoreCall,     // the core library two hosted plug-ins share, called by the restored one's file
    sharedCoreThread,   // a thread of that shared core library, started in the hand-over, after it
    sharedCoreUnmarked  // the same, started where the hand-over's thread carries no mark of its own
};

bool sharesCore(Crash crash)
{
    return crash == Crash::sharedCoreCall || crash == Crash::sharedCoreThread ||
           crash == Crash::sharedCoreUnmarked;
}

const char* fixtureOf(Crash crash)
{
    switch (crash)
    {
    case Crash::handOverThread:
    case Crash::messageThread:
        return "fx_badchunk";
    case Crash::pluginsWorker:
        return "fx_workercrash";
    case Crash::coreLibraryWorker:
        return "fx_thincore";
    case Crash::loaderLeftRunning:
    case Crash::sameInBothSlots:
        return "fx_lateloader";
    case Crash::audioThread:
        return "fx_playcrash";
    case Crash::lateCore:
    case Crash::lateCoreBeside:
    case Crash::lateCoreLinked:
        return "fx_latecore";
    case Crash::sideCore:
        return "vst/fx_sidecore";
    case Crash::chainedLibrary:
        return "fx_ctorload";
    case Crash::sharedCoreCall:
    case Crash::sharedCoreThread:
    case Crash::sharedCoreUnmarked:
        return "fx_thineffect";
    default:
        return "fx_synth";
    }
}

// Runs in the child: the crash handler reports as in the program, then the crash.
void crashWhileHosting(const juce::File& folder, Crash crash, const juce::File& fallback = {})
{
    juce::ScopedJuceInitialiser_GUI messageThread; // this thread
    CrashHandler::install([](int) { PluginRestoreGuard::recordFatalSignal(); });
    // The plug-in sharing a core library with the restored one loads it first.
    auto other = createVstInstance(fixturePlugin(sharesCore(crash)                 ? "fx_thincore"
                                                 : crash == Crash::sameInBothSlots ? fixtureOf(crash)
                                                                                   : "fx_opencore"));
    auto path = fixturePlugin(fixtureOf(crash));
    const auto link = folder.getChildFile("linked");
    if (crash == Crash::lateCoreLinked &&
        juce::File(path).getParentDirectory().createSymbolicLink(link, false))
        path = link.getChildFile(juce::File(path).getFileName()).getFullPathName();
    auto restored = createVstInstance(path);
    if (restored == nullptr || other == nullptr)
        std::_Exit(3);
    juce::PropertySet settings;
    PluginRestoreGuard guard(
        settings, [] { return true; }, folder, fallback);
    guard.hosting("Some Instrument", codeOf(*restored));
    if (crash != Crash::unhostedWorker && crash != Crash::lateCore && crash != Crash::lateCoreLinked)
        guard.hosting(crash == Crash::sameInBothSlots ? "Some Instrument" : "Other Effect", codeOf(*other));
    if (crash == Crash::noHandOver)
        crashOnAThreadOfTheProgram();
    if (crash == Crash::messageThread)
        handBack(*restored);
    guard.restore("Some Instrument", codeOf(*restored),
                  [&]
                  {
                      if (crash == Crash::programsThread)
                          crashOnAThreadOfTheProgram();
                      else if (crash == Crash::otherPluginsWorker || crash == Crash::unhostedWorker)
                          handBack(*other);
                      else if (crash == Crash::sharedCoreUnmarked)
                          std::thread(
                              [&]
                              {
                                  // A slack of its own: the threads it starts carry no mark.
                                  prctl(PR_SET_TIMERSLACK, 77777UL, 0, 0, 0);
                                  handBack(*restored, "LATE");
                              })
                              .join();
                      else
                          handBack(*restored, crash == Crash::sharedCoreThread ? "LATE" : "BAD!");
                  });
    if (crash == Crash::audioThread || crash == Crash::chainedLibrary)
        std::thread(
            [&]
            {
                AudioThreads::noteCurrent();
                restored->prepareToPlay(44100.0, 64);
                juce::AudioBuffer<float> buffer(2, 64);
                juce::MidiBuffer midi;
                restored->processBlock(buffer, midi);
            })
            .join();
    if (crash == Crash::loaderLeftRunning || crash == Crash::sameInBothSlots || crash == Crash::lateCore ||
        crash == Crash::lateCoreBeside || crash == Crash::lateCoreLinked ||
        crash == Crash::sharedCoreThread || crash == Crash::sharedCoreUnmarked || crash == Crash::sideCore ||
        crash == Crash::chainedLibrary)
        for (;;)
            pause();
    std::_Exit(4);
}

bool endedByTheCrash(int status)
{
    // Killed by the fault, or, under a sanitizer that takes the signal first, ended with its error code.
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) ||
           (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3 &&
            WEXITSTATUS(status) != 4);
}

// A crash is a hosted plug-in's when the crashing thread is inside a call into it, runs its code (its file,
// the core library its file needs, or one it loaded later from below its folder on a thread of its own), or
// when the thread is one the plug-in started in a call of the program's, or one such a thread started (that
// of a core it loaded later from anywhere), whatever the thread and whenever it comes: that
// blames the plug-in at the next start and says what it was doing. A crash on the thread that hands a state
// over is the restored plug-in's too. A crash on a thread of the program, or in the code of a plug-in the
// program hosts in no slot, blames nobody; one in another hosted plug-in's code during a hand-over blames
// that one, not the one restored. Code two hosted plug-ins share (a core library both files need, one loaded
// from the folder both live in) is the one's whose own file called it, or whose call started the thread, and
// both's when nothing tells them apart (a thread with a timer slack of its own carries no mark).
TEST(PluginRestoreGuardDeathTest, ACrashBlamesTheHostedPluginWhoseCodeItRuns)
{
    using Doing = PluginRestoreGuard::Doing;
    const juce::StringArray nobody, some{"Some Instrument"}, other{"Other Effect"},
        both{"Some Instrument", "Other Effect"};
    const struct
    {
        const char* what;
        Crash crash;
        juce::StringArray blamed;
        Doing doing;
    } cases[] = {
        {"on the hand-over thread", Crash::handOverThread, some, Doing::restoring},
        {"on the plug-in's own worker", Crash::pluginsWorker, some, Doing::restoring},
        {"on its core library's worker", Crash::coreLibraryWorker, some, Doing::restoring},
        {"on a loader left running", Crash::loaderLeftRunning, some, Doing::ownThread},
        {"in its audio callback", Crash::audioThread, some, Doing::playing},
        {"in a call on the message thread", Crash::messageThread, some, Doing::called},
        {"on another hosted plug-in's worker", Crash::otherPluginsWorker, other, Doing::ownThread},
        {"on a thread of the program", Crash::programsThread, nobody, Doing::restoring},
        {"on an unhosted plug-in's worker", Crash::unhostedWorker, nobody, Doing::restoring},
        {"with no hand-over under way", Crash::noHandOver, nobody, Doing::restoring},
        {"on a thread of a core it loaded later", Crash::lateCore, some, Doing::ownThread},
        {"on that thread, loaded through a link to its folder", Crash::lateCoreLinked, some,
         Doing::ownThread},
        {"on that thread, the core loaded from a folder beside its own", Crash::sideCore, some,
         Doing::ownThread},
        // What only came as it opened, run on a thread its audio callback started (which carries no mark):
        // any plug-in's thread may have loaded it, and nothing certain tells whose it is.
        {"on a thread of a library the core it loaded brought, started from its audio callback",
         Crash::chainedLibrary, nobody, Doing::ownThread},
        {"on a loader left running, hosted in both slots", Crash::sameInBothSlots, some, Doing::ownThread},
        {"on that thread, a plug-in from the same folder beside it", Crash::lateCoreBeside, some,
         Doing::ownThread},
        {"in a shared core its own file called", Crash::sharedCoreCall, some, Doing::restoring},
        {"on a thread of a shared core that the restore started", Crash::sharedCoreThread, some,
         Doing::ownThread},
        {"on a thread of a shared core that nothing tells of", Crash::sharedCoreUnmarked, both,
         Doing::ownThread},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::TemporaryFile folderName;
        const auto folder = folderName.getFile();
        ASSERT_TRUE(folder.createDirectory());
        EXPECT_EXIT(crashWhileHosting(folder, c.crash), endedByTheCrash, "");

        juce::PropertySet settings;
        PluginRestoreGuard next(
            settings, [] { return true; }, folder);
        juce::StringArray blamed;
        for (const auto& blame : next.takeBlame())
        {
            blamed.add(blame.identifier);
            EXPECT_EQ(blame.reason, PluginRestoreGuard::Reason::crashed);
            EXPECT_EQ(blame.doing, c.doing);
            // Each of those nothing told apart is blamed beside the others, as one of them did it.
            auto others = c.blamed;
            others.removeString(blame.identifier);
            EXPECT_EQ(blame.alongside.joinIntoString(", "), others.joinIntoString(", "));
        }
        blamed.sort(false);
        auto expected = c.blamed;
        expected.sort(false);
        EXPECT_EQ(blamed.joinIntoString(", "), expected.joinIntoString(", "));
        EXPECT_EQ(next.isLeftOut("Some Instrument"), c.blamed.contains("Some Instrument"));
        EXPECT_EQ(next.isLeftOut("Other Effect"), c.blamed.contains("Other Effect"));
        folder.deleteRecursively();
    }
}

// A crash record of an earlier version holds only the identifier, written during a restore.
TEST(PluginRestoreGuard, AnEarlierVersionsCrashRecordBlamesTheRestore)
{
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE(folder.createDirectory());
    folder.getChildFile("restorecrash64").replaceWithText("Some Instrument");
    juce::PropertySet settings;
    PluginRestoreGuard guard(
        settings, [] { return true; }, folder);
    const auto blamed = guard.takeBlame();
    ASSERT_EQ(blamed.size(), 1u);
    EXPECT_EQ(blamed[0].identifier, "Some Instrument");
    EXPECT_EQ(blamed[0].reason, PluginRestoreGuard::Reason::crashed);
    EXPECT_EQ(blamed[0].doing, PluginRestoreGuard::Doing::restoring);
    EXPECT_FALSE(folder.getChildFile("restorecrash64").exists());
    folder.deleteRecursively();
}
} // namespace

// Where the user folder takes no crash record, the fallback folder does, in place of one an earlier crash
// left there, and the next start blames the plug-in from there and removes the record.
TEST(PluginRestoreGuardDeathTest, ACrashRecordTheUserFolderCannotTakeGoesToTheFallbackFolder)
{
    const struct
    {
        const char* what;
        std::function<juce::File(const juce::File& top)> userFolder;
    } cases[] = {
        {"a folder where the record goes",
         [](const juce::File& top)
         {
             top.getChildFile("Quorvane/restorecrash64").createDirectory();
             return top.getChildFile("Quorvane");
         }},
        {"a file where the user folder goes",
         [](const juce::File& top)
         {
             top.getChildFile("blocked").replaceWithText("in the way");
             return top.getChildFile("blocked/Quorvane");
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::TemporaryFile topName;
        const auto top = topName.getFile();
        ASSERT_TRUE(top.createDirectory());
        const auto folder = c.userFolder(top);
        const auto fallback = top.getChildFile("runtime/Quorvane-1");
        // A record an earlier crash left there, which no start took: the new record takes its place.
        ASSERT_TRUE(FallbackFolder::open(fallback, FallbackFolder::Opening::makeWhereMissing)
                        .replace("restorecrash64", "Old Synth\nplaying\n"));
        EXPECT_EXIT(crashWhileHosting(folder, Crash::handOverThread, fallback), endedByTheCrash, "");
        EXPECT_TRUE(fallback.getChildFile("restorecrash64").existsAsFile());

        juce::PropertySet settings;
        PluginRestoreGuard next(
            settings, [] { return true; }, folder, fallback);
        const auto blamed = next.takeBlame();
        ASSERT_EQ(blamed.size(), 1u);
        EXPECT_EQ(blamed[0].identifier, "Some Instrument");
        EXPECT_EQ(blamed[0].doing, PluginRestoreGuard::Doing::restoring);
        EXPECT_FALSE(fallback.getChildFile("restorecrash64").exists());
        top.deleteRecursively();
    }
}

// Plug-ins left out for crashes nothing could name stay out, start after start, until the user chooses
// each again, beside one left out for a crash in its code. Where the settings cannot be written, the list
// is kept in the fallback folder, which the next start reads as the newer one.
TEST(PluginRestoreGuard, PluginsLeftOutStayOutUntilChosenAgainAlsoWhereTheSettingsCannotBeWritten)
{
    for (const bool writable : {true, false})
    {
        SCOPED_TRACE(writable ? "settings written" : "settings not written");
        const juce::TemporaryFile folderName;
        const auto folder = folderName.getFile();
        ASSERT_TRUE(folder.createDirectory());
        const auto fallback = folder.getChildFile("runtime/Quorvane-1");
        juce::PropertySet onDisk;
        onDisk.setValue("leftoutplugins64", "Blamed Synth");
        // One run: its settings read from the disk, written back at its end where they can be.
        const auto run = [&](const std::function<void(PluginRestoreGuard&)>& during)
        {
            juce::PropertySet settings(onDisk);
            const auto writeSettings = [&]
            {
                if (writable)
                    onDisk = settings;
                return writable;
            };
            PluginRestoreGuard guard(settings, writeSettings, folder, fallback);
            EXPECT_TRUE(guard.takeBlame().empty());
            during(guard);
            writeSettings();
        };
        const auto leftOut = [](PluginRestoreGuard& guard)
        {
            juce::StringArray names;
            for (const auto* name : {"Blamed Synth", "Some Instrument", "Other Effect"})
                if (guard.isLeftOut(name))
                    names.add(name);
            return names.joinIntoString(", ");
        };

        run([&](PluginRestoreGuard& guard) { guard.leaveOut({"Some Instrument", "Other Effect"}); });
        run(
            [&](PluginRestoreGuard& guard)
            {
                EXPECT_EQ(leftOut(guard), "Blamed Synth, Some Instrument, Other Effect");
                guard.letIn("Some Instrument");
            });
        run([&](PluginRestoreGuard& guard) { EXPECT_EQ(leftOut(guard), "Blamed Synth, Other Effect"); });
        EXPECT_EQ(fallback.getChildFile("leftoutplugins64").existsAsFile(), !writable);
        folder.deleteRecursively();
    }
}

// A folder another user made at the fallback folder's place (or a link there to a folder of the victim's,
// or the user's own folder that anyone may write in, which a plain user can make too), with records of
// their making: a left-out list naming the plug-in the user chose and a crash record blaming one that never
// crashed. Neither is believed nor removed, and where the settings or the user folder take nothing, the
// list and a crash record go nowhere rather than through the other user's links.
TEST(PluginRestoreGuardDeathTest,
     RecordsOfAFallbackFolderThatIsNotTheUsersOwnAreNeitherBelievedNorWrittenThrough)
{
    juce::StringArray notMade;
    for (const auto taken :
         {AnotherUsersFolder::Taken::folderAndTheOneAbove, AnotherUsersFolder::Taken::folder,
          AnotherUsersFolder::Taken::folderIsALink, AnotherUsersFolder::Taken::folderOpenToAll})
    {
        SCOPED_TRACE((int)taken);
        const juce::TemporaryFile topName;
        const auto top = topName.getFile();
        ASSERT_TRUE(top.createDirectory());
        const auto folder = top.getChildFile("Quorvane");
        const auto fallback = top.getChildFile("runtime/Quorvane-1");
        const AnotherUsersFolder other(fallback, top.getChildFile("victim"), taken);
        if (!other.isMade())
        {
            notMade.add(other.why());
            continue;
        }
        if (taken != AnotherUsersFolder::Taken::folderIsALink)
        {
            ASSERT_TRUE(other.plant("leftoutplugins64", "Chosen Synth\n"));
            ASSERT_TRUE(other.plant("restorecrash64", "Never Crashed\nplaying\n"));
        }
        {
            juce::PropertySet settings;
            PluginRestoreGuard guard(
                settings, [] { return false; }, folder, fallback);
            EXPECT_TRUE(guard.takeBlame().empty());
            for (const auto* name : {"Chosen Synth", "Never Crashed", "the victim's own file"})
                EXPECT_FALSE(guard.isLeftOut(name)) << name;
            guard.leaveOut({"Some Instrument"});
            guard.letIn("Some Instrument");
        }
        // A crash the user folder cannot take (a file stands in its path).
        top.getChildFile("blocked").replaceWithText("in the way");
        EXPECT_EXIT(crashWhileHosting(top.getChildFile("blocked/Quorvane"), Crash::handOverThread, fallback),
                    endedByTheCrash, "");
        EXPECT_TRUE(other.victimsUntouched());
        if (taken != AnotherUsersFolder::Taken::folderIsALink)
        {
            for (const auto* name : {"leftoutplugins64", "restorecrash64"})
                EXPECT_TRUE(other.holds(name)) << name;
        }
        top.deleteRecursively();
    }
    if (!notMade.isEmpty())
        GTEST_SKIP() << "not tried: " << notMade.joinIntoString("; ");
}
