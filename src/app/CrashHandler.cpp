#include "app/CrashHandler.h"

#include "core/AudioThreads.h"
#include "core/EmergencyStack.h"
#include "core/ExecutableMappings.h"
#include "core/FaultAddress.h"
#include "core/GuardedCopy.h"
#include "core/LibraryCode.h"
#include "core/LinkTimeAddress.h"
#include "core/SignalSafeWrite.h"
#include "hosting/vst2/PluginLibraryCode.h"

#include <juce_events/juce_events.h>

#include <execinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{
const int handledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};
constexpr int numHandled = (int)(sizeof(handledSignals) / sizeof(handledSignals[0]));

struct sigaction previous[numHandled];
std::atomic<CrashHandler::ReportFunction> reportFunction{nullptr};
std::mutex installLock;
int installCount = 0;

// The program's own code (or, in the plug-in, the library's), to tell a thread it started.
LibraryCode ownCode;

// The process the handler reports for. A child a plug-in forks inherits the handler, the records and their
// paths, but none of its crashes is the program's.
std::atomic<long> ownProcess{0};

// Set once the framework's message manager is about to go, with the message thread it had.
std::atomic<bool> frameworkGoing{false};
std::atomic<juce::Thread::ThreadID> lastMessageThread{nullptr};
// Reports between their look at frameworkGoing and the end of their read of the manager: the framework's
// end waits for them, so that a report that looked just before the end was marked reads no deleted manager.
std::atomic<int> managerReaders{0};

// Reads the framework's note of the message thread without its lock, which the crashing thread may hold.
bool isMessageThread()
{
    const auto self = juce::Thread::getCurrentThreadId();
    ++managerReaders;
    bool result = false;
    if (frameworkGoing.load())
        result = lastMessageThread.load() == self;
    else if (auto* manager = juce::MessageManager::getInstanceWithoutCreating())
        result = manager->getCurrentMessageThread() == self;
    --managerReaders;
    return result;
}

// A line of the report, cut short where it would not fit with its line end.
struct Line
{
    static constexpr size_t capacity = 1024;
    char text[capacity + 2];
    size_t length = 0;

    void add(const char* part)
    {
        while (*part != 0 && length < capacity)
            text[length++] = *part++;
    }
    void addNumber(unsigned long number, unsigned base = 10)
    {
        char digits[24];
        int count = 0;
        do
            digits[count++] = "0123456789abcdef"[number % base];
        while ((number /= base) > 0);
        while (count > 0 && length < capacity)
            text[length++] = digits[--count];
    }
};

// Ends a thread line with the thread's id and name, and the line end.
void addIdAndName(Line& line)
{
    line.add(" (id ");
    line.addNumber((unsigned long)::syscall(SYS_gettid));
    char name[17] = {};
    if (::prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && name[0] != 0)
    {
        line.add(", named ");
        line.add(name);
    }
    line.add(")");
    line.text[line.length++] = '\r';
    line.text[line.length++] = '\n';
}

int indexOf(int signalNumber)
{
    for (int i = 0; i < numHandled; ++i)
        if (handledSignals[i] == signalNumber)
            return i;
    return -1;
}

struct Signal
{
    int number;
    siginfo_t* info;
    void* context;
};

void handle(void* what)
{
    const auto& signal = *static_cast<const Signal*>(what);
    const int signalNumber = signal.number;
    siginfo_t* const info = signal.info;
    const bool fault = signalNumber == SIGSEGV || signalNumber == SIGBUS;
    FaultAddress::note(signal.context, fault && info != nullptr ? info->si_addr : nullptr);
    if (auto report = reportFunction.load())
        report(signalNumber);

    const int index = indexOf(signalNumber);
    if (index < 0)
        return;

    // Put the earlier handler back and let it see the signal: a fault raised by the faulting
    // instruction comes again when we return; a signal that was sent (abort, kill) is sent again.
    sigaction(signalNumber, &previous[index], nullptr);
    if (info == nullptr || info->si_code <= 0 || signalNumber == SIGABRT)
        raise(signalNumber);
}

