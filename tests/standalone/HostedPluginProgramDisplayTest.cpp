// The real program with hosted plug-ins that misbehave, run as a child process on the test's display with
// a temporary HOME: whatever a plug-in does, the user is never locked out and the program ends when told.
#include "ProgramHome.h"

#include "support/JackTestServer.h"
#include "support/StackOverflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <jack/jack.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{
const juce::MemoryBlock slowState("OLD-STATE", 9);

// AddressSanitizer gives every thread a signal stack as it starts: there the overflow of a plug-in's own
// thread is reported, and blamed on the plug-in at once, as where the plug-in gave the thread a stack.
#ifdef __SANITIZE_ADDRESS__
constexpr bool everyThreadHasASignalStack = true;
#else
constexpr bool everyThreadHasASignalStack = false;
#endif

// How a child of the program that faults ends, left to what handled the fault before the program's crash
// handler: by the signal, or, under a sanitizer, which takes it first, with its report and its error code.
#if defined(__SANITIZE_ADDRESS__)
const juce::String faultedChildsEnd = " ended with 1";
#elif defined(__SANITIZE_THREAD__)
const juce::String faultedChildsEnd = " ended with 66";
#else
const juce::String faultedChildsEnd = " ended by signal " + juce::String(SIGSEGV);
#endif

// A home with the slow-chunk instrument chosen; its trace file records each state call.
struct SlowChunkHome : ProgramHome
{
    explicit SlowChunkHome(const juce::String& setChunkMs)
        : ProgramHome("fx_slowchunk", "TN Slow Chunk", slowState)
    {
        extraEnvironment["TN_SLOW_CHUNK_SET_MS"] = setChunkMs.toStdString();
        extraEnvironment["TN_SLOW_CHUNK_TRACE"] = trace().getFullPathName().toStdString();
    }
    juce::File trace() const { return folder.getChildFile("trace.txt"); }

    /** Starts the program and waits until the plug-in's state is being handed over. */
    bool startUntilRestoring(ProgramProcess& program) const
    {
        if (!program.start(tonverraExecutable(), {}, environment()))
            return false;
        for (int i = 0; i < 600 && program.isRunning(); ++i)
        {
            if (trace().loadFileAsString().contains("set begin"))
                return true;
            juce::Thread::sleep(50);
        }
        return false;
    }
};

// Waits until the JACK server the test's clients use takes clients (a readiness wait), so that the program
// finds it as it starts.
bool waitUntilJackTakesClients()
{
    for (int attempt = 0; attempt < 300; ++attempt)
    {
        if (auto* client = jack_client_open("tonverra-test-probe", JackNoStartServer, nullptr))
        {
            jack_client_close(client);
            return true;
        }
        juce::Thread::sleep(100);
    }
    return false;
}

const juce::String leftOutUntilChosen = ", so it is left out until you choose it again.";
// What the notice after two unclean ends that blamed no plug-in says of their cause.
const juce::String causeNotKnown = ", and the cause is not known: no plug-in was found at fault. As a "
                                   "precaution, so that it runs, ";

// Starts the program once: a plug-in's fault ends it, and the crash report names the crashing thread.
void expectCrashingStart(const ProgramHome& home, const juce::String& crashingThread)
{
    ProgramProcess first;
    ASSERT_TRUE(first.start(tonverraExecutable(), {}, home.environment()));
    const bool ended = first.waitForEnd(60000);
    if (!ended)
        first.kill();
    ASSERT_TRUE(ended) << home.log();
    // Killed by the fault, or, under a sanitizer that takes the signal first, ended with its error code.
    EXPECT_TRUE(first.endedBySignal() || first.getExitCode() != 0);
    EXPECT_TRUE(home.log().contains("Crash:\r\n" + crashingThread)) << home.log();
}

