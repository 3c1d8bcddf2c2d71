#include "hosting/PluginValidation.h"
#include "ValidationTestSupport.h"
#include "hosting/TNCustomScanner.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "support/FolderContents.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace
{
// Sets an environment variable for the life of the object.
struct ScopedEnvironment
{
    ScopedEnvironment(const char* name, const juce::String& value) : name(name)
    {
        if (const char* old = std::getenv(name))
        {
            previous = old;
            hadValue = true;
        }
        setenv(name, value.toRawUTF8(), 1);
    }
    ~ScopedEnvironment()
    {
        if (hadValue)
            setenv(name, previous.toRawUTF8(), 1);
        else
            unsetenv(name);
    }

    const char* name;
    juce::String previous;
    bool hadValue = false;
};

// A user's folder for the life of the object: HOME and the XDG folders point into it, with the program's
// settings (the agreement accepted) and a file of the user's own in it, and the temporary folder is an
// empty one of its own.
struct UserFolder
{
    UserFolder()
        : folder(scratch.folder.getChildFile("home")), temporary(scratch.folder.getChildFile("tmp")),
          home("HOME", folder.getFullPathName()),
          config("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName()),
          data("XDG_DATA_HOME", folder.getChildFile(".local/share").getFullPathName()),
          cache("XDG_CACHE_HOME", folder.getChildFile(".cache").getFullPathName()),
          state("XDG_STATE_HOME", folder.getChildFile(".local/state").getFullPathName()),
          temporaryFolder("TMPDIR", temporary.getFullPathName())
    {
        temporary.createDirectory();
        folder.getChildFile(".config/Quorvane").createDirectory();
        folder.getChildFile(".config/Quorvane/Tonverra.settings")
            .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                             "  <VALUE name=\"eula-plugin\" val=\"1.0.0\"/>\n"
                             "  <VALUE name=\"eula-standalone\" val=\"1.0.0\"/>\n</PROPERTIES>\n");
        folder.getChildFile("user.txt").replaceWithText("the user's own\n");
    }

    std::map<std::string, std::string> contents() const { return folderContents(folder); }
    std::map<std::string, std::string> temporaryContents() const { return folderContents(temporary); }

    ScratchFolder scratch;
    const juce::File folder, temporary;
    const ScopedEnvironment home, config, data, cache, state, temporaryFolder;
};

juce::StringArray namesOf(const juce::KnownPluginList& list)
{
    juce::StringArray names;
    for (const auto& d : list.getTypes())
        names.add(d.name);
    names.sort(false);
    return names;
}

// A helper program that answers the version like the probe and then runs body for the plug-in
// probe, with the probe's arguments as $1 to $4.
juce::File fakeHelper(const ScratchFolder& scratch, const juce::String& name, const juce::String& body)
{
    return scratch.script(name,
                          "if [ \"$1\" = Tonverra ]; then echo 'TNVERSION 1.0.064'; exit 0; fi\n" + body);
}

// Keeps one processor busy with threads of its own while it lives: a program put there at the lowest
// priority waits long for every turn, as on a loaded machine. Copies of the test program at once crowd
// different processors.
class CrowdedProcessor
{
public:
    CrowdedProcessor()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof(allowed), &allowed);
        std::vector<int> cpus;
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &allowed))
                cpus.push_back(i);
        cpu = cpus.empty() ? 0 : cpus[(size_t)getpid() % cpus.size()];
        for (int i = 0; i < 2; ++i)
            spinners.emplace_back(
                [this]
                {
                    cpu_set_t one;
                    CPU_ZERO(&one);
                    CPU_SET(cpu, &one);
                    pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
                    while (!stop.load(std::memory_order_relaxed))
                    {
                    }
                });
    }
    ~CrowdedProcessor()
    {
        stop = true;
        for (auto& spinner : spinners)
            spinner.join();
    }

    int cpu = 0;

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
};

class PluginValidation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useTonverraProduct();
        // A child of an earlier test of this program may still be ending: only this test's own count.
        before = childProcessIds();
    }
    void TearDown() override
    {
        const auto ownChildren = [this]
        {
            auto children = childProcessIds();
            children.erase(
                std::remove_if(children.begin(), children.end(),
                               [this](int pid)
                               { return std::find(before.begin(), before.end(), pid) != before.end(); }),
                children.end());
            return children;
        };
        // A child that was told to end may take a moment on a busy machine; one left behind never goes.
        for (int i = 0; i < 300 && !ownChildren().empty(); ++i)
            juce::Thread::sleep(50);
        EXPECT_TRUE(ownChildren().empty()) << "a child process was left behind";
    }

    ScratchFolder scratch;
    std::vector<int> before;
};
} // namespace

