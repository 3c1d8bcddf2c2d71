#include "app/CrashHandler.h"
#include "support/TestPaths.h"

#include "audio/JuceAudioSystem.h"
#include "audio/RecordingClient.h"
#include "core/GuardedCopy.h"
#include "core/SignalStack.h"
#include "hosting/PluginRestoreGuard.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "support/OfflineAudioDevice.h"
#include "support/StackOverflow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
int reportDescriptor = -1;

// A real fault, in our own code.
__attribute__((noinline)) void crashHere()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

struct CrashingClient : RecordingClient
{
    bool processFloat(const float* const*, int, float* const*, int, int, juce::MidiBuffer&) override
    {
        crashHere();
        return true;
    }
};

std::unique_ptr<juce::AudioPluginInstance> hostedFixture(const char* name)
{
    VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, juce::String(TN_VST_FIXTURE_DIR) + "/" + name + ".so");
    juce::String error;
    return found.isEmpty() ? nullptr : format.createInstanceFromDescription(*found[0], 44100.0, 512, error);
}

enum class Crash
{
    messageThread,
    messageThreadAsTheFrameworkEnds,
    messageThreadInAPlugin,
    pluginsOwnThread,
    pluginsCoreLibraryThread,
    pluginsOpenedCoreLibraryThread,
    ourWorker,
    threadOutlivingItsPlugin,
    audioThread,
    systemLibraryThread,
    stackOverflowInAPlugin,
    stackOverflowOnAPluginThreadWith8KiBSignalStack,
    stackOverflowOnAPluginThreadWith4KiBSignalStack
};

// Runs in the child: the report writes the crashing thread's line to the report file, then the crash.
void crashAs(const juce::File& report, Crash crash)
{
    reportDescriptor = ::open(report.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    CrashHandler::install([](int) { CrashHandler::writeThreadLine(reportDescriptor); });
    // As the program's message thread has.
    SignalStack::prepareAndUseOnThisThread();
    switch (crash)
    {
    case Crash::messageThread:
        crashHere();
        break;
    case Crash::messageThreadAsTheFrameworkEnds:
        // As the program ends: its message manager is deleted, and the report must not ask it.
        CrashHandler::frameworkEnding();
        juce::MessageManager::deleteInstance();
        crashHere();
        break;
    case Crash::messageThreadInAPlugin:
    case Crash::pluginsOwnThread:
    case Crash::pluginsCoreLibraryThread:
    case Crash::pluginsOpenedCoreLibraryThread:
        // The first crashes in its state call, the others on a worker they restore on: in the plug-in's
        // file, in the core library the file is linked to, in the core library it loads when opened.
        if (auto plugin = hostedFixture(crash == Crash::pluginsOwnThread                 ? "fx_workercrash"
                                        : crash == Crash::pluginsCoreLibraryThread       ? "fx_thincore"
                                        : crash == Crash::pluginsOpenedCoreLibraryThread ? "fx_opencore"
                                                                                         : "fx_badchunk"))
            plugin->setStateInformation("BAD!", 4);
        break;
    case Crash::stackOverflowInAPlugin:
    case Crash::stackOverflowOnAPluginThreadWith8KiBSignalStack:
    case Crash::stackOverflowOnAPluginThreadWith4KiBSignalStack:
        if (auto plugin = hostedFixture("fx_overflow"))
            plugin->setStateInformation(crash == Crash::stackOverflowInAPlugin ? "SETC"
                                        : crash == Crash::stackOverflowOnAPluginThreadWith8KiBSignalStack
                                            ? "TH8K"
                                            : "TH4K",
                                        4);
        break;
    case Crash::threadOutlivingItsPlugin:
        // Its thread, started at the resume, runs on after the plug-in is closed and its library unloaded.
        if (auto plugin = hostedFixture("fx_outlive"))
            plugin->prepareToPlay(44100.0, 512);
        for (;;)
            pause();
    case Crash::ourWorker:
        std::thread(
            []
            {
                pthread_setname_np(pthread_self(), "TnWorker");
                crashHere();
            })
            .join();
        break;
    case Crash::audioThread:
    {
        juce::String error;
        JuceAudioSystem system(256, nullptr, error);
        system.getDeviceManager()->closeAudioDevice();
        OfflineAudioDevice device("Minimal");
        device.open({}, {}, 44100.0, 4096);
        system.audioDeviceAboutToStart(&device);
        CrashingClient client;
        system.addClient(&client);
        // The device's thread, as the audio system meets it.
        std::thread(
            [&]
            {
                juce::AudioBuffer<float> in(2, 256), out(2, 256);
                system.audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), 2,
                                                        out.getArrayOfWritePointers(), 2, 256, {});
            })
            .join();
        break;
    }
    case Crash::systemLibraryThread:
    {
        // A thread that runs nothing of ours: the C library's abort is its whole work.
        pthread_t thread;
        pthread_create(&thread, nullptr, reinterpret_cast<void* (*)(void*)>(&std::abort), nullptr);
        pthread_join(thread, nullptr);
        break;
    }
    }
    std::_Exit(3);
}