// As little as can be before the report has its room: a thread's signal stack may have only a few hundred
// bytes left below the kernel's signal frame.
void handleSignal(int signalNumber, siginfo_t* info, void* context)
{
    // A forked child's crash, however it was forked (the C library's fork, vfork, a system call of its own):
    // it writes nothing of ours, not even to memory a vfork shares, and ends as it would without us.
    const long process = ::syscall(SYS_getpid);
    if (process != ownProcess.load())
    {
        // Sent again to the process: raise() asks the C library for the thread's id, which a child forked
        // by a system call of its own does not have.
        sigaction(signalNumber, &previous[indexOf(signalNumber)], nullptr);
        if (info == nullptr || info->si_code <= 0 || signalNumber == SIGABRT)
            ::syscall(SYS_kill, process, signalNumber);
        return;
    }
    // What a plug-in handed over could not be read: no crash, so no report and no other handler. The copy
    // ends without it, and its caller tells the user.
    if (GuardedCopy::isFaultOfCopy(signalNumber, info))
        GuardedCopy::jumpBackIntoCopy();
    Signal signal{signalNumber, info, context};
    EmergencyStack::runWithRoom(&handle, &signal);
}
} // namespace

void CrashHandler::install(ReportFunction report)
{
    const std::lock_guard<std::mutex> guard(installLock);
    reportFunction = report;
    ownProcess = (long)::syscall(SYS_getpid);
    if (installCount++ > 0)
        return;
    frameworkGoing = false; // a plug-in's library that starts the framework again, after its last end

    // backtrace() loads its unwinder on first use, which is not safe inside a signal handler.
    void* frames[2];
    backtrace(frames, 2);
    ownCode = LibraryCode::containing(reinterpret_cast<const void*>(&handleSignal));
    EmergencyStack::prepare();

    struct sigaction action = {};
    action.sa_sigaction = handleSignal;
    // On the thread's own signal stack where it has one (see SignalStack): a thread that overflowed its
    // stack has no room left on it for the handler.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < numHandled; ++i)
        sigaction(handledSignals[i], &action, &previous[i]);
}

void CrashHandler::uninstall()
{
    const std::lock_guard<std::mutex> guard(installLock);
    if (installCount == 0 || --installCount > 0)
        return;

    for (int i = 0; i < numHandled; ++i)
    {
        struct sigaction current = {};
        sigaction(handledSignals[i], nullptr, &current);
        if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == handleSignal)
            sigaction(handledSignals[i], &previous[i], nullptr);
    }
    reportFunction = nullptr;
    EmergencyStack::release();
}