// A program that is not this version's helper is refused, and the reason says how it failed: it is no file,
// could not be started, or printed something else (what, and how it ended).
TEST_F(PluginValidation, VersionProbeAcceptsOnlyThisVersionAndWordSize)
{
    const juce::String expected = "in place of \"TNVERSION 1.0.064\"";
    auto notExecutable = scratch.script("not-executable", "echo 'TNVERSION 1.0.064'");
    notExecutable.setExecutePermission(false);
    const struct
    {
        juce::String executable;
        bool valid;
        juce::String why; // what the reason holds besides the program's path
    } cases[] = {
        {probeProgram(), true, {}},
        {"", false, "no helper program is named"},
        {scratch.folder.getFullPathName(), false, "is not a file"},
        {scratch.folder.getChildFile("missing").getFullPathName(), false, "is not a file"},
        {scratch.script("other-word-size", "echo 'TNVERSION 1.0.032'").getFullPathName(), false,
         "printed \"TNVERSION 1.0.032\" " + expected + " and ended with exit code 0"},
        {scratch.script("other-version", "echo 'TNVERSION 1.0.164'").getFullPathName(), false,
         "printed \"TNVERSION 1.0.164\" " + expected},
        {scratch.script("silent", "exit 0").getFullPathName(), false,
         "printed nothing " + expected + " and ended with exit code 0"},
        {scratch.script("failing", "echo 'cannot open display'; exit 3").getFullPathName(), false,
         "printed \"cannot open display\" " + expected + " and ended with exit code 3"},
        {scratch.script("crashing", "kill -SEGV $$").getFullPathName(), false,
         "printed nothing " + expected + " and ended on signal 11"},
        {scratch.script("noisy", "echo starting; echo 'TNVERSION 1.0.064'; echo done >&2").getFullPathName(),
         true,
         {}},
        // A library, not a program: it starts and crashes at once.
        {fixturePlugin("fx_effect"), false, "printed nothing " + expected + " and ended on signal 11"},
        {notExecutable.getFullPathName(), false, "could not be started: Permission denied"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.executable.toStdString());
        juce::String why;
        EXPECT_EQ(TNCustomScanner::isValidHelperExecutable(c.executable, nullptr,
                                                           TNCustomScanner::versionAnswerLimitMs, &why),
                  c.valid);
        EXPECT_TRUE(why.contains(c.why)) << why;
    }
}

// The answer of a helper that has ended is read whole whenever the reader comes to it: on a busy machine the
// scanner's thread may come back to the pipe long after the time it gave itself.
TEST_F(PluginValidation, AHelpersAnswerIsReadWholeHoweverLateTheReaderComes)
{
    const auto helper = scratch.script("answering", "echo 'TNVERSION 1.0.064'");
    for (int run = 0; run < 5; ++run)
    {
        ProbeChildProcess child;
        ASSERT_TRUE(child.start(helper.getFullPathName(), {}));
        ASSERT_TRUE(child.waitForEnd(60000));
        juce::MemoryBlock output;
        EXPECT_TRUE(child.readAllOutput(output, 0, 65536));
        EXPECT_EQ(output.toString(), "TNVERSION 1.0.064\n");
        EXPECT_EQ(child.describeEnd(), "ended with exit code 0");
    }
}

TEST_F(PluginValidation, VersionProbeRefusesAProgramThatNeverEnds)
{
    const auto pidFile = scratch.folder.getChildFile("pid");
    const auto hanging = scratch.script("hanging", "echo $$ > '" + pidFile.getFullPathName() +
                                                       "'; echo 'TNVERSION 1.0.064'; exec sleep 600");
    const auto started = juce::Time::getMillisecondCounter();
    juce::String why;
    EXPECT_FALSE(TNCustomScanner::isValidHelperExecutable(hanging.getFullPathName(), nullptr,
                                                          TNCustomScanner::versionAnswerLimitMs, &why));
    EXPECT_EQ(why, hanging.getFullPathName() + " gave no answer within 30.0 s of its own time and was ended");
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 120000u) << "it waited for the program to end";
    EXPECT_FALSE(processExists(pidFile.loadFileAsString().getIntValue()));
}