bool endedByTheCrash(int status)
{
    // Killed by the fault, or, under a sanitizer that takes the signal first, ended with its error code.
    return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3);
}

// The crash report's thread line says what the crashing thread is, beside its id and name, so that a
// report tells the message thread (also once the framework's message manager is gone, as the program
// ends), the audio thread, a plug-in's thread and a worker of ours apart. A plug-in's thread is one that
// runs its code, also the code of a library the plug-in brought with it; also where the plug-in's code
// overflowed the thread's stack, on a signal stack of ours or of the plug-in's own however small.
TEST(CrashHandlerDeathTest, TheReportNamesTheCrashingThreadByWhatItIs)
{
    const struct
    {
        Crash crash;
        const char* line;
    } cases[] = {
        {Crash::messageThread, "Thread: message thread (id "},
        {Crash::messageThreadAsTheFrameworkEnds, "Thread: message thread (id "},
        {Crash::messageThreadInAPlugin, "Thread: message thread, in the plug-in fx_badchunk.so (id "},
        {Crash::pluginsOwnThread, "Thread: thread of the plug-in fx_workercrash.so (id "},
        {Crash::pluginsCoreLibraryThread, "Thread: thread of the plug-in fx_thincore.so (id "},
        {Crash::pluginsOpenedCoreLibraryThread, "Thread: thread of the plug-in fx_opencore.so (id "},
        {Crash::ourWorker, "Thread: worker thread (id "},
        {Crash::threadOutlivingItsPlugin, "Thread: thread, in the unloaded plug-in fx_outlive.so (id "},
        {Crash::audioThread, "Thread: audio thread (id "},
        {Crash::systemLibraryThread, "Thread: thread of a system library (id "},
        {Crash::stackOverflowInAPlugin, "Thread: message thread, in the plug-in fx_overflow.so (id "},
        // The plug-in gave its thread a signal stack too small for the report.
        {Crash::stackOverflowOnAPluginThreadWith8KiBSignalStack,
         "Thread: thread of the plug-in fx_overflow.so (id "},
        {Crash::stackOverflowOnAPluginThreadWith4KiBSignalStack,
         "Thread: thread of the plug-in fx_overflow.so (id "},
    };
    for (const auto& c : cases)
    {
        if (c.crash == Crash::stackOverflowOnAPluginThreadWith4KiBSignalStack && !aReportFitsA4KiBSignalStack)
            continue;
        SCOPED_TRACE(::testing::Message() << c.line << " (case " << (int)c.crash << ")");
        const juce::TemporaryFile report;
        EXPECT_EXIT(crashAs(report.getFile(), c.crash), endedByTheCrash, "");
        const auto line = report.getFile().loadFileAsString();
        EXPECT_TRUE(line.startsWith(c.line)) << line;
        EXPECT_TRUE(line.endsWith(")\r\n")) << line;
        if (c.crash == Crash::ourWorker)
        {
            EXPECT_TRUE(line.contains(", named TnWorker)")) << line;
        }
    }
}