// A thread of the program's own that is not its main thread crashes: the program ends with a crash report.
void crashOnAProgramThread(ProgramProcess& program, const ProgramHome& home)
{
    const auto process = (pid_t)program.getProcessId();
    pid_t other = 0;
    for (const auto& task : juce::File("/proc/" + juce::String(process) + "/task")
                                .findChildFiles(juce::File::findDirectories, false))
        if (task.getFileName().getIntValue() != process)
            other = (pid_t)task.getFileName().getIntValue();
    ASSERT_NE(other, 0);
    ASSERT_EQ(syscall(SYS_tgkill, process, other, SIGSEGV), 0);
    const bool ended = program.waitForEnd(40000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << home.log();
    EXPECT_TRUE(home.log().contains("Crash:")) << home.log();
}

// A quit asked for by SIGTERM ends the program as usual: with 0, or with 1 where its save could not write.
void expectQuitEndsWell(ProgramProcess& program, int exitCode = 0)
{
    kill(program.getProcessId(), SIGTERM);
    ASSERT_TRUE(program.waitForEnd(30000));
    EXPECT_FALSE(program.endedBySignal());
    EXPECT_EQ(program.getExitCode(), exitCode);
}

// The two starts after a crashing one: each runs up and quits well, then check gets what it logged and
// whether it was the first, and looks at the project.
void expectNextStarts(const ProgramHome& home,
                      const std::function<void(const juce::String& log, bool first)>& check)
{
    for (int start = 2; start <= 3; ++start)
    {
        SCOPED_TRACE(start);
        const int logged = home.log().length();
        ProgramProcess next;
        ASSERT_TRUE(home.startUntilLogged(next, "Init End")) << home.log();
        const auto log = home.log().substring(logged);
        ASSERT_NO_FATAL_FAILURE(expectQuitEndsWell(next));
        check(log, start == 2);
    }
}

// Starts the program once and lets a plug-in crash it: true when it did (the program ended by a signal or
// with an error), false when it ran up and its quit ended well. log receives what the start logged. A
// plug-in that sets a crash to come as it takes its state back (which the start does before it logs "Init
// End") says so in its sign file: then the program is given all the time it needs to end, as a quit that
// came first would save before the crash.
bool crashedAtStart(const ProgramHome& home, juce::String& log, int quitExitCode = 0)
{
    const int logged = home.log().length();
    const int signsBefore = home.crashSign().loadFileAsString().length();
    ProgramProcess program;
    const bool ranUp = home.startUntilLogged(program, "Init End");
    if (ranUp && home.crashSign().loadFileAsString().substring(signsBefore).contains("crash armed"))
        program.waitForEnd(180000);
    bool crashed = false;
    if (program.isRunning())
        expectQuitEndsWell(program, quitExitCode);
    else
    {
        EXPECT_TRUE(program.waitForEnd(10000));
        EXPECT_TRUE(program.endedBySignal() || program.getExitCode() != 0) << program.describeEnd();
        crashed = true;
    }
    log = home.log().substring(logged);
    return crashed;
}

// The user folder on a file system the test mounts (which needs the right to mount, as root has in CI):
// a small one that is full, or the folder itself made read-only. Only the log file can be written, so that
// the test sees what the program did: space kept for it beforehand on the full one, a writable file mounted
// over it on the read-only one.
class UnwritableUserFolder
{
public:
    enum class Kind
    {
        full,
        readOnly
    };
    UnwritableUserFolder(const ProgramHome& home, Kind kind)
    {
        const auto folder = home.quorvane();
        const auto log = folder.getChildFile("Tonverra Log Standalone.txt");
        if (kind == Kind::full)
        {
            const auto kept = home.folder.getChildFile("kept");
            if (!folder.copyDirectoryTo(kept) || !mount("tmpfs", folder, "tmpfs", 0, "size=1m") ||
                !kept.copyDirectoryTo(folder))
                return;
            // Space for the log, then none for anything else.
            const int file = open(log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            const bool logHasRoom = file >= 0 && fallocate(file, FALLOC_FL_KEEP_SIZE, 0, 512 * 1024) == 0;
            if (file >= 0)
                close(file);
            const int filler =
                open(folder.getChildFile("filler").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0644);
            const std::vector<char> block(4096, 'x');
            int lastError = 0;
            while (filler >= 0 && lastError == 0)
                if (write(filler, block.data(), block.size()) <= 0)
                    lastError = errno;
            if (filler >= 0)
                close(filler);
            ready = logHasRoom && lastError == ENOSPC;
            if (!ready)
                whyNot = "the disk could not be filled";
            return;
        }
        const auto writableLog = home.folder.getChildFile("log.txt");
        if (!log.replaceWithText({}) || !writableLog.replaceWithText({}) ||
            !mount(folder.getFullPathName(), folder, nullptr, MS_BIND, nullptr) ||
            !mount({}, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr))
            return;
        ready = mount(writableLog.getFullPathName(), log, nullptr, MS_BIND, nullptr);
    }
    ~UnwritableUserFolder()
    {
        for (auto point = mounted.rbegin(); point != mounted.rend(); ++point)
            umount2(point->getFullPathName().toRawUTF8(), MNT_DETACH);
    }
    /** Mounted as told; whyNot says otherwise. */
    bool isReady() const { return ready; }
    juce::String whyNot;

private:
    bool mount(const juce::String& source, const juce::File& target, const char* type, unsigned long flags,
               const char* options)
    {
        if (::mount(source.isEmpty() ? nullptr : source.toRawUTF8(), target.getFullPathName().toRawUTF8(),
                    type, flags, options) != 0)
        {
            whyNot = "mount: " + juce::String(strerror(errno));
            return false;
        }
        if ((flags & MS_REMOUNT) == 0)
            mounted.push_back(target);
        return true;
    }

    std::vector<juce::File> mounted;
    bool ready = false;
};

// Waits until the plug-in has written the file that says it was resumed, then asks the program to quit
// (SIGTERM) and waits for its end; a program still running then is killed.
::testing::AssertionResult quitOnceResumed(ProgramProcess& program, ProgramHome& home,
                                           const juce::File& resumed)
{
    for (int i = 0; i < 600 && !resumed.exists(); ++i)
        juce::Thread::sleep(50);
    if (!resumed.exists())
        return ::testing::AssertionFailure() << "the plug-in was never resumed\n" << home.log();
    kill(program.getProcessId(), SIGTERM);
    if (program.waitForEnd(60000))
        return ::testing::AssertionSuccess();
    program.kill();
    return ::testing::AssertionFailure() << "the program did not end\n" << home.log();
}
} // namespace

// A plug-in whose code crashes the program ends one run, whatever thread runs that code and whenever: in
// the hand-over of its state itself, on a worker it restores on (in its own file, or in the core library
// its file is linked to), on a loader it leaves running after the hand-over returned, in its audio callback
// with the state it took, on a thread of a core library it loaded later from below its folder or from a
// folder beside it; and where
// it overflowed the stack of the thread it ran on, in the hand-over or in its audio callback. The next
// starts come up without it, the first one says which plug-in it was and what it was doing, and the project
// keeps the choice and the state for the day it is chosen again.
TEST(HostedPluginProgramDisplay, APluginCrashingInItsCodeIsLeftOutUntilChosenAgain)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    jack_test::TestServer server; // the audio callback runs only with a device that plays
    const juce::String restoring = " crashed Tonverra while its saved state was being restored";
    const struct
    {
        const char* fixture;
        const char* name;
        const char* crashingThread; // as the crash report names it
        juce::String told;
        bool plays;
        const char* state = "BAD!";
    } plugins[] = {
        {"fx_badchunk", "TN Bad Chunk", "Thread: message thread, in the plug-in fx_badchunk.so (id ",
         restoring, false},
        {"fx_workercrash", "TN Worker Crash", "Thread: thread of the plug-in fx_workercrash.so (id ",
         restoring, false},
        {"fx_thincore", "TN Thin Core", "Thread: thread of the plug-in fx_thincore.so (id ", restoring,
         false},
        {"fx_lateloader", "TN Late Loader", "Thread: thread of the plug-in fx_lateloader.so (id ",
         " crashed Tonverra on a thread of its own (a loader it left running, say)", false},
        {"fx_playcrash", "TN Play Crash", "Thread: audio thread, in the plug-in fx_playcrash.so (id ",
         " crashed Tonverra while it played (in its audio processing)", true},
        {"fx_latecore", "TN Late Core", "Thread: thread of the plug-in fx_latecore.so (id ",
         " crashed Tonverra on a thread of its own (a loader it left running, say)", false},
        // Its core, loaded later by its own thread from a folder beside its own.
        {"vst/fx_sidecore", "TN Side Core", "Thread: thread of the plug-in fx_sidecore.so (id ",
         " crashed Tonverra on a thread of its own (a loader it left running, say)", false},
        // Its stack overflowed: the handler runs on the thread's signal stack.
        {"fx_overflow", "TN Overflow", "Thread: message thread, in the plug-in fx_overflow.so (id ",
         restoring, false, "SETC"},
        {"fx_overflow", "TN Overflow", "Thread: audio thread, in the plug-in fx_overflow.so (id ",
         " crashed Tonverra while it played (in its audio processing)", true, "PLAY"},
        // On a thread of its own with a signal stack of its own, too small for the report.
        {"fx_overflow", "TN Overflow", "Thread: thread of the plug-in fx_overflow.so (id ", restoring, false,
         "TH8K"},
        {"fx_overflow", "TN Overflow", "Thread: thread of the plug-in fx_overflow.so (id ", restoring, false,
         "TH4K"},
    };
    for (const auto& plugin : plugins)
    {
        SCOPED_TRACE(juce::String(plugin.fixture) + " with the state " + plugin.state);
        if (juce::String(plugin.state) == "TH4K" && !aReportFitsA4KiBSignalStack)
            continue;
        if (plugin.plays && !server.exists())
        {
            ADD_FAILURE() << "no JACK server to play on";
            continue;
        }
        const juce::String identifier = juce::String(plugin.name) + " (VST)";
        ProgramHome home(plugin.fixture, plugin.name, juce::MemoryBlock(plugin.state, 4));
        if (plugin.plays)
        {
            ASSERT_TRUE(home.playOnJack());
        }
        const auto state = home.projectValue("instrumentstate64");

        ASSERT_NO_FATAL_FAILURE(expectCrashingStart(home, plugin.crashingThread));

        const auto checkStart = [&](const juce::String& log, bool first)
        {
            EXPECT_EQ(log.contains("The plug-in " + identifier + plugin.told + leftOutUntilChosen), first)
                << log;
            EXPECT_TRUE(log.contains("Left out instrument: " + identifier)) << log;
            EXPECT_EQ(home.projectValue("instrumentstate64"), state);
            EXPECT_EQ(home.projectValue("instrumentplugin64"), identifier);
        };
        ASSERT_NO_FATAL_FAILURE(expectNextStarts(home, checkStart));
    }
}

// A plug-in whose file brings twenty libraries of its own from a folder beside its own: a crash on a thread
// of the first or of the last of them is the plug-in's, and the next starts run without it.
TEST(HostedPluginProgramDisplay, APluginCrashingInAnyOfItsManyLibrariesIsLeftOut)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    const juce::String identifier = "TN Many Libs (VST)";
    for (const char* crashing : {"1", "20"})
    {
        SCOPED_TRACE(crashing);
        ProgramHome home("fx_manylibs", "TN Many Libs", juce::MemoryBlock("BAD!", 4));
        home.extraEnvironment["TN_MANY_CRASH"] = crashing;
        const auto state = home.projectValue("instrumentstate64");

        ASSERT_NO_FATAL_FAILURE(
            expectCrashingStart(home, "Thread: thread of the plug-in fx_manylibs.so (id "));

        const auto checkStart = [&](const juce::String& log, bool first)
        {
            EXPECT_EQ(
                log.contains("The plug-in " + identifier +
                             " crashed Tonverra on a thread of its own (a loader it left running, say)" +
                             leftOutUntilChosen),
                first)
                << log;
            EXPECT_TRUE(log.contains("Left out instrument: " + identifier)) << log;
            EXPECT_EQ(home.projectValue("instrumentstate64"), state);
            EXPECT_EQ(home.projectValue("instrumentplugin64"), identifier);
        };
        ASSERT_NO_FATAL_FAILURE(expectNextStarts(home, checkStart));
    }
}