TEST_F(PluginValidation, TheVersionAnswerLimitCountsOnlyTheProgramsOwnTime)
{
    // A program that waits long for a crowded processor before it answers is valid; one that never
    // answers, asleep or busy, is ended and refused once it has had the limit.
    const struct
    {
        const char* name;
        const char* body; // %d: the crowded processor
        bool crowded;
        int limitMs;
        bool valid;
    } cases[] = {
        // It spins until it has been running 6 s on the clock (bash counts whole seconds from its start),
        // but gets only its share of the crowded processor: a third at most, should the test itself run
        // at the lowest priority, so its own time stays well under the limit however loaded the machine.
        {"waits",
         "exec nice -n 19 taskset -c %d bash -c "
         "'while [ $SECONDS -lt 7 ]; do :; done; echo TNVERSION 1.0.064'",
         true, 5000, true},
        {"sleeps", "exec sleep 600", false, 2000, false},
        {"spins", "while :; do :; done", false, 2000, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::optional<CrowdedProcessor> crowd;
        if (c.crowded)
            crowd.emplace();
        const auto program =
            scratch.script(c.name, juce::String::formatted(c.body, crowd ? crowd->cpu : 0)).getFullPathName();
        const auto started = juce::Time::getMillisecondCounter();
        EXPECT_EQ(TNCustomScanner::isValidHelperExecutable(program, nullptr, c.limitMs), c.valid);
        // Else the case would show nothing: the answer came only after the limit, on the clock.
        if (c.valid)
        {
            EXPECT_GT(juce::Time::getMillisecondCounter() - started, (juce::uint32)c.limitMs);
        }
    }
}

TEST_F(PluginValidation, TheLimitOnEachFileCountsOnlyTheHelpersOwnTime)
{
    // A helper that waits long for a crowded processor before it answers is heard; one that never answers,
    // asleep or busy, is ended and the file taken for unresponsive once it has had the limit.
    const struct
    {
        const char* name;
        const char* body; // %d: the crowded processor
        bool crowded;
        int limitMs;
        char byte;
    } cases[] = {
        // As the version answer's: 6 s or more on the clock, a third of that of its own at most.
        {"waits",
         "exec nice -n 19 taskset -c %d bash -c "
         "'while [ $SECONDS -lt 7 ]; do :; done; printf 1'",
         true, 5000, '1'},
        {"sleeps", "exec sleep 600", false, 2000, '0'},
        {"spins", "while :; do :; done", false, 2000, '0'},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::optional<CrowdedProcessor> crowd;
        if (c.crowded)
            crowd.emplace();
        const auto helper =
            fakeHelper(scratch, c.name, juce::String::formatted(c.body, crowd ? crowd->cpu : 0));
        juce::OwnedArray<juce::PluginDescription> found;
        VSTPluginFormat format;
        TNCustomScanner scanner(helper.getFullPathName(), nullptr, c.limitMs);
        const auto started = juce::Time::getMillisecondCounter();
        EXPECT_FALSE(scanner.findPluginTypesFor(format, found, fixturePlugin("fx_effect")));
        const auto took = juce::Time::getMillisecondCounter() - started;
        EXPECT_EQ(scanner.getResultByte(), c.byte);
        // The answer came only after the limit, on the clock: else the case would show nothing. A helper
        // that never answers is ended, long before its own end.
        EXPECT_GT(took, (juce::uint32)c.limitMs);
        EXPECT_LT(took, 300000u);
        EXPECT_FALSE(processExists(scanner.getLastChildId()));
    }
}

TEST_F(PluginValidation, SingleFilesAreClassified)
{
    const struct
    {
        juce::String file;
        const char* message;
        int added;
    } cases[] = {
        {fixturePlugin("fx_effect"), "", 1},
        {fixturePlugin("fx_synth"), "", 1},
        {fixturePlugin("fx_shell"), "", 3},
        {fixturePlugin("fx_printer"), "", 1},
        {fixturePlugin("fx_crash"), "Plugin \"fx_crash.so\" crashed when opening", 0},
        {fixturePlugin("fx_noentry"), "Not a plugin: the file is a library without a VST plugin entry point",
         0},
        // The file by its name, and why as the system says it.
        {fixturePlugin("fx_wrongformat"), "Failed to load plugin \"fx_wrongformat.so\": file too short", 0},
        {fixturePlugin("fx_needslib"),
         "Failed to load plugin \"fx_needslib.so\": libtn_absent.so.1: cannot open shared object file: No "
         "such "
         "file or directory",
         0},
        // Refused by the format's quick test, so no child is started at all: it was not opened, nor did it
        // crash.
        {scratch.script("readme.txt", "").getFullPathName(),
         "Failed to load plugin \"readme.txt\": not an existing \".so\" file", 0},
    };
    TestScanControl control;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.toStdString());
        juce::KnownPluginList target;
        EXPECT_EQ(addSinglePluginFile(probeProgram(), &control, c.file, target), c.message);
        EXPECT_EQ(target.getNumTypes(), c.added);
        EXPECT_TRUE(target.getBlacklistedFiles().isEmpty());
    }
}