void CrashHandler::frameworkEnding()
{
    lastMessageThread = juce::Thread::getCurrentThreadId();
    frameworkGoing = true;
    // A reader takes a few loads and never blocks; the bound only keeps a stopped one from holding the end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (managerReaders.load() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

void CrashHandler::writeThreadLine(int fileDescriptor, const char* heading)
{
    // A thread whose code was unloaded under it: its stack cannot be walked, but what it is can be told.
    if (!FaultAddress::isInLoadedCode())
    {
        Line line;
        line.add(heading);
        line.add("Thread: ");
        line.add(isMessageThread()           ? "message thread"
                 : AudioThreads::isCurrent() ? "audio thread"
                                             : "thread");
        void* at[1] = {const_cast<void*>(FaultAddress::instruction())};
        const int unloaded = PluginLibraryCode::findUnloaded(at[0]);
        line.add(unloaded >= 0 ? ", in the unloaded plug-in " : ", in code that is no longer loaded");
        if (unloaded >= 0)
            line.add(PluginLibraryCode::fileName(unloaded));
        addIdAndName(line);
        writeAllBytes(fileDescriptor, line.text, line.length);
        return;
    }
    void* stack[128];
    const int depth = backtrace(stack, 128);
    // The thread's own frames begin after this report and the handler (ours) and the system's return
    // from the handler. A sanitizer's wrapper of backtrace() may come before our frames.
    int first = 0;
    while (first < depth && !ownCode.contains(stack[first]))
        ++first;
    while (first < depth && ownCode.contains(stack[first]))
        ++first;
    void* const* frames = stack + first + 1;
    const int count = depth - first - 1;
    // The plug-in whose call created the thread, or a thread that created it, where it runs no code of
    // ours: a library that only came during another plug-in's call is not that one's on it.
    const int lineage = count > 0 ? PluginLibraryCode::findCreator(frames, count) : -1;
    // Who started the thread: the outermost frame that is ours or a plug-in's (the system's thread
    // start and the C++ library's come before it).
    int startedByPlugin = -1;
    bool startedByUs = false;
    for (int i = count - 1; i >= 0 && startedByPlugin < 0 && !startedByUs; --i)
    {
        startedByPlugin = PluginLibraryCode::find(&frames[i], 1, false, lineage);
        startedByUs = startedByPlugin < 0 && ownCode.contains(frames[i]);
    }
    // A thread that runs no code of ours or of a plug-in's: a plug-in's call may have created it.
    if (startedByPlugin < 0 && !startedByUs)
        startedByPlugin = lineage;
    // The plug-in the crash is blamed on: the call the thread is inside first (see PluginLibraryCode).
    int inPlugin = -1;
    if (count > 0 && PluginLibraryCode::findOwnersOfThread(frames, count, &inPlugin, 1, false) == 0)
        inPlugin = -1;

    // Built by hand: the formatting functions of the C library are not safe in a signal handler.
    Line line;
    line.add(heading);
    line.add("Thread: ");
    if (isMessageThread())
        line.add("message thread");
    else if (AudioThreads::isCurrent())
        line.add("audio thread");
    else if (startedByPlugin >= 0)
    {
        line.add("thread of the plug-in ");
        line.add(PluginLibraryCode::fileName(startedByPlugin));
        if (inPlugin == startedByPlugin)
            inPlugin = -1;
    }
    else
        line.add(startedByUs ? "worker thread" : "thread of a system library");
    if (inPlugin >= 0)
    {
        line.add(", in the plug-in ");
        line.add(PluginLibraryCode::fileName(inPlugin));
    }
    addIdAndName(line);
    writeAllBytes(fileDescriptor, line.text, line.length);
}

void CrashHandler::writeBacktrace(int fileDescriptor)
{
    if (!FaultAddress::isInLoadedCode())
        return;
    void* frames[64];
    const int count = backtrace(frames, 64);
    // Each address with the file that holds it, from the kernel's list of mappings, and the address there
    // that a symbolizer takes (the link-time one, from the file's program headers), for it to name later:
    // naming it here (dladdr) waits for the loader's lock, which a thread in a library's constructor holds
    // for as long as that runs. Where the file cannot tell (replaced since), the place in the file.
    for (int i = 0; i < count; ++i)
    {
        Line line;
        char path[Line::capacity / 2];
        unsigned long offset = 0, device = 0, inode = 0, linked = 0;
        if (ExecutableMappings::findFileHolding(frames[i], path, sizeof(path), offset, device, inode))
        {
            const bool known = LinkTimeAddress::ofPlaceInFile(path, device, inode, offset, linked);
            line.add(path);
            line.add(known ? "(+0x" : "(at 0x");
            line.addNumber(known ? linked : offset, 16);
            line.add(known ? ") " : " in the file) ");
        }
        line.add("[0x");
        line.addNumber((unsigned long)frames[i], 16);
        line.add("]");
        line.text[line.length++] = '\n';
        writeAllBytes(fileDescriptor, line.text, line.length);
    }
}