// The instrument and the effect share a core library their files are both linked to. A crash in it that a
// frame of the effect's own file called is the effect's alone; so is one on a thread of the core's own that
// the effect's restore started (the thread carries the mark of the effect's call). Either way the next
// starts run, say once which plug-in was left out, and keep both choices and states. (Where nothing tells
// them apart, both are left out: see ACrashIsBlamedByTheCallTheThreadIsInItsMarkOrThePluginsOwnCode.)
TEST(HostedPluginProgramDisplay, ACrashInACoreLibraryTwoPluginsShareLeavesOutWhoseItIs)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    const juce::String instrument = "TN Thin Core (VST)", effect = "TN Thin Effect (VST)";
    const struct
    {
        const char* what;
        const char* effectState;
        juce::StringArray leftOut;
        juce::String told;
        const char* crashingThread; // as the crash report names it
    } cases[] = {
        {"called from the effect's file",
         "BAD!",
         {effect},
         " crashed Tonverra while its saved state was being restored",
         "Thread: message thread, in the plug-in fx_thineffect.so (id "},
        {"on the core's own thread, started in the effect's restore",
         "LATE",
         {effect},
         " crashed Tonverra on a thread of its own (a loader it left running, say)",
         "Thread: thread of the plug-in fx_thineffect.so (id "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProgramHome home("fx_thincore", "TN Thin Core", juce::MemoryBlock("GOOD", 4));
        ASSERT_TRUE(home.addEffect("fx_thineffect", "TN Thin Effect", juce::MemoryBlock(c.effectState, 4)));
        const auto instrumentState = home.projectValue("instrumentstate64");
        const auto effectState = home.projectValue("effectstate64");

        ASSERT_NO_FATAL_FAILURE(expectCrashingStart(home, c.crashingThread));

        const auto checkStart = [&](const juce::String& log, bool first)
        {
            for (const auto& identifier : {instrument, effect})
            {
                const bool leftOut = c.leftOut.contains(identifier);
                EXPECT_EQ(log.contains("The plug-in " + identifier + c.told + leftOutUntilChosen),
                          leftOut && first)
                    << log;
                const auto kind = identifier == instrument ? "instrument: " : "effect: ";
                EXPECT_EQ(log.contains("Left out " + juce::String(kind) + identifier), leftOut) << log;
                EXPECT_EQ(log.contains("Loaded " + juce::String(kind) + identifier), !leftOut) << log;
            }
            EXPECT_EQ(home.projectValue("instrumentplugin64"), instrument);
            EXPECT_EQ(home.projectValue("effectplugin64"), effect);
            EXPECT_EQ(home.projectValue("effectstate64"), effectState);
            if (c.leftOut.contains(instrument))
            {
                EXPECT_EQ(home.projectValue("instrumentstate64"), instrumentState);
            }
        };
        ASSERT_NO_FATAL_FAILURE(expectNextStarts(home, checkStart));
    }
}

// An instrument whose threads load libraries whose constructors load others, over and over, while the
// program opens the effect at the same start: every start reaches the effect and quits as usual.
TEST(HostedPluginProgramDisplay, LibrariesAPluginLoadsMeanwhileLeaveTheStartToReachTheEffect)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ProgramHome home("fx_ctorload", "TN Ctor Load", juce::MemoryBlock("GOOD", 4));
    ASSERT_TRUE(home.addEffect("fx_effect", "TN Test Effect"));
    for (int start = 1; start <= 6; ++start)
    {
        SCOPED_TRACE(start);
        ProgramProcess program;
        const bool reached = home.startUntilLogged(program, "Loaded effect: TN Test Effect (VST)");
        if (!reached)
            program.kill();
        ASSERT_TRUE(reached) << home.log();
        ASSERT_NO_FATAL_FAILURE(expectQuitEndsWell(program));
    }
}

// The instrument's thread, which loads and closes a library over and over, loads another one and keeps it
// while the effect's slow call runs (its opening, or its state's restore); later that library crashes, on a
// thread of its own that the instrument's thread started, or on the instrument's thread, as does the
// library it loads over and over. The thread is the instrument's, whatever came during the effect's call:
// the crash report names the instrument's thread, the next starts leave the instrument out, and the effect
// loads as usual.
TEST(HostedPluginProgramDisplay, ALibraryAPluginsThreadLoadsDuringAnothersCallIsStillItsOwn)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    const juce::String instrument = "TN Loop Load (VST)", effect = "TN Slow Call (VST)";
    const struct
    {
        const char* slowCall;
        const char* way;
    } cases[] = {{"open", "keptthread"}, {"open", "inkept"}, {"open", "inloop"}, {"chunk", "keptthread"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String("slow ") + c.slowCall + ", crashing " + c.way);
        ProgramHome home("fx_loopload", "TN Loop Load", juce::MemoryBlock("LOOP", 4));
        ASSERT_TRUE(home.addEffect("fx_slowcall", "TN Slow Call", juce::MemoryBlock("SLOW", 4)));
        const auto begun = home.folder.getChildFile("begun"), kept = home.folder.getChildFile("kept"),
                   crash = home.folder.getChildFile("crash");
        home.extraEnvironment["TN_SLOW_CALL"] = c.slowCall;
        home.extraEnvironment["TN_SLOW_CALL_BEGUN"] = begun.getFullPathName().toStdString();
        home.extraEnvironment["TN_SLOW_CALL_UNTIL"] = kept.getFullPathName().toStdString();
        home.extraEnvironment["TN_LOOP_GATE"] = begun.getFullPathName().toStdString();
        home.extraEnvironment["TN_LOOP_KEPT"] = kept.getFullPathName().toStdString();
        home.extraEnvironment["TN_LOOP_CRASH"] = crash.getFullPathName().toStdString();
        home.extraEnvironment["TN_LOOP_WAY"] = c.way;

        ProgramProcess first;
        ASSERT_TRUE(home.startUntilLogged(first, "Init End")) << home.log();
        ASSERT_TRUE(kept.exists()) << "the effect's call ended before the instrument kept its library";
        ASSERT_TRUE(crash.create());
        const bool ended = first.waitForEnd(60000);
        if (!ended)
            first.kill();
        ASSERT_TRUE(ended) << home.log();
        EXPECT_TRUE(home.log().contains("Crash:\r\nThread: thread of the plug-in fx_loopload.so (id "))
            << home.log();

        crash.deleteFile();
        const auto checkStart = [&](const juce::String& log, bool firstAfter)
        {
            EXPECT_EQ(
                log.contains("The plug-in " + instrument +
                             " crashed Tonverra on a thread of its own (a loader it left running, say)" +
                             leftOutUntilChosen),
                firstAfter)
                << log;
            EXPECT_TRUE(log.contains("Left out instrument: " + instrument)) << log;
            EXPECT_TRUE(log.contains("Loaded effect: " + effect)) << log;
            EXPECT_FALSE(log.contains("The plug-in " + effect)) << log;
            EXPECT_EQ(home.projectValue("instrumentplugin64"), instrument);
            EXPECT_EQ(home.projectValue("effectplugin64"), effect);
        };
        ASSERT_NO_FATAL_FAILURE(expectNextStarts(home, checkStart));
    }
}