TEST_F(PluginValidation, ArgumentsReachTheChildUnchanged)
{
    // Blanks, quotes and a shell's special characters in the path are the file name, nothing else.
    const auto plugin =
        scratch.copyFixture("fx_effect", "dir with \"quotes\" 'and' $(blanks)/fx effect;x.so");
    juce::KnownPluginList target;
    TestScanControl control;
    EXPECT_EQ(addSinglePluginFile(probeProgram(), &control, plugin.getFullPathName(), target), "");
    ASSERT_EQ(target.getNumTypes(), 1);
    EXPECT_EQ(target.getTypes()[0].fileOrIdentifier, plugin.getFullPathName());
}

TEST_F(PluginValidation, AnInvalidExecutableStartsNothing)
{
    juce::KnownPluginList target;
    TestScanControl control;
    juce::String status = "before";
    juce::StringArray failed{"kept"}, crashed{"kept"};
    PluginFailureReasons reasons{{"kept", "kept"}};
    for (const auto& executable : {juce::String(), scratch.folder.getFullPathName(),
                                   scratch.script("old", "echo 'TNVERSION 0.9.064'").getFullPathName()})
    {
        juce::String why;
        TNCustomScanner::isValidHelperExecutable(executable, nullptr, TNCustomScanner::versionAnswerLimitMs,
                                                 &why);
        EXPECT_EQ(addSinglePluginFile(executable, &control, fixturePlugin("fx_effect"), target),
                  "Invalid Executable: " + why);
        EXPECT_EQ(scanPluginFolders([&](const juce::String& text) { status = text; }, executable, &control,
                                    target, failed, crashed, reasons, {}),
                  "Invalid Executable: " + why);
    }
    EXPECT_EQ(target.getNumTypes(), 0);
    EXPECT_EQ(status, "before");
    EXPECT_EQ(failed, juce::StringArray{"kept"});
    EXPECT_EQ(crashed, juce::StringArray{"kept"});
    EXPECT_EQ(reasons, (PluginFailureReasons{{"kept", "kept"}}));
}

TEST_F(PluginValidation, TheLastByteTheChildWritesCounts)
{
    struct Case
    {
        const char* body;
        char byte;
        const char* message;
    };
    const Case cases[] = {
        {"printf 12", '2', "Unsupported plugin format"}, // '2' without a result file
        {"printf 21", '1', "Failed to load plugin \"fx_effect.so\""},
        // The reason the child writes in place of the result, made one line of text.
        {"printf 'lib\\001x.so: gone\\n\\n' > \"$4\"; printf 1", '1',
         "Failed to load plugin \"fx_effect.so\": lib x.so: gone"},
        // Longer than any reason a loader gives: not taken.
        {"head -c 5000 /dev/zero | tr '\\0' x > \"$4\"; printf 1", '1',
         "Failed to load plugin \"fx_effect.so\""},
        {"printf gone > \"$4\"; printf 1; kill -9 $$", '0', "Plugin \"fx_effect.so\" crashed when opening"},
        {"printf 'not xml' > \"$4\"; printf 2", '2', "Unsupported plugin format"},
        {"printf '<KNOWNPLUGINS/>' > \"$4\"; printf 2", '2', "Unsupported plugin format"},
        {"printf x", 'x', "Unsupported plugin format"},
        {"exit 0", '0', "Plugin \"fx_effect.so\" crashed when opening"},
        {"printf 2; kill -9 $$", '0',
         "Plugin \"fx_effect.so\" crashed when opening"}, // an answer, then a crash
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        const auto helper = fakeHelper(scratch, "helper" + juce::String(n++), c.body);

        juce::OwnedArray<juce::PluginDescription> found;
        VSTPluginFormat format;
        TNCustomScanner scanner(helper.getFullPathName(), nullptr, 10000);
        EXPECT_FALSE(scanner.findPluginTypesFor(format, found, fixturePlugin("fx_effect")));
        EXPECT_EQ(scanner.getResultByte(), c.byte);
        EXPECT_TRUE(found.isEmpty());

        juce::KnownPluginList target;
        TestScanControl control;
        EXPECT_EQ(addSinglePluginFile(helper.getFullPathName(), &control, fixturePlugin("fx_effect"), target),
                  c.message);
    }
}