// Runs in the child: a thread overflows its stack; the whole crash report (the crash record's look-up, the
// thread line, the backtrace) runs on the thread's signal stack, which was filled with a mark beforehand,
// and then writes how much of it the report and the kernel's signal frame took. The signal stack is ours
// (a plug-in overflows the message thread's stack), or one of signalStackSize bytes a thread gave itself.
void overflowAndMeasure(const juce::File& report, size_t signalStackSize)
{
    reportDescriptor = ::open(report.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::PropertySet settings;
    PluginRestoreGuard guard(
        settings, [] { return true; }, report.getParentDirectory());
    static stack_t stack;
    static char ownStack[8192] __attribute__((aligned(16)));
    if (signalStackSize == 0)
    {
        SignalStack::prepareAndUseOnThisThread();
        sigaltstack(nullptr, &stack);
    }
    else
    {
        stack.ss_sp = ownStack;
        stack.ss_size = signalStackSize;
    }
    std::memset(stack.ss_sp, 0x5a, stack.ss_size);
    CrashHandler::install(
        [](int)
        {
            PluginRestoreGuard::recordFatalSignal();
            CrashHandler::writeThreadLine(reportDescriptor);
            CrashHandler::writeBacktrace(reportDescriptor);
            size_t untouched = 0;
            while (untouched < stack.ss_size && static_cast<const char*>(stack.ss_sp)[untouched] == 0x5a)
                ++untouched;
            char figure[32];
            const int length =
                std::snprintf(figure, sizeof(figure), "\nused %zu\n", stack.ss_size - untouched);
            (void)!::write(reportDescriptor, figure, (size_t)length);
        });
    if (signalStackSize == 0)
    {
        if (auto plugin = hostedFixture("fx_overflow"))
            plugin->setStateInformation("SETC", 4);
    }
    else
    {
        std::thread(
            []
            {
                sigaltstack(&stack, nullptr);
                overflowTheStack();
            })
            .join();
    }
    std::_Exit(3);
}

// The report of a crash needs a small part of our signal stack, which leaves room for a kernel's larger
// signal frame and for a report that grows. On a signal stack too small for it, as a plug-in may give its
// threads, the report runs on a stack of the handler's own and leaves that one to the kernel's frame.
TEST(CrashHandlerDeathTest, TheReportNeedsLittleOfTheSignalStack)
{
    for (const size_t signalStackSize : {(size_t)0, (size_t)8192, (size_t)4096})
    {
        const size_t size = signalStackSize == 0 ? SignalStack::size : signalStackSize;
        SCOPED_TRACE(signalStackSize == 0 ? "ours" : "one of " + std::to_string(size) + " bytes");
        const juce::TemporaryFile report;
        EXPECT_EXIT(overflowAndMeasure(report.getFile(), signalStackSize), endedByTheCrash, "");
        const auto text = report.getFile().loadFileAsString();
        EXPECT_TRUE(text.startsWith("Thread: ")) << text;
        ASSERT_TRUE(text.contains("\nused ")) << text;
        const auto used = text.fromLastOccurrenceOf("\nused ", false, false).getLargeIntValue();
        std::printf("The crash report used %lld of the signal stack's %zu bytes.\n", (long long)used, size);
        EXPECT_GT(used, 0);
        EXPECT_LT(used, (juce::int64)size / (signalStackSize == 0 ? 2 : 1));
    }
}

// Runs in the child: another thread sits in a library's constructor, holding the loader's lock, while this
// thread crashes; the report (the thread line and the backtrace) is written meanwhile.
void crashWhileALibraryLoads(const juce::File& report, const juce::File& begun, const juce::File& until)
{
    reportDescriptor = ::open(report.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    CrashHandler::install(
        [](int)
        {
            CrashHandler::writeThreadLine(reportDescriptor);
            CrashHandler::writeBacktrace(reportDescriptor);
        });
    setenv("TN_SLOW_CTOR_BEGUN", begun.getFullPathName().toRawUTF8(), 1);
    setenv("TN_SLOW_CTOR_UNTIL", until.getFullPathName().toRawUTF8(), 1);
    const auto library =
        juce::File(TN_VST_FIXTURE_DIR).getSiblingFile("slowctor").getChildFile("libtn_slowctor.so");
    std::thread([path = library.getFullPathName()] { dlopen(path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL); })
        .detach();
    for (int i = 0; i < 12000 && !begun.exists(); ++i)
        usleep(5000);
    if (!begun.exists())
        std::_Exit(3);
    crashHere();
    std::_Exit(3);
}

// A crash while another thread loads a library whose constructor takes its time: the report is written and
// the program ends at once, not once the load has ended (a load that never ends would leave a crashed
// program running, its audio and its windows too). The backtrace names the file of each address.
TEST(CrashHandlerDeathTest, TheReportWaitsForNoLibraryBeingLoaded)
{
    const juce::TemporaryFile report, begun, until;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        crashWhileALibraryLoads(report.getFile(), begun.getFile(), until.getFile());
    // The constructor holds the loader's lock for a minute unless told to go on.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i)
    {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            usleep(50000);
    }
    ASSERT_TRUE(until.getFile().create());
    if (!ended)
        waitpid(child, &status, 0);
    EXPECT_TRUE(ended) << "the report waited for the library's load to end";
    EXPECT_TRUE(endedByTheCrash(status)) << status;
    const auto text = report.getFile().loadFileAsString();
    EXPECT_TRUE(text.startsWith("Thread: message thread (id ")) << text;
    EXPECT_TRUE(text.contains("/tests_app(+0x")) << text;
}

// Runs in the child: a real fault in a function of a library linked with lld, reported as the program does.
[[noreturn]] void crashInALibraryLinkedWithLld(const juce::File& report, const juce::File& library)
{
    reportDescriptor = ::open(report.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CrashHandler::install([](int) { CrashHandler::writeBacktrace(reportDescriptor); });
    void* loaded = dlopen(library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    auto* fault = loaded != nullptr ? reinterpret_cast<void (*)()>(dlsym(loaded, "tnLldFault")) : nullptr;
    if (fault == nullptr)
        std::_Exit(3);
    fault();
    std::_Exit(3);
}

// The backtrace gives each address as a symbolizer takes it, whatever linker made the file: in a library
// linked with lld, whose code lies a page above its place in the file, addr2line names the function that
// faulted from the crash report's line alone.
TEST(CrashHandlerDeathTest, ASymbolizerNamesTheFaultingFunctionFromTheReport)
{
    const auto library =
        juce::File(TN_VST_FIXTURE_DIR).getSiblingFile("lld").getChildFile("libtn_lldfault.so");
    ASSERT_TRUE(library.existsAsFile());
    const juce::TemporaryFile report;
    EXPECT_EXIT(crashInALibraryLinkedWithLld(report.getFile(), library), endedByTheCrash, "");
    // The innermost line in the library: the faulting instruction's.
    juce::String address;
    for (const auto& line : juce::StringArray::fromLines(report.getFile().loadFileAsString()))
        if (address.isEmpty() && line.startsWith(library.getFullPathName() + "(+0x"))
            address = line.fromFirstOccurrenceOf("(+", false, false).upToFirstOccurrenceOf(")", false, false);
    ASSERT_TRUE(address.isNotEmpty()) << report.getFile().loadFileAsString();
    juce::ChildProcess symbolizer;
    if (!symbolizer.start(juce::StringArray{"addr2line", "-f", "-e", library.getFullPathName(), address}))
        GTEST_SKIP() << "addr2line could not be run";
    const auto named = symbolizer.readAllProcessOutput();
    EXPECT_EQ(juce::StringArray::fromLines(named)[0], "ownFault") << address << "\n" << named;
}

struct Mapping
{
    unsigned long begin = 0, end = 0;
    std::string access;
};

std::vector<Mapping> mappings()
{
    std::vector<Mapping> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
    {
        Mapping mapping;
        char access[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &mapping.begin, &mapping.end, access) == 3)
        {
            mapping.access = access;
            found.push_back(mapping);
        }
    }
    return found;
}

// Among the mappings that are new in after: a guard page that cannot be touched with a writable mapping
// right above it, the shape of a stack; its begin above the guard, or 0.
unsigned long newStack(const std::vector<Mapping>& before, const std::vector<Mapping>& after)
{
    const auto page = (unsigned long)sysconf(_SC_PAGESIZE);
    for (const auto& guard : after)
    {
        const bool isNew = std::none_of(before.begin(), before.end(),
                                        [&](const Mapping& old)
                                        { return old.begin == guard.begin && old.end == guard.end; });
        if (!isNew || guard.access.rfind("---", 0) != 0 || guard.end - guard.begin != page)
            continue;
        for (const auto& stack : after)
            if (stack.begin == guard.end && stack.access.rfind("rw", 0) == 0)
                return stack.begin;
    }
    return 0;
}

bool isMapped(unsigned long address)
{
    unsigned char resident = 0;
    return mincore(reinterpret_cast<void*>(address), 1, &resident) == 0 || errno != ENOMEM;
}

// Whether a page of the test program's own data (its writable part of the file, and the zeroed data
// right after it) cannot be read.
bool programDataHasAHole()
{
    char program[PATH_MAX] = {};
    if (realpath("/proc/self/exe", program) == nullptr)
        return false;
    std::ifstream maps("/proc/self/maps");
    bool inData = false;
    unsigned long end = 0;
    for (std::string line; std::getline(maps, line);)
    {
        unsigned long first = 0, last = 0;
        char access[5] = {};
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %*s %n", &first, &last, access, &pathAt) < 3)
            continue;
        const bool ours = pathAt > 0 && line.compare((size_t)pathAt, std::string::npos, program) == 0;
        const bool anonymous = pathAt == 0 || (size_t)pathAt >= line.size();
        if ((ours && access[1] == 'w') || (inData && first == end && (ours || anonymous)))
        {
            if (access[0] != 'r')
                return true;
            inData = true;
            end = last;
        }
        else
            inData = false;
    }
    return false;
}

// A fault in reading what a plug-in handed over (its chunk, at an address nothing is mapped at, or running
// past the end of what is) is no crash: nothing is reported, it ends only that copy, and the handler stays
// the process's for the next one.
TEST(CrashHandler, AFaultReadingWhatAPluginHandedOverEndsOnlyThatCopy)
{
    static std::atomic<int> reports{0};
    reports = 0;
    CrashHandler::install([](int) { ++reports; });
    const auto page = (size_t)sysconf(_SC_PAGESIZE);
    auto* pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    std::vector<char> copied(2 * page);
    EXPECT_FALSE(GuardedCopy::copy(copied.data(), reinterpret_cast<const void*>(0x10), 4096));
    EXPECT_FALSE(GuardedCopy::copy(copied.data(), pages, 2 * page));
    EXPECT_EQ(reports.load(), 0);
    const char word[4] = {'G', 'O', 'O', 'D'};
    EXPECT_TRUE(GuardedCopy::copy(copied.data(), word, sizeof(word)));
    EXPECT_EQ(std::memcmp(copied.data(), word, sizeof(word)), 0);
    EXPECT_EQ(reports.load(), 0);
    CrashHandler::uninstall();
    munmap(pages, 2 * page);
}

// The handler's stack of last resort is the handler's alone: installing maps it, outside the program's own
// data (a leak checker scans that data, and would fault on a guard page there), and removing the last
// handler unmaps it, so that a plug-in's library a host loads and unloads again leaves nothing mapped.
TEST(CrashHandler, RemovingTheLastHandlerLeavesNothingMapped)
{
    const auto before = mappings();
    CrashHandler::install([](int) {});
    CrashHandler::install([](int) {});
    EXPECT_FALSE(programDataHasAHole());
    const auto stack = newStack(before, mappings());
    ASSERT_NE(stack, 0ul) << "installing mapped no stack of last resort";
    const auto guard = stack - (unsigned long)sysconf(_SC_PAGESIZE);
    CrashHandler::uninstall();
    EXPECT_TRUE(isMapped(stack)) << "one handler is still installed";
    CrashHandler::uninstall();
    EXPECT_FALSE(isMapped(stack));
    EXPECT_FALSE(isMapped(guard));
}
} // namespace

// A crash on another thread as the program ends: its report asks the framework's message manager which thread
// is the message thread only while that stands. Reports that looked before the end was marked are over before
// the manager goes; later ones do not ask it. A sanitizer tells a read of the manager the deletion races.
TEST(CrashHandler, AReportOnAnotherThreadAsTheFrameworkEndsReadsNoMessageManagerThatGoes)
{
    juce::MessageManager::getInstance();
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> reports{0};
    std::thread reporter(
        [&]
        {
            while (!stop.load())
            {
                CrashHandler::writeThreadLine(devNull);
                reports.fetch_add(1, std::memory_order_relaxed); // orders nothing between the threads
            }
        });
    const auto waitForReports = [&](int count)
    {
        const int from = reports.load(std::memory_order_relaxed);
        while (reports.load(std::memory_order_relaxed) < from + count)
            std::this_thread::yield();
    };
    waitForReports(20);
    CrashHandler::frameworkEnding();
    juce::MessageManager::deleteInstance();
    waitForReports(20);
    stop = true;
    reporter.join();
    close(devNull);
    juce::MessageManager::getInstance(); // for the tests after this one in the same process
}