// Two plug-ins of our own, each driven by a list of steps (fx_steps.c): the instrument A and the effect B,
// each in a folder of its own (A's file needs a library of its own), or a shell's instrument S1 and effect
// S2, one file in two slots. A crash is blamed by what is certain, never by the moment alone: the call the
// crashing thread is inside (an opening, a restore, a block of audio), the plug-in whose call started the
// thread, the plug-in's own file or a library in its folder. A library that only came during B's opening,
// loaded by a thread of A's that carries no mark, blames nobody where nothing else tells; one that A
// brought is B's where B's call or B's thread runs it; a function of B's own file that a library calls back
// in A's call is B's; a library's single worker, which B's opening started and A's thread feeds, is nobody's
// for certain; the shell's two are told apart by the mark or the call, and both are left out only where
// nothing tells them apart. The next starts run, leave out only the plug-in blamed, and say so once.
TEST(HostedPluginProgramDisplay, ACrashIsBlamedByTheCallTheThreadIsInItsMarkOrThePluginsOwnCode)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    jack_test::TestServer server; // the audio callback runs only with a device that plays
    const juce::String called =
        " crashed Tonverra while Tonverra called it (its editor or its programs, say)";
    const juce::String ownThread = " crashed Tonverra on a thread of its own (a loader it left running, say)";
    const juce::String played = " crashed Tonverra while it played (in its audio processing)";
    const juce::String restoring = " crashed Tonverra while its saved state was being restored";
    // A's thread, which sets a timer slack of its own, loads a library while B opens.
    const juce::String duringBsOpening = "open:sign thread unmarked wait=bopen load=ky touch=kyloaded ";
    const juce::String bOpensSlowly = "open:touch=bopen wait=kyloaded";
    enum Blamed
    {
        nobody,
        instrument,
        effect,
        both
    };
    const struct
    {
        const char* what;
        bool shell;
        juce::String instrumentSteps, effectSteps;
        bool plays;
        Blamed blamed;
        juce::String told;
    } cases[] = {
        {"a library A's unmarked thread loaded during B's opening crashes on a thread of its own",
         false,
         duringBsOpening + "later=ky",
         bOpensSlowly,
         false,
         nobody,
         {}},
        {"the same library, in A's folder", false,
         "open:sign thread unmarked wait=bopen load=kyhome touch=kyloaded later=kyhome", bOpensSlowly, false,
         instrument, ownThread},
        {"the same library, called by A's unmarked thread from A's file", false,
         duringBsOpening + "wait=brestored call=ky", bOpensSlowly + ";chunk:touch=brestored", false,
         instrument, ownThread},
        {"the same library, called in A's audio processing", false,
         duringBsOpening + ";process:wait=kyloaded call=ky", bOpensSlowly, true, instrument, played},
        {"a library A loaded as it opened, called in B's restore", false, "open:load=ks", "chunk:call=ks",
         false, effect, restoring},
        {"the same library, called in B's audio processing", false, "open:load=ks",
         "open:sign;process:call=ks", true, effect, played},
        {"a library A's file needs, called on a thread B's restore started", false, "",
         "chunk:thread call=kneed;chunk:wait=never", false, effect, restoring},
        {"B's function, handed to a library, called back in A's audio processing", false,
         "open:sign;process:wait=handed run=kfeed", "open:hand=kfeed touch=handed", true, effect, played},
        {"a library's single worker, started in B's opening, fed a bad job by A's thread",
         false,
         "open:load=kfeed sign thread wait=bfed postbad=kfeed",
         "open:post=kfeed touch=bfed",
         false,
         nobody,
         {}},
        {"B's opening", false, "", "open:fault", false, effect, called},
        {"a library B loads as it opens", false, "", "open:load=ks call=ks", false, effect, called},
        {"B's entry point", false, "", "main:fault", false, effect, called},
        {"B's library as it loads", false, "", "load:fault", false, effect, called},
        {"the shell's file, on a thread the instrument's opening started", true,
         "open:sign thread wait=s2restored fault", "chunk:touch=s2restored", false, instrument, ownThread},
        {"the shell's file, in the instrument's audio processing", true,
         "open:sign;process:wait=s2restored fault", "chunk:touch=s2restored", true, instrument, played},
        {"the shell's file, on a thread nothing tells of", true,
         "open:sign thread unmarked wait=s2restored fault", "chunk:touch=s2restored", false, both, ownThread},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.plays && !server.exists())
        {
            ADD_FAILURE() << "no JACK server to play on";
            continue;
        }
        const juce::String instrumentName = c.shell ? "TN Steps S1" : "TN Steps A",
                           effectName = c.shell ? "TN Steps S2" : "TN Steps B";
        const auto instrumentId = instrumentName + " (VST)", effectId = effectName + " (VST)";
        ProgramHome home(c.shell ? "ks/fx_kshell" : "ka/fx_ka", instrumentName, juce::MemoryBlock("STEP", 4));
        ASSERT_TRUE(
            home.addEffect(c.shell ? "ks/fx_kshell" : "kb/fx_kb", effectName, juce::MemoryBlock("STEP", 4)));
        if (c.plays)
        {
            ASSERT_TRUE(home.playOnJack());
        }
        const auto instrumentSteps = c.shell ? "TN_KS1" : "TN_KA", effectSteps = c.shell ? "TN_KS2" : "TN_KB";
        home.extraEnvironment["TN_STEP_DIR"] = home.folder.getFullPathName().toStdString();
        home.extraEnvironment[instrumentSteps] = c.instrumentSteps.toStdString();
        home.extraEnvironment[effectSteps] = c.effectSteps.toStdString();

        juce::String log;
        ASSERT_TRUE(crashedAtStart(home, log)) << log;

        home.extraEnvironment[instrumentSteps] = "";
        home.extraEnvironment[effectSteps] = "";
        const auto checkStart = [&](const juce::String& next, bool first)
        {
            // Where nothing told the two apart, one notice says that one of them did it.
            const juce::String oneOfThem = c.told + ", and it could not be told which, so both are left out "
                                                    "until you choose each again.";
            EXPECT_EQ(
                next.contains("One of the plug-ins " + instrumentId + " and " + effectId + oneOfThem) ||
                    next.contains("One of the plug-ins " + effectId + " and " + instrumentId + oneOfThem),
                c.blamed == both && first)
                << next;
            for (const auto& identifier : {instrumentId, effectId})
            {
                const bool isInstrument = identifier == instrumentId;
                const bool leftOut = c.blamed == both || c.blamed == (isInstrument ? instrument : effect);
                EXPECT_EQ(next.contains("The plug-in " + identifier + c.told + leftOutUntilChosen),
                          leftOut && c.blamed != both && first)
                    << next;
                const juce::String kind = isInstrument ? "instrument: " : "effect: ";
                EXPECT_EQ(next.contains("Left out " + kind + identifier), leftOut) << next;
                EXPECT_EQ(next.contains("Loaded " + kind + identifier), !leftOut) << next;
            }
            if (c.blamed == nobody)
            {
                EXPECT_FALSE(next.contains("crashed Tonverra")) << next;
            }
        };
        ASSERT_NO_FATAL_FAILURE(expectNextStarts(home, checkStart));
    }
}

