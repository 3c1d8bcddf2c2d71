#include "ControllerTestSupport.h"

#include "app/ObserverSet.h"
#include "hosting/PluginRestoreGuard.h"
#include "recognition/RecognitionPreset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
struct RecordingObserver : TonverraInterfaceObserver
{
    void message(int level, const juce::String& text) override
    {
        received.add(juce::String(level) + " " + text);
    }
    juce::StringArray received;
};

TEST(ControllerLog, EngineMessagesCarryTheirLevelWordAndReachObservers)
{
    struct Case
    {
        int level;
        const char* word;
        int passed;
    };
    const Case cases[] = {{0, "Info", 0},    {1, "Warning", 1}, {2, "Error", 2}, {3, "Notification", 3},
                          {4, "Comment", 4}, {7, "Info", 0},    {-1, "Info", 0}};
    ControllerFixture f;
    f.start();
    RecordingObserver observer;
    f.controller->addObserver(&observer);
    for (const auto& c : cases)
    {
        f.controller->message(c.level, "text " + juce::String(c.level));
        EXPECT_EQ(f.logLines()[f.logLines().size() - 1],
                  juce::String(c.word) + ": text " + juce::String(c.level));
        EXPECT_EQ(observer.received[observer.received.size() - 1],
                  juce::String(c.passed) + " text " + juce::String(c.level));
    }
    f.controller->removeObserver(&observer);
    f.controller->log("plain line");
    EXPECT_EQ(f.logLines()[f.logLines().size() - 1], "plain line");
}

// A warning written through the framework's logger (a refused editor size, an X error, the display scales)
// reaches the log file of the standalone program and of the plug-in alike.
TEST(ControllerLog, WarningsWrittenThroughTheFrameworkReachTheLogFile)
{
    for (const auto shell : {TonverraInterface::Shell::standalone, TonverraInterface::Shell::plugin})
    {
        ControllerFixture f(shell);
        f.start();
        const auto warning = "Fixture Editor asked for an editor of 20000 x 20000 pixels; refused, shell " +
                             ControllerFixture::buildWordOf(shell);
        juce::Logger::writeToLog(warning);
        EXPECT_TRUE(f.logLines().contains(warning)) << f.logLines().joinIntoString("\n");
    }
}

TEST(ControllerLog, RecognitionSetupFilesCorrectedOrLeftOutAreNamed)
{
    const auto setupFile = [](const TemporaryHome& home, const juce::String& name)
    {
        return home.quorvane().getChildFile("TNRecognitionPresets/" + name + ".tnsetup");
    };
    ControllerFixture f(TonverraInterface::Shell::standalone, 10,
                        [&](const TemporaryHome& home)
                        {
                            RecognitionPreset preset;
                            preset.lowestNote = 52;
                            setupFile(home, "Retuned").create();
                            setupFile(home, "Retuned").replaceWithText(preset.toString());
                            juce::StringArray tokens;
                            tokens.addTokens(preset.toString(), ";", "");
                            tokens.set(260, "20");
                            setupFile(home, "Foreign").replaceWithText(tokens.joinIntoString(";"));
                        });
    f.start();
    const auto lines = f.logLines().joinIntoString("\n");
    EXPECT_TRUE(lines.contains(setupFile(f.home, "Retuned").getFullPathName() + ": lowest note 52")) << lines;
    EXPECT_TRUE(lines.contains(setupFile(f.home, "Foreign").getFullPathName() + " left out")) << lines;
}

TEST(ControllerLog, SecondInitialiseOnlyLogs)
{
    ControllerFixture f;
    f.start();
    auto* engine = f.controller->getEngine();
    f.controller->initialise("Standalone", nullptr);
    EXPECT_EQ(f.controller->getEngine(), engine);
    EXPECT_EQ(f.logLines()[f.logLines().size() - 1], "Already Initialized");
}

TEST(ControllerLog, ShutdownWithoutInitialiseDoesNothing)
{
    ControllerFixture f;
    f.controller->shutdown();
    EXPECT_FALSE(f.home.settingsFile().exists());
}

// Observer sets

struct Counting
{
    std::atomic<int> calls{0};
    std::function<void()> onCall;
};

TEST(ObserverSet, ObserversRemovedDuringAVisitAreSkippedAndAddedOnesWait)
{
    ObserverSet<Counting> set;
    Counting first, second, late;
    first.onCall = [&]
    {
        set.remove(&second);
        set.add(&late);
    };
    set.add(&first);
    set.add(&second);
    set.add(&first); // at most once
    set.call(
        [](Counting& c)
        {
            ++c.calls;
            if (c.onCall)
                c.onCall();
        });
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(late.calls, 0);
    EXPECT_EQ(set.size(), 2);
}