TEST_F(PluginValidation, ResultFilesAreReadOnSuccessAndRemoved)
{
    // The helper records the result file it was given, then runs the real probe.
    const auto record = scratch.folder.getChildFile("results.txt");
    const auto helper =
        fakeHelper(scratch, "recording",
                   "echo \"$4\" >> '" + record.getFullPathName() + "'\nexec '" + probeProgram() + "' \"$@\"");
    for (const char* fixture : {"fx_shell", "fx_noentry", "fx_crash"})
    {
        juce::KnownPluginList target;
        TestScanControl control;
        addSinglePluginFile(helper.getFullPathName(), &control, fixturePlugin(fixture), target);
    }
    juce::StringArray results;
    results.addLines(record.loadFileAsString().trim());
    ASSERT_EQ(results.size(), 3);
    for (const auto& path : results)
    {
        EXPECT_TRUE(path.endsWith(".tonverra")) << path;
        EXPECT_FALSE(juce::File(path).exists()) << path;
    }
}

// A chosen file whose plug-in hangs as it opens is not waited for without end: once its child has had the
// limit it is ended, and the message names the file, in its own case, as one that hung, not crashed.
TEST_F(PluginValidation, ASingleFileThatHangsIsEndedAfterTheLimitAndToldAsHung)
{
    const auto pidFile = scratch.folder.getChildFile("hang.pid");
    const ScopedEnvironment pidVariable("TN_FIXTURE_PID_FILE", pidFile.getFullPathName());
    const auto plugin = scratch.copyFixture("fx_hang", "Slow_Synth.so");
    // Cancels long after the limit, so that a wait without one ends too, with no message.
    TestScanControl control(120000);
    juce::KnownPluginList target;
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ(addSinglePluginFile(probeProgram(), &control, plugin.getFullPathName(), target),
              "Plugin \"Slow_Synth.so\" hung when opening: it did not answer within 10 s and was ended");
    EXPECT_GE(juce::Time::getMillisecondCounter() - started, 10000u);
    EXPECT_EQ(target.getNumTypes(), 0);
    EXPECT_FALSE(processExists(pidFile.loadFileAsString().getIntValue()));
}

TEST_F(PluginValidation, ACancelledSingleFileEndsItsHangingChild)
{
    const auto pidFile = scratch.folder.getChildFile("hang.pid");
    const ScopedEnvironment pidVariable("TN_FIXTURE_PID_FILE", pidFile.getFullPathName());

    // Cancels once the plug-in hangs in its child.
    struct CancelOnceHanging : ScanControl
    {
        bool shouldCancel() override
        {
            ++asked;
            return pidFile.getSize() > 0;
        }
        juce::File pidFile;
        int asked = 0;
    } control;
    control.pidFile = pidFile;
    juce::KnownPluginList target;

    EXPECT_EQ(addSinglePluginFile(probeProgram(), &control, fixturePlugin("fx_hang"), target), "");
    EXPECT_EQ(target.getNumTypes(), 0);
    EXPECT_GT(control.asked, 1); // polled while the child ran
    const int pid = pidFile.loadFileAsString().getIntValue();
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(processExists(pid));
}