// A crash on a thread of the program blames nobody, also while a plug-in has loaded a core library of its
// own from below its folder since: the next start loads the plug-in as usual.
TEST(HostedPluginProgramDisplay, ACrashOnAProgramThreadBesideALateCoreBlamesNobody)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ProgramHome home("fx_latecore", "TN Late Core", juce::MemoryBlock("LOAD", 4));
    ProgramProcess first;
    ASSERT_TRUE(home.startUntilLogged(first, "Init End")) << home.log();
    const auto process = (pid_t)first.getProcessId();
    const auto maps = juce::File("/proc/" + juce::String(process) + "/maps");
    for (int i = 0; i < 600 && !maps.loadFileAsString().contains("libtn_latecore.so"); ++i)
        juce::Thread::sleep(50);
    ASSERT_TRUE(maps.loadFileAsString().contains("libtn_latecore.so"));
    ASSERT_NO_FATAL_FAILURE(crashOnAProgramThread(first, home));

    const int logged = home.log().length();
    ProgramProcess second;
    ASSERT_TRUE(home.startUntilLogged(second, "Init End")) << home.log();
    const auto log = home.log().substring(logged);
    EXPECT_TRUE(log.contains("Loaded instrument: TN Late Core (VST)")) << log;
    EXPECT_FALSE(log.contains("crashed Tonverra")) << log;
    EXPECT_FALSE(log.contains("left out")) << log;
    kill(second.getProcessId(), SIGTERM);
    ASSERT_TRUE(second.waitForEnd(30000));
    EXPECT_EQ(second.getExitCode(), 0);
}

// SIGTERM while a plug-in takes its state back slowly: the quit waits for the hand-over, ends as usual,
// and the next start blames nobody.
TEST(HostedPluginProgramDisplay, AQuitDuringASlowRestoreWaitsAndBlamesNobody)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    for (const char* setChunkMs : {"3000", "7000"})
    {
        SCOPED_TRACE(setChunkMs);
        SlowChunkHome home(setChunkMs);
        ProgramProcess first;
        ASSERT_TRUE(home.startUntilRestoring(first)) << home.log();
        juce::Thread::sleep(1000);
        kill(first.getProcessId(), SIGTERM);
        ASSERT_TRUE(first.waitForEnd(60000)) << home.log();
        EXPECT_EQ(first.getExitCode(), 0);
        EXPECT_TRUE(home.log().contains("Exit End")) << home.log();
        EXPECT_TRUE(home.trace().loadFileAsString().contains("set end"))
            << home.trace().loadFileAsString() << home.log();

        home.extraEnvironment["TN_SLOW_CHUNK_SET_MS"] = "0";
        const int logged = home.log().length();
        ProgramProcess second;
        ASSERT_TRUE(home.startUntilLogged(second, "Init End")) << home.log();
        const auto log = home.log().substring(logged);
        EXPECT_TRUE(log.contains("Loaded instrument: TN Slow Chunk (VST)"));
        EXPECT_FALSE(log.contains("left out")) << log;
    }
}

// A crash on another thread of the program while a plug-in takes its state back is not the plug-in's: the
// next start blames nobody and loads it as usual.
TEST(HostedPluginProgramDisplay, ACrashOnAnotherThreadDuringARestoreBlamesNobody)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    SlowChunkHome home("-1");
    ProgramProcess first;
    ASSERT_TRUE(home.startUntilRestoring(first)) << home.log();
    // The main thread hands the state over; the plug-in runs nowhere else before it is played.
    ASSERT_NO_FATAL_FAILURE(crashOnAProgramThread(first, home));

    home.extraEnvironment["TN_SLOW_CHUNK_SET_MS"] = "0";
    const int logged = home.log().length();
    ProgramProcess second;
    ASSERT_TRUE(home.startUntilLogged(second, "Init End")) << home.log();
    const auto log = home.log().substring(logged);
    EXPECT_TRUE(log.contains("Loaded instrument: TN Slow Chunk (VST)")) << log;
    EXPECT_FALSE(log.contains("crashed Tonverra")) << log;
    EXPECT_FALSE(log.contains("left out")) << log;
    kill(second.getProcessId(), SIGTERM);
    ASSERT_TRUE(second.waitForEnd(30000));
    EXPECT_EQ(second.getExitCode(), 0);
}

// A run that ends during a hand-over for a reason of its own blames the plug-in only when the quit had to
// be cut while the hand-over had not returned; a kill blames nobody.
TEST(HostedPluginProgramDisplay, ARestoreThatNeverReturnsIsBlamedOnlyForACutQuit)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    for (const bool cutQuit : {true, false})
    {
        SCOPED_TRACE(cutQuit ? "SIGTERM, quit cut" : "SIGKILL");
        SlowChunkHome home("-1");
        ProgramProcess first;
        ASSERT_TRUE(home.startUntilRestoring(first)) << home.log();
        juce::Thread::sleep(1000);
        kill(first.getProcessId(), cutQuit ? SIGTERM : SIGKILL);
        const bool ended = first.waitForEnd(40000);
        if (!ended)
            first.kill();
        ASSERT_TRUE(ended) << home.log();
        EXPECT_EQ(home.log().contains("Quit held up"), cutQuit) << first.describeEnd() << "\n"
                                                                << home.log() << first.getStandardError();

        home.extraEnvironment["TN_SLOW_CHUNK_SET_MS"] = "0";
        const int logged = home.log().length();
        ProgramProcess second;
        ASSERT_TRUE(home.startUntilLogged(second, "Init End")) << home.log();
        const auto log = home.log().substring(logged);
        EXPECT_EQ(
            log.contains("The plug-in TN Slow Chunk (VST) had not finished taking back its saved state when "
                         "Tonverra had to be ended at its quit" +
                         leftOutUntilChosen),
            cutQuit)
            << log;
        EXPECT_EQ(log.contains("Left out instrument: TN Slow Chunk (VST)"), cutQuit);
        EXPECT_EQ(log.contains("Loaded instrument: TN Slow Chunk (VST)"), !cutQuit);
        EXPECT_FALSE(log.contains("crashed Tonverra"));
        kill(second.getProcessId(), SIGTERM);
        ASSERT_TRUE(second.waitForEnd(30000));
        EXPECT_EQ(home.projectValue("instrumentplugin64"), "TN Slow Chunk (VST)");
        EXPECT_EQ(home.projectValue("instrumentstatename64"), "TN Slow Chunk");
    }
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

// A plug-in that leaves a thread of its own running after it is closed: once the quit has saved, nothing
// that thread does turns the end into a crash, also when the program goes on for a while after closing the
// plug-in, here while its effect takes its time to close. The program plays, so that the plug-in is resumed
// and starts its thread. Three quits each, each ending with 0 and no crash report.
TEST(HostedPluginProgramDisplay, APluginThreadOutlivingItsPluginLeavesTheQuitEndingWithZero)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    jack_test::TestServer server;
    ASSERT_TRUE(server.exists()) << "no JACK server to play on";
    for (const bool slowEffect : {false, true})
    {
        SCOPED_TRACE(slowEffect ? "an effect that closes after it in 500 ms" : "no effect");
        ProgramHome home("fx_outlive", "TN Outlive", {});
        ASSERT_TRUE(home.playOnJack());
        if (slowEffect)
        {
            ASSERT_TRUE(home.addEffect("fx_effect", "TN Test Effect"));
            home.extraEnvironment["TN_EFFECT_CLOSE_MS"] = "500";
        }
        for (int start = 1; start <= 3; ++start)
        {
            SCOPED_TRACE(start);
            const int logged = home.log().length();
            ProgramProcess program;
            ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
            EXPECT_TRUE(home.log().substring(logged).contains("Loaded instrument: TN Outlive (VST)"));
            if (slowEffect)
            {
                EXPECT_TRUE(home.log().substring(logged).contains("Loaded effect: TN Test Effect (VST)"));
            }
            kill(program.getProcessId(), SIGTERM);
            const bool ended = program.waitForEnd(60000);
            if (!ended)
                program.kill();
            ASSERT_TRUE(ended) << home.log();
            EXPECT_FALSE(program.endedBySignal()) << program.describeEnd() << home.log().substring(logged);
            EXPECT_EQ(program.getExitCode(), 0);
            const auto log = home.log().substring(logged);
            EXPECT_TRUE(log.contains("Exit End")) << log;
            EXPECT_FALSE(log.contains("Crash:")) << log;
        }
    }
}

