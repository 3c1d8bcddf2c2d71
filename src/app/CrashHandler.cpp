#include "app/CrashHandler.h"

#include "core/SignalSafeWrite.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace
{
const int handledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};
constexpr int numHandled = (int)(sizeof(handledSignals) / sizeof(handledSignals[0]));

struct sigaction previous[numHandled];
std::atomic<CrashHandler::ReportFunction> reportFunction{nullptr};
std::mutex installLock;
int installCount = 0;

int indexOf(int signalNumber)
{
    for (int i = 0; i < numHandled; ++i)
        if (handledSignals[i] == signalNumber)
            return i;
    return -1;
}

void handleSignal(int signalNumber, siginfo_t* info, void* context)
{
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
} // namespace

void CrashHandler::install(ReportFunction report)
{
    const std::lock_guard<std::mutex> guard(installLock);
    reportFunction = report;
    if (installCount++ > 0)
        return;

    // backtrace() loads its unwinder on first use, which is not safe inside a signal handler.
    void* frames[2];
    backtrace(frames, 2);

    struct sigaction action = {};
    action.sa_sigaction = handleSignal;
    action.sa_flags = SA_SIGINFO;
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
}

void CrashHandler::writeThreadLine(int fileDescriptor)
{
    // Built by hand: the formatting functions of the C library are not safe in a signal handler.
    char line[64] = "Thread: ";
    size_t length = 8;
    char digits[24];
    int count = 0;
    for (auto id = (unsigned long)::syscall(SYS_gettid); count == 0 || id > 0; id /= 10)
        digits[count++] = (char)('0' + id % 10);
    while (count > 0)
        line[length++] = digits[--count];
    char name[17] = {};
    if (::prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && name[0] != 0)
    {
        line[length++] = ' ';
        for (int i = 0; i < 16 && name[i] != 0; ++i)
            line[length++] = name[i];
    }
    line[length++] = '\r';
    line[length++] = '\n';
    writeAllBytes(fileDescriptor, line, length);
}

void CrashHandler::writeBacktrace(int fileDescriptor)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fileDescriptor);
}