TEST(ObserverSet, ObserverIsNeverCalledAfterRemoveReturnsWhileAnotherThreadNotifies)
{
    ControllerFixture f;
    f.start();
    std::atomic<bool> stop{false};
    std::thread producer(
        [&]
        {
            while (!stop)
                f.controller->message(0, "tick");
        });

    struct Guarded : TonverraInterfaceObserver
    {
        void message(int, const juce::String&) override
        {
            if (removed)
                ++lateCalls;
            ++calls;
        }
        std::atomic<bool> removed{false};
        std::atomic<int> lateCalls{0}, calls{0};
    };

    int totalCalls = 0;
    for (int round = 0; round < 200; ++round)
    {
        auto observer = std::make_unique<Guarded>();
        f.controller->addObserver(observer.get());
        while (observer->calls == 0)
            std::this_thread::yield();
        f.controller->removeObserver(observer.get());
        observer->removed = true;
        std::this_thread::yield();
        EXPECT_EQ(observer->lateCalls, 0);
        totalCalls += observer->calls;
    }
    stop = true;
    producer.join();
    EXPECT_GE(totalCalls, 200);
}

// Crash log: each case runs in a child process.

bool logHasCrashReport(const juce::File& log)
{
    juce::StringArray lines;
    lines.addLines(log.loadFileAsString());
    const int crash = lines.indexOf("Crash:");
    return crash >= 0 && crash + 1 < lines.size() && lines[crash + 1].isNotEmpty();
}

// A fault of the processor: a store into a page that allows no access. (A store through a null pointer
// would be stopped by the undefined-behaviour checks before it faults.)
void crash()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

// Runs in the child: a controller of the home the parent set up, started, then a fault. The handler
// before the controller's is the default one, as in a plain program, or the host's when one is given
// (a sanitizer's own handler would end the process with an exit code instead of the signal).
void crashInsideController(TonverraInterface::Shell shell, bool shutDownFirst = false,
                           void (*earlierHandler)(int) = SIG_DFL)
{
    std::signal(SIGSEGV, earlierHandler);
    juce::MessageManager::getInstance();
    TonverraInterface controller(10, "1.0.0", ControllerFixture::buildWordOf(shell), shell);
    controller.getGlobalSettings().setValue(controller.isPlugin() ? "eula-plugin" : "eula-standalone",
                                            "1.0.0");
    controller.initialise("Crash", new FakeAudioSystem());
    if (shutDownFirst)
        controller.shutdown();
    crash();
}

TEST(ControllerCrashLogDeathTest, StandaloneCrashIsLoggedAndEndsTheProcess)
{
    TemporaryHome home;
    EXPECT_EXIT(crashInsideController(TonverraInterface::Shell::standalone), testing::KilledBySignal(SIGSEGV),
                "");
    EXPECT_TRUE(logHasCrashReport(home.logFile())) << home.logFile().loadFileAsString();
}

void hostHandler(int)
{
    _exit(42);
}

TEST(ControllerCrashLogDeathTest, InsideAHostTheHostsEarlierHandlerStillRuns)
{
    TemporaryHome home;
    // The host's handler is installed before the plug-in's.
    EXPECT_EXIT(crashInsideController(TonverraInterface::Shell::plugin, false, hostHandler),
                testing::ExitedWithCode(42), "");
    EXPECT_TRUE(logHasCrashReport(home.logFile("VST"))) << home.logFile("VST").loadFileAsString();
}

TEST(ControllerCrashLogDeathTest, NoReportWithoutACurrentController)
{
    TemporaryHome home;
    EXPECT_EXIT(crashInsideController(TonverraInterface::Shell::standalone, true),
                testing::KilledBySignal(SIGSEGV), "");
    EXPECT_FALSE(logHasCrashReport(home.logFile()));
    EXPECT_TRUE(home.logFile().loadFileAsString().contains("Exit End"));
}
// The descriptor the process holds open on file, -1 when none: the controller keeps one on its log for a
// crash report, as the framework's logger opens the file anew for each line.
int descriptorOn(const juce::File& file)
{
    char wanted[PATH_MAX];
    if (realpath(file.getFullPathName().toRawUTF8(), wanted) == nullptr)
        return -1;
    int found = -1;
    DIR* folder = opendir("/proc/self/fd");
    while (const auto* entry = folder != nullptr ? readdir(folder) : nullptr)
    {
        char target[PATH_MAX];
        const auto length =
            readlink(("/proc/self/fd/" + std::string(entry->d_name)).c_str(), target, sizeof(target) - 1);
        if (length > 0 && std::string(target, (size_t)length) == wanted)
            found = std::atoi(entry->d_name);
    }
    if (folder != nullptr)
        closedir(folder);
    return found;
}