namespace
{
// A home whose project plays a quiet instrument and the effect that forks (fx_forker.c) on the test's JACK
// server, the child forked as howForked says and doing what child says; the test's own children are killed
// as the home goes.
struct ForkerHome : ProgramHome
{
    ForkerHome(const char* howForked, const char* child) : ProgramHome("fx_closecrash", "TN Close Crash", {})
    {
        ready = playOnJack() && addEffect("fx_forker", "TN Forker");
        extraEnvironment["TN_FORKER_HOW"] = howForked;
        extraEnvironment["TN_FORKER_CHILD"] = child;
        extraEnvironment["TN_FORKER_TRACE"] = trace().getFullPathName().toStdString();
    }
    ~ForkerHome()
    {
        for (const auto& line : juce::StringArray::fromLines(trace().loadFileAsString()))
            if (line.endsWith(" lives"))
                kill((pid_t)line.fromFirstOccurrenceOf("child ", false, false).getIntValue(), SIGKILL);
    }
    juce::File trace() const { return folder.getChildFile("forker.txt"); }
    /** Waits until the effect has told of as many children as given; false when it never did. */
    bool waitForChildren(int count) const
    {
        for (int i = 0; i < 600; ++i)
        {
            if (juce::StringArray::fromLines(trace().loadFileAsString().trim()).size() >= count)
                return true;
            juce::Thread::sleep(50);
        }
        return false;
    }
    bool ready = false;
};
} // namespace

// A child that a hosted effect forks as it is resumed, and that crashes before any exec, is no crash of the
// program's, however the effect forked it: the child ends by the signal as it would without the program,
// nothing of it reaches the log, the quit ends with 0, and the next start loads the effect as usual.
TEST(HostedPluginProgramDisplay, ACrashOfAChildAPluginForkedIsNoCrashOfTheProgram)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    jack_test::TestServer server; // the effect is resumed only with a device that plays
    ASSERT_TRUE(server.exists()) << "no JACK server to play on";
    ASSERT_TRUE(waitUntilJackTakesClients());
    for (const char* how : {"fork", "vfork", "syscall"})
    {
        SCOPED_TRACE(how);
        ForkerHome home(how, "crash");
        ASSERT_TRUE(home.ready);
        for (int start = 1; start <= 2; ++start)
        {
            SCOPED_TRACE(start);
            const int logged = home.log().length();
            ProgramProcess program;
            ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
            ASSERT_TRUE(home.waitForChildren(start)) << home.log();
            ASSERT_NO_FATAL_FAILURE(expectQuitEndsWell(program));
            const auto log = home.log().substring(logged);
            EXPECT_EQ(juce::StringArray::fromLines(home.trace().loadFileAsString())[start - 1]
                          .fromFirstOccurrenceOf(" ended", true, false),
                      faultedChildsEnd);
            EXPECT_TRUE(log.contains("Loaded effect: TN Forker (VST)")) << log;
            EXPECT_FALSE(log.contains("Crash:")) << log;
            EXPECT_FALSE(log.contains("crashed Tonverra")) << log;
            EXPECT_FALSE(log.contains("Left out")) << log;
        }
    }
}

// Children a hosted effect forked that outlive the program hold what they inherited, the run's mark too: the
// program's unclean ends count all the same, and two in a row leave the plug-ins of those runs out.
TEST(HostedPluginProgramDisplay, ChildrenAPluginForkedLeaveTheProgramsUncleanEndsCounted)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    jack_test::TestServer server;
    ASSERT_TRUE(server.exists()) << "no JACK server to play on";
    ASSERT_TRUE(waitUntilJackTakesClients());
    for (const char* how : {"fork", "syscall"})
    {
        SCOPED_TRACE(how);
        ForkerHome home(how, "live");
        ASSERT_TRUE(home.ready);
        for (int start = 1; start <= 2; ++start)
        {
            ProgramProcess program;
            ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
            ASSERT_TRUE(home.waitForChildren(start)) << home.log();
            program.kill();
        }
        const int logged = home.log().length();
        ProgramProcess next;
        ASSERT_TRUE(home.startUntilLogged(next, "Init End")) << home.log();
        ASSERT_NO_FATAL_FAILURE(expectQuitEndsWell(next));
        const auto log = home.log().substring(logged);
        EXPECT_TRUE(log.contains("Tonverra ended unexpectedly the last two times it ran")) << log;
        EXPECT_TRUE(log.contains("Left out effect: TN Forker (VST)")) << log;
    }
}

// An effect that hands over a state that cannot be read as the quit saves the project: at an address nothing
// is mapped at, or a readable one with a size that runs past what can be read (256 MB, which is had and its
// copy's fault caught) or that no memory can hold (2^40 bytes, a length the plug-in never set), a negative
// size (a signed length it never set) or a size at no address. It costs only its own state, and it is no
// crash: the quit saves everything else (the instrument's state it takes then too), says so on standard error
// and ends with 0, the project keeps the effect's state as it was saved last, and each next start tells what
// happened and loads both plug-ins as usual.
TEST(HostedPluginProgramDisplay, APluginsUnreadableStateCostsOnlyThatState)
{
    const juce::String handedOver =
        "the plug-in TN Wild Chunk (VST) handed over a state that could not be read, "
        "so the project keeps the plug-in's state as the project saved it last: "
        "what was changed inside the plug-in since then is ";
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    const struct
    {
        const char* name;
        const char* size; // TN_WILD_CHUNK_SIZE: none for the unmapped address
        const char* at;   // TN_WILD_CHUNK_AT
    } cases[] = {{"unmapped", nullptr, nullptr},
                 {"256 MB", "268435456", nullptr},
                 {"2^40 bytes", "1099511627776", nullptr},
                 {"negative size", "-5", nullptr},
                 {"a size at no address", "100", "null"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProgramHome home("fx_closecrash", "TN Close Crash", {});
        ASSERT_TRUE(home.addEffect("fx_wildchunk", "TN Wild Chunk", juce::MemoryBlock("MINE", 4)));
        if (c.size != nullptr)
            home.extraEnvironment["TN_WILD_CHUNK_SIZE"] = c.size;
        if (c.at != nullptr)
            home.extraEnvironment["TN_WILD_CHUNK_AT"] = c.at;
        const auto instrumentState = home.projectValue("instrumentstate64");
        const auto effectState = home.projectValue("effectstate64");

        ProgramProcess program;
        ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
        ASSERT_NO_FATAL_FAILURE(expectQuitEndsWell(program)) << program.getStandardError();
        auto log = home.log();
        EXPECT_TRUE(juce::String(program.getStandardError())
                        .contains("Tonverra: as the quit saved the project, " + handedOver + "lost."))
            << program.getStandardError();
        EXPECT_FALSE(log.contains("Crash:")) << log;
        EXPECT_TRUE(log.contains("Exit End")) << log;
        EXPECT_NE(home.projectValue("instrumentstate64"), instrumentState);
        EXPECT_EQ(home.projectValue("effectstate64"), effectState);

        // Each quit costs the same state again, and no start counts one as a crash: the third too, after two
        // such quits in a row.
        for (int start = 2; start <= 3; ++start)
        {
            SCOPED_TRACE(start);
            const int logged = home.log().length();
            ProgramProcess next;
            ASSERT_TRUE(home.startUntilLogged(next, "Init End")) << home.log();
            ASSERT_NO_FATAL_FAILURE(expectQuitEndsWell(next));
            log = home.log().substring(logged);
            EXPECT_TRUE(log.contains("When Tonverra last ended, " + handedOver + "lost.")) << log;
            EXPECT_FALSE(log.contains("crashed")) << log;
            EXPECT_FALSE(log.contains("ended unexpectedly")) << log;
            EXPECT_FALSE(log.contains("Left out")) << log;
            EXPECT_TRUE(log.contains("Loaded instrument: TN Close Crash (VST)")) << log;
            EXPECT_TRUE(log.contains("Loaded effect: TN Wild Chunk (VST)")) << log;
            EXPECT_EQ(home.projectValue("effectplugin64"), "TN Wild Chunk (VST)");
            EXPECT_EQ(home.projectValue("effectstate64"), effectState);
        }
    }
}

// A plug-in crashes the program at every start on a thread of its own that no rule of blame can name: one
// whose only code is the C library's, or one that overflows its stack 1.5 s after the plug-in took its
// state back, which has no signal stack for the crash handler (the process ends unreported). The first two
// starts crash; the third runs without the plug-ins those runs loaded and says so once, naming them, and so
// do the three after it, without a word. Every choice and state is kept.
TEST(HostedPluginProgramDisplay, CrashesNoRuleCanBlameEndAfterTwoStarts)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    const juce::String effect = "TN Test Effect (VST)";
    const juce::String told = "Tonverra ended unexpectedly the last two times it ran";
    const struct
    {
        const char* fixture;
        const char* name;
        const char* state;
    } plugins[] = {
        {"fx_namelesscrash", "TN Nameless Crash", "KEEP"},
        {"fx_overflow", "TN Overflow", "THRD"},
    };
    for (const auto& plugin : plugins)
    {
        if (everyThreadHasASignalStack && juce::String(plugin.fixture) == "fx_overflow")
            continue; // reported and blamed there, as APluginCrashingInItsCodeIsLeftOutUntilChosenAgain shows
        SCOPED_TRACE(plugin.fixture);
        const juce::String instrument = juce::String(plugin.name) + " (VST)";
        ProgramHome home(plugin.fixture, plugin.name, juce::MemoryBlock(plugin.state, 4));
        ASSERT_TRUE(home.addEffect("fx_effect", "TN Test Effect", juce::MemoryBlock("MINE", 4)));
        const auto instrumentState = home.projectValue("instrumentstate64");
        const auto effectState = home.projectValue("effectstate64");

        int crashes = 0;
        for (int start = 1; start <= 6; ++start)
        {
            SCOPED_TRACE(start);
            juce::String log;
            crashes += crashedAtStart(home, log) ? 1 : 0;
            EXPECT_EQ(crashes, std::min(start, 2)) << log;
            if (start <= 2)
            {
                EXPECT_TRUE(log.contains("Loaded instrument: " + instrument)) << log;
                continue;
            }
            EXPECT_EQ(log.contains(told), start == 3) << log;
            if (start == 3)
            {
                EXPECT_TRUE(log.contains(told + causeNotKnown + "the plug-ins it had loaded then, " +
                                         instrument + " and " + effect +
                                         ", are left out until you choose each again in the Instrument or "
                                         "Amp/Effect list. Your choices and their states are kept in the "
                                         "project. Choose them again one at a time: should Tonverra end "
                                         "unexpectedly again, the one chosen last is the likely cause."))
                    << log;
            }
            EXPECT_TRUE(log.contains("Left out instrument: " + instrument)) << log;
            EXPECT_TRUE(log.contains("Left out effect: " + effect)) << log;
            EXPECT_EQ(home.projectValue("instrumentplugin64"), instrument);
            EXPECT_EQ(home.projectValue("instrumentstate64"), instrumentState);
            EXPECT_EQ(home.projectValue("effectplugin64"), effect);
            EXPECT_EQ(home.projectValue("effectstate64"), effectState);
        }
    }
}