// A busy machine takes seconds to start the helper program: a cancel before it has answered its version
// ends it at once, and the scan reports nothing.
TEST_F(PluginValidation, ACancelBeforeTheHelperAnswersEndsItAndReportsNothing)
{
    const auto pidFile = scratch.folder.getChildFile("helper.pid");
    const auto silent =
        scratch.script("starting", "echo $$ > '" + pidFile.getFullPathName() + "'; exec sleep 600");
    struct CancelOnceStarted : ScanControl
    {
        bool shouldCancel() override { return pidFile.getSize() > 0; }
        juce::File pidFile;
    };
    const struct
    {
        const char* name;
        std::function<juce::String(ScanControl&)> scan;
    } cases[] = {
        {"a folder scan",
         [&](ScanControl& control)
         {
             juce::KnownPluginList target;
             juce::StringArray failed, crashed;
             PluginFailureReasons reasons;
             return scanPluginFolders({}, silent.getFullPathName(), &control, target, failed, crashed,
                                      reasons, {});
         }},
        {"a single file",
         [&](ScanControl& control)
         {
             juce::KnownPluginList target;
             return addSinglePluginFile(silent.getFullPathName(), &control, fixturePlugin("fx_effect"),
                                        target);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        pidFile.deleteFile();
        CancelOnceStarted control;
        control.pidFile = pidFile;
        EXPECT_EQ(c.scan(control), "") << "a cancel is no invalid helper";
        EXPECT_FALSE(processExists(pidFile.loadFileAsString().getIntValue()));
    }
}

TEST_F(PluginValidation, FolderScanClassifiesEveryFile)
{
    // One folder through the default search path, another passed in.
    ScratchFolder other;
    const ScopedEnvironment vstPath("VST_PATH", scratch.folder.getFullPathName());
    const auto pidFile = scratch.folder.getChildFile("hang.pid");
    const ScopedEnvironment pidVariable("TN_FIXTURE_PID_FILE", pidFile.getFullPathName());

    scratch.copyFixture("fx_effect", "fx_effect.so");
    scratch.copyFixture("fx_shell", "sub/fx_shell.so");
    scratch.copyFixture("fx_crash", "fx_crash.so");
    scratch.copyFixture("fx_hang", "fx_hang.so");
    scratch.copyFixture("fx_wrongformat", "Fx_WrongFormat.so");
    scratch.copyFixture("fx_crash", "ausampler.so");        // never scanned
    scratch.copyFixture("fx_crash", "MyTONVERRAPlugin.so"); // the system's own plug-in
    other.copyFixture("fx_synth", "fx_synth.so");
    other.copyFixture("fx_printer", "fx_printer.so");
    other.copyFixture("fx_noentry", "fx_noentry.so");
    other.copyFixture("fx_needslib", "fx_needslib.so");

    juce::KnownPluginList target;
    TestScanControl control;
    juce::String status;
    juce::StringArray failed, crashed;
    PluginFailureReasons reasons;
    // When the scan of each file started (its status names it), and when the last one ended.
    std::vector<std::pair<juce::String, juce::uint32>> starts;
    EXPECT_EQ(scanPluginFolders(
                  [&](const juce::String& text)
                  {
                      status = text;
                      starts.emplace_back(text.fromLastOccurrenceOf(": ", false, false),
                                          juce::Time::getMillisecondCounter());
                  },
                  probeProgram(), &control, target, failed, crashed, reasons,
                  {other.folder.getFullPathName()}),
              "");
    starts.emplace_back(juce::String(), juce::Time::getMillisecondCounter());

    EXPECT_EQ(namesOf(target), juce::StringArray({"Shell Alpha", "Shell Beta", "Shell Gamma", "TN Printer",
                                                  "TN Test Effect", "TN Test Synth"}));
    const auto path = [](const ScratchFolder& in, const char* name)
    {
        return in.folder.getChildFile(name).getFullPathName();
    };
    const auto sorted = [](juce::StringArray paths)
    {
        paths.sort(true);
        return paths;
    };
    EXPECT_EQ(crashed, sorted({path(scratch, "fx_crash.so"), path(scratch, "fx_hang.so")}));
    // A library without an entry point is not a plug-in: passed over, neither failed nor crashed.
    EXPECT_EQ(failed, sorted({path(scratch, "Fx_WrongFormat.so"), path(other, "fx_needslib.so")}));
    // Each failure with the reason the system gave; the hanging plug-in as one that hung, not crashed.
    EXPECT_EQ(reasons, (PluginFailureReasons{
                           {path(scratch, "Fx_WrongFormat.so"), "file too short"},
                           {path(other, "fx_needslib.so"),
                            "libtn_absent.so.1: cannot open shared object file: No such file or directory"},
                           {path(scratch, "fx_hang.so"),
                            "Hung when opening: it did not answer within 10 s and was ended"}}));
    EXPECT_TRUE(status.startsWith("Scanning ")) << status;
    EXPECT_TRUE(status.contains("%: ")) << status;

    // The hanging plug-in, which never returns, costs at least its ten seconds and is ended; its child is
    // gone. (The limit counts the child's own time, so on a loaded machine the
    // clock shows more than ten seconds, for this file and maybe for others that were only slow.)
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        if (starts[i].first == "fx_hang")
        {
            const auto cost = starts[i + 1].second - starts[i].second;
            EXPECT_GE(cost, 10000u);
            EXPECT_LT(cost, 300000u);
        }
    EXPECT_FALSE(processExists(pidFile.loadFileAsString().getIntValue()));
}

TEST_F(PluginValidation, CancellingAFolderScanKeepsNothing)
{
    const ScopedEnvironment vstPath("VST_PATH", scratch.folder.getFullPathName());
    scratch.copyFixture("fx_crash", "a_crash.so");
    scratch.copyFixture("fx_noentry", "b_noentry.so");
    scratch.copyFixture("fx_effect", "c_effect.so");

    // The second answer cancels (the control is asked while a child runs and after every file).
    struct CancelOnSecondFile : ScanControl
    {
        bool shouldCancel() override { return ++asked > 1; }
        int asked = 0;
    } control;
    juce::KnownPluginList target;
    juce::String status;
    juce::StringArray failed, crashed;
    PluginFailureReasons reasons;
    EXPECT_EQ(scanPluginFolders([&](const juce::String& text) { status = text; }, probeProgram(), &control,
                                target, failed, crashed, reasons, {}),
              "");
    EXPECT_GE(control.asked, 2);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(crashed.isEmpty());
    EXPECT_EQ(target.getNumTypes(), 0);
}

TEST_F(PluginValidation, DebianDpfPluginsAreFoundAndDescribed)
{
    const juce::StringArray dpf{"3BandEQ",    "3BandSplitter", "AmplitudeImposer", "CycleShifter",
                                "Kars",       "MVerb",         "MaBitcrush",       "MaFreeverb",
                                "MaGigaverb", "MaPitchshift",  "Nekobi",           "PingPongPan",
                                "SoulForce",  "glBars"};
    if (!juce::File(dpfPlugin("Kars")).existsAsFile())
        GTEST_SKIP() << "dpf-plugins-vst is not installed";

    // Links to Debian's files, so the scan sees them and nothing else of /usr/lib/vst.
    const ScopedEnvironment vstPath("VST_PATH", scratch.folder.getFullPathName());
    for (const auto& name : dpf)
        juce::File(dpfPlugin(name.toRawUTF8()))
            .createSymbolicLink(scratch.folder.getChildFile(name + "-vst.so"), false);
    juce::File("/usr/lib/vst/ProM.vst/ProM.so")
        .createSymbolicLink(scratch.folder.getChildFile("ProM.so"), false);

    juce::KnownPluginList target;
    TestScanControl control;
    juce::String status;
    juce::StringArray failed, crashed;
    PluginFailureReasons reasons;
    EXPECT_EQ(scanPluginFolders([&](const juce::String& text) { status = text; }, probeProgram(), &control,
                                target, failed, crashed, reasons, {}),
              "");
    EXPECT_TRUE(failed.isEmpty()) << failed.joinIntoString(", ");
    EXPECT_TRUE(crashed.isEmpty()) << crashed.joinIntoString(", ");
    EXPECT_EQ(target.getNumTypes(), dpf.size() + 1);

    for (const auto& d : target.getTypes())
    {
        EXPECT_EQ(d.pluginFormatName, "VST");
        EXPECT_EQ(d.isInstrument,
                  d.fileOrIdentifier.contains("Kars") || d.fileOrIdentifier.contains("Nekobi"))
            << d.name;
    }

    // A single Debian plug-in through the chosen-file path as well.
    juce::KnownPluginList single;
    EXPECT_EQ(addSinglePluginFile(probeProgram(), &control, dpfPlugin("MVerb"), single), "");
    EXPECT_EQ(single.getNumTypes(), 1);
}

TEST(PluginValidationRules, BaseNamesAndExcludedFiles)
{
    useTonverraProduct();
    const std::pair<const char*, const char*> baseNames[] = {{"D:\\VST\\Synth.dll", "Synth"},
                                                             {"D:\\VST.x\\Synth", "Synth"},
                                                             {"Synth", "Synth"},
                                                             {"D:\\VST\\.dll", ".dll"},
                                                             {"Synth.x.so", "Synth.x"},
                                                             {"/usr/lib/vst/MVerb-vst.so", "MVerb-vst"},
                                                             {"/usr/lib/vst.d/Synth", "Synth"}};
    for (const auto& [path, base] : baseNames)
        EXPECT_EQ(getFileBaseName(path), base) << path;

    for (const char* excluded :
         {"AUSampler", "ausampler", "HRTFPanner", "DLSMusicDevice", "TonverraPlugin", "my-TONVERRA-copy"})
        EXPECT_TRUE(isExcludedPluginFile(excluded)) << excluded;
    for (const char* scanned : {"AUSampler2", "Tonver", "MVerb-vst", ""})
        EXPECT_FALSE(isExcludedPluginFile(scanned)) << scanned;
}

TEST(PluginValidationRules, DefaultSearchPathFollowsVstPath)
{
    ScratchFolder a, b;
    const ScopedEnvironment vstPath("VST_PATH",
                                    a.folder.getFullPathName() + ":" + b.folder.getFullPathName());
    EXPECT_EQ(getDefaultVstSearchPath(), a.folder.getFullPathName() + ";" + b.folder.getFullPathName());
}

TEST_F(PluginValidation, CancelDuringAHangingPluginEndsItsChildAtOnce)
{
    const ScopedEnvironment vstPath("VST_PATH", scratch.folder.getFullPathName());
    scratch.copyFixture("fx_hang", "fx_hang.so");
    TestScanControl control(1000);
    juce::KnownPluginList target;
    juce::StringArray failed, crashed;
    PluginFailureReasons reasons;
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ(scanPluginFolders({}, probeProgram(), &control, target, failed, crashed, reasons, {}), "");
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 8000u)
        << "not the ten seconds of the time limit";
    EXPECT_EQ(target.getNumTypes(), 0);
}

// Checking a plug-in file leaves the user's folder as it was, whatever the plug-in writes there as it is
// opened, also when it is the program's own plug-in, and however its check ends; nothing of a check stays
// in the temporary folder either, not even what a plug-in wrote before it crashed.
TEST_F(PluginValidation, ChecksLeaveTheUsersFolderAsItWas)
{
    const UserFolder user;
    const auto before = user.contents();
    const struct
    {
        juce::String file;
        bool crash;
        const char* message;
    } cases[] = {
        {fixturePlugin("fx_homewriter"), false, ""},
        {fixturePlugin("fx_homewriter"), true, "Plugin \"fx_homewriter.so\" crashed when opening"},
        {TN_PLUGIN_LIBRARY, false, ""},
    };
    TestScanControl control;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.toStdString() + (c.crash ? " crashing" : ""));
        std::optional<ScopedEnvironment> crash;
        if (c.crash)
            crash.emplace("TN_HOMEWRITER_CRASH", "1");
        juce::KnownPluginList target;
        EXPECT_EQ(addSinglePluginFile(probeProgram(), &control, c.file, target), c.message);
        EXPECT_EQ(target.getNumTypes(), juce::String(c.message).isEmpty() ? 1 : 0);
        EXPECT_EQ(user.contents(), before);
        EXPECT_TRUE(user.temporaryContents().empty());
    }

    const ScopedEnvironment vstPath("VST_PATH", scratch.folder.getFullPathName());
    scratch.copyFixture("fx_homewriter", "fx_homewriter.so");
    juce::KnownPluginList target;
    juce::StringArray failed, crashed;
    PluginFailureReasons reasons;
    EXPECT_EQ(scanPluginFolders({}, probeProgram(), &control, target, failed, crashed, reasons, {}), "");
    EXPECT_EQ(namesOf(target), juce::StringArray{"TN Home Writer"});
    EXPECT_EQ(user.contents(), before);
    EXPECT_TRUE(user.temporaryContents().empty());
}