// The crash report's heading and the crashing thread's line reach the log in one write, so that a line
// another thread logs meanwhile cannot come between them. The log's descriptor is a socket here that keeps
// each write a packet of its own.
TEST(ControllerCrashLog, TheHeadingAndTheCrashingThreadsLineComeInOneWrite)
{
    ControllerFixture f;
    f.start();
    const int log = descriptorOn(f.controller->getLogFile());
    ASSERT_GE(log, 0);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, sockets), 0);
    const int kept = dup(log);
    ASSERT_EQ(dup2(sockets[0], log), log);
    TonverraInterface::logCrash(SIGSEGV); // as the handler calls it
    dup2(kept, log);
    close(kept);
    close(sockets[0]);
    char packet[4096];
    const auto length = recv(sockets[1], packet, sizeof(packet), MSG_DONTWAIT);
    close(sockets[1]);
    ASSERT_GT(length, 0);
    const std::string firstWrite(packet, (size_t)length);
    EXPECT_EQ(firstWrite.rfind("Crash:\r\nThread: ", 0), 0u) << firstWrite;
    EXPECT_EQ(firstWrite.substr(firstWrite.size() - 3), ")\r\n") << firstWrite;
}

// A plug-in's state is handed over on the main thread while another thread of the program crashes, or the
// hand-over itself crashes. The crash report names the crashing thread; only the hand-over's own crash
// leaves the record that blames the plug-in at the next start.
void crashDuringHandOver(const juce::File& recordFolder, bool onHandOverThread)
{
    std::signal(SIGSEGV, SIG_DFL);
    juce::MessageManager::getInstance();
    TonverraInterface controller(10, "1.0.0",
                                 ControllerFixture::buildWordOf(TonverraInterface::Shell::standalone),
                                 TonverraInterface::Shell::standalone);
    controller.getGlobalSettings().setValue("eula-standalone", "1.0.0");
    controller.initialise("Crash", new FakeAudioSystem());
    juce::PropertySet settings;
    PluginRestoreGuard guard(
        settings, [] { return true; }, recordFolder);
    guard.restore("Some Effect", -1,
                  [onHandOverThread]
                  {
                      const auto crashHere = []
                      {
                          pthread_setname_np(pthread_self(), "TnCrashingOne");
                          crash();
                      };
                      if (onHandOverThread)
                          crashHere();
                      else
                          std::thread(crashHere).join();
                  });
}

TEST(ControllerCrashLogDeathTest, TheReportNamesTheCrashingThreadAndOnlyTheHandOversOwnCrashBlames)
{
    for (const bool onHandOverThread : {false, true})
    {
        SCOPED_TRACE(onHandOverThread ? "on the hand-over thread" : "on another thread");
        TemporaryHome home;
        const juce::TemporaryFile folderName;
        const auto folder = folderName.getFile();
        ASSERT_TRUE(folder.createDirectory());
        EXPECT_EXIT(crashDuringHandOver(folder, onHandOverThread), testing::KilledBySignal(SIGSEGV), "");
        juce::StringArray lines;
        lines.addLines(home.logFile().loadFileAsString());
        const int crash = lines.indexOf("Crash:");
        ASSERT_GE(crash, 0) << lines.joinIntoString("\n");
        EXPECT_TRUE(lines[crash + 1].startsWith(onHandOverThread ? "Thread: message thread (id "
                                                                 : "Thread: worker thread (id "))
            << lines[crash + 1];
        EXPECT_TRUE(lines[crash + 1].endsWith(", named TnCrashingOne)")) << lines[crash + 1];
        const auto record = folder.findChildFiles(juce::File::findFiles, false, "restorecrash*");
        if (onHandOverThread)
        {
            ASSERT_EQ(record.size(), 1);
            // The plug-in, and what it was doing.
            EXPECT_EQ(record[0].loadFileAsString(), "Some Effect\nrestoring\n");
        }
        else
            EXPECT_TRUE(record.isEmpty()) << "a crash elsewhere blamed the plug-in being restored";
        folder.deleteRecursively();
    }
}
} // namespace