// Two crashes in a row on a thread of the program's own blame no plug-in, and the start after says so: the
// cause is not known, and the plug-in those runs loaded is left out as a precaution only.
TEST(HostedPluginProgramDisplay, TwoCrashesOnAProgramThreadLeaveThePluginOutAsAPrecaution)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    const juce::String identifier = "TN Slow Chunk (VST)";
    ProgramHome home("fx_slowchunk", "TN Slow Chunk", juce::MemoryBlock("OLD-STATE", 9));
    for (int crash = 1; crash <= 2; ++crash)
    {
        SCOPED_TRACE(crash);
        ProgramProcess program;
        ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
        ASSERT_NO_FATAL_FAILURE(crashOnAProgramThread(program, home));
    }
    const int logged = home.log().length();
    ProgramProcess next;
    ASSERT_TRUE(home.startUntilLogged(next, "Init End")) << home.log();
    ASSERT_NO_FATAL_FAILURE(expectQuitEndsWell(next));
    const auto log = home.log().substring(logged);
    EXPECT_TRUE(log.contains("Tonverra ended unexpectedly the last two times it ran" + causeNotKnown +
                             "the plug-in it had loaded then, " + identifier +
                             ", is left out until you choose it again in the Instrument or Amp/Effect list. "
                             "Your choices and their states are kept in the project."))
        << log;
    EXPECT_FALSE(log.contains("crashed Tonverra")) << log;
    EXPECT_TRUE(log.contains("Left out instrument: " + identifier)) << log;
    EXPECT_EQ(home.projectValue("instrumentplugin64"), identifier);
}

// Unclean ends that no hosted plug-in can have caused: with only the program's own instrument chosen, two
// kills in a row leave nothing out, and the start after says nothing of plug-ins. Two runs at once, with a
// clean end of one between the kills of the others, are no two unclean ends in a row.
TEST(HostedPluginProgramDisplay, UncleanEndsWithoutARowOfHostedPluginsLeaveNothingOut)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    const auto startAndKill = [](const ProgramHome& home)
    {
        ProgramProcess killed;
        ASSERT_TRUE(home.startUntilLogged(killed, "Init End")) << home.log();
        killed.kill();
    };
    const auto expectNothingLeftOut = [](const ProgramHome& home)
    {
        const int logged = home.log().length();
        ProgramProcess next;
        ASSERT_TRUE(home.startUntilLogged(next, "Init End")) << home.log();
        ASSERT_NO_FATAL_FAILURE(expectQuitEndsWell(next));
        const auto log = home.log().substring(logged);
        EXPECT_FALSE(log.contains("ended unexpectedly")) << log;
        EXPECT_FALSE(log.contains("Left out")) << log;
    };
    {
        SCOPED_TRACE("the program's own instrument");
        ProgramHome home("fx_slowchunk", "TN Slow Chunk", {});
        juce::PropertySet ourOwnInstrument; // no choice: the first of the program's own
        ASSERT_TRUE(ProjectFile::write(home.projectFile(), ourOwnInstrument));
        ASSERT_NO_FATAL_FAILURE(startAndKill(home));
        ASSERT_NO_FATAL_FAILURE(startAndKill(home));
        ASSERT_NO_FATAL_FAILURE(expectNothingLeftOut(home));
    }
    {
        SCOPED_TRACE("two runs at once");
        ProgramHome home("fx_slowchunk", "TN Slow Chunk", juce::MemoryBlock("OLD-STATE", 9));
        ProgramProcess first, second;
        ASSERT_TRUE(home.startUntilLogged(first, "Init End")) << home.log();
        ASSERT_TRUE(home.startUntilLogged(second, "Init End")) << home.log();
        first.kill();
        ASSERT_NO_FATAL_FAILURE(expectQuitEndsWell(second));
        ASSERT_NO_FATAL_FAILURE(startAndKill(home));
        ASSERT_NO_FATAL_FAILURE(expectNothingLeftOut(home));
    }
}

// While the user folder cannot be written (the disk is full, or the folder is read-only), the crash record,
// the run's mark and the plug-ins left out are kept in the user's runtime folder: a plug-in that crashes the
// program at every start, in its code or where nothing can blame it, crashes at most two of four starts,
// and the later starts leave it out.
TEST(HostedPluginProgramDisplay, WhileTheUserFolderCannotBeWrittenACrashingPluginCrashesAtMostTwoStarts)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    const struct
    {
        const char* fixture;
        const char* name;
        const char* state;
        int crashes;
    } plugins[] = {
        {"fx_badchunk", "TN Bad Chunk", "BAD!", 1},
        {"fx_overflow", "TN Overflow", "THRD", everyThreadHasASignalStack ? 1 : 2},
    };
    for (const auto kind : {UnwritableUserFolder::Kind::full, UnwritableUserFolder::Kind::readOnly})
        for (const auto& plugin : plugins)
        {
            SCOPED_TRACE(juce::String(plugin.fixture) + (kind == UnwritableUserFolder::Kind::full
                                                             ? " on a full disk"
                                                             : " in a read-only folder"));
            ProgramHome home(plugin.fixture, plugin.name, juce::MemoryBlock(plugin.state, 4));
            const UnwritableUserFolder unwritable(home, kind);
            if (!unwritable.isReady())
                GTEST_SKIP() << "the user folder cannot be mounted full or read-only here ("
                             << unwritable.whyNot << "); this needs the right to mount, as root has";
            int crashes = 0;
            juce::String log;
            for (int start = 1; start <= 4; ++start)
                crashes += crashedAtStart(home, log, 1) ? 1 : 0; // a quit that cannot save ends with 1
            EXPECT_EQ(crashes, plugin.crashes) << home.log();
            EXPECT_TRUE(log.contains("Left out instrument: " + juce::String(plugin.name) + " (VST)")) << log;
            EXPECT_EQ(home.projectValue("instrumentplugin64"), juce::String(plugin.name) + " (VST)");
        }
}

// One unclean end is no loop: a kill during a run, or a crash on a thread of the program's own, leaves
// nobody out at the next start, and that start's clean end begins the count anew, so the same again
// leaves nobody out either. The choice and the state stay.
TEST(HostedPluginProgramDisplay, OneUncleanEndAtATimeLeavesNobodyOut)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    const juce::String identifier = "TN Slow Chunk (VST)";
    for (const bool killed : {true, false})
    {
        SCOPED_TRACE(killed ? "killed" : "a crash on a thread of the program");
        ProgramHome home("fx_slowchunk", "TN Slow Chunk", juce::MemoryBlock("OLD-STATE", 9));
        for (int round = 1; round <= 2; ++round)
        {
            SCOPED_TRACE(round);
            ProgramProcess unclean;
            ASSERT_TRUE(home.startUntilLogged(unclean, "Init End")) << home.log();
            if (killed)
            {
                unclean.kill();
            }
            else
            {
                ASSERT_NO_FATAL_FAILURE(crashOnAProgramThread(unclean, home));
            }

            const int logged = home.log().length();
            ProgramProcess next;
            ASSERT_TRUE(home.startUntilLogged(next, "Init End")) << home.log();
            ASSERT_NO_FATAL_FAILURE(expectQuitEndsWell(next));
            const auto log = home.log().substring(logged);
            EXPECT_TRUE(log.contains("Loaded instrument: " + identifier)) << log;
            EXPECT_FALSE(log.contains("Left out")) << log;
            EXPECT_FALSE(log.contains("ended unexpectedly")) << log;
            EXPECT_EQ(home.projectValue("instrumentplugin64"), identifier);
            EXPECT_EQ(home.projectValue("instrumentstatename64"), "TN Slow Chunk");
        }
    }
}

// A plug-in that crashes as the quit takes it down, after the quit has saved: inside its suspend, inside
// its close, or on a thread its close starts that crashes 20 ms later, while the close waits for it or
// after it returned. Nothing is lost: the program ends with 0, the log tells the crash with the plug-in and
// the thread, and the next start loads the plug-in as usual. Three quits each. A thread left running may
// find the process already gone, and then there is no crash to tell.
TEST(HostedPluginProgramDisplay, ACrashAfterTheQuitSavedEndsWithZeroAndLeavesNobodyOut)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    jack_test::TestServer server; // the plug-in is resumed and suspended only with a device that plays
    ASSERT_TRUE(server.exists()) << "no JACK server to play on";
    ASSERT_TRUE(waitUntilJackTakesClients());
    const struct
    {
        const char* where;
        const char* crashingThread; // as the log names it
        bool mayEndFirst;           // the program may end before the crash comes
    } cases[] = {
        {"suspend", "Thread: message thread, in the plug-in fx_closecrash.so (id ", false},
        {"close", "Thread: message thread, in the plug-in fx_closecrash.so (id ", false},
        {"joinedthread", "Thread: thread of the plug-in fx_closecrash.so (id ", false},
        {"thread", "Thread: thread of the plug-in fx_closecrash.so (id ", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        ProgramHome home("fx_closecrash", "TN Close Crash", {});
        ASSERT_TRUE(home.playOnJack());
        home.extraEnvironment["TN_CLOSE_CRASH"] = c.where;
        const auto resumed = home.folder.getChildFile("resumed");
        home.extraEnvironment["TN_CLOSE_CRASH_RESUMED"] = resumed.getFullPathName().toStdString();
        for (int start = 1; start <= 3; ++start)
        {
            SCOPED_TRACE(start);
            resumed.deleteFile();
            const int logged = home.log().length();
            ProgramProcess program;
            ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
            ASSERT_TRUE(quitOnceResumed(program, home, resumed));
            const auto log = home.log().substring(logged);
            EXPECT_EQ(program.describeEnd(), "exit code 0") << log << program.getStandardError();
            EXPECT_TRUE(log.contains("Loaded instrument: TN Close Crash (VST)")) << log;
            EXPECT_FALSE(log.contains("Left out")) << log;
            EXPECT_TRUE(log.contains("Exit Begin")) << log;
            // Told as a crash ("Crash:") or as one after the save; the plug-in's own name holds the word too.
            const bool crashed = !c.mayEndFirst || log.contains("Crash:") || log.contains("Crash after");
            EXPECT_EQ(log.contains("Crash after the quit had saved everything, so nothing is lost and the "
                                   "program ends as usual:\r\n" +
                                   juce::String(c.crashingThread)),
                      crashed)
                << log;
            EXPECT_EQ(home.projectValue("instrumentplugin64"), "TN Close Crash (VST)");
        }
    }
}

// The same crash after a quit whose save could not keep everything (the user folder is read-only): the log
// says so instead of promising that nothing is lost, and the program ends with 1, as every quit that could
// not save does, not by the crash.
TEST(HostedPluginProgramDisplay, ACrashAfterAQuitThatCouldNotSaveEverythingSaysSo)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    jack_test::TestServer server;
    ASSERT_TRUE(server.exists()) << "no JACK server to play on";
    ASSERT_TRUE(waitUntilJackTakesClients());
    ProgramHome home("fx_closecrash", "TN Close Crash", {});
    ASSERT_TRUE(home.playOnJack());
    home.extraEnvironment["TN_CLOSE_CRASH"] = "close";
    const auto resumed = home.folder.getChildFile("resumed");
    home.extraEnvironment["TN_CLOSE_CRASH_RESUMED"] = resumed.getFullPathName().toStdString();
    const UnwritableUserFolder unwritable(home, UnwritableUserFolder::Kind::readOnly);
    if (!unwritable.isReady())
        GTEST_SKIP() << "the user folder cannot be mounted read-only here (" << unwritable.whyNot
                     << "); this needs the right to mount, as root has";

    ProgramProcess program;
    ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
    ASSERT_TRUE(quitOnceResumed(program, home, resumed));
    const auto log = home.log();
    EXPECT_EQ(program.describeEnd(), "exit code 1") << log; // for the save, not for the crash
    EXPECT_TRUE(log.contains("the settings could not be saved")) << log;
    EXPECT_TRUE(
        log.contains("Crash after the quit had saved what it could (the errors above say what it could "
                     "not keep); the program ends as usual:\r\nThread: message thread, in the plug-in "
                     "fx_closecrash.so (id "))
        << log;
    EXPECT_FALSE(log.contains("nothing is lost")) << log;
}
