#include "standalone/QuitWatchdog.h"

#include "core/SignalStack.h"
#include "platform/TaskOwnTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <semaphore.h>
#include <sys/syscall.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace
{
// The saver may itself wait on something the stuck thread holds: the process ends after this at the latest.
constexpr int saveLimitMs = 3000;
constexpr int loopBeatMs = 200;
// How often the stillness is asked for before a quit, so that it is timed from close after each beat.
constexpr long lookBeforeQuitNs = 100000000;

sem_t armed;
std::atomic<bool> started{false}, isArmed{false};
std::atomic<QuitWatchdog::Request> armedBy{QuitWatchdog::Request::quit};
std::mutex saverLock;
std::function<int()> currentSaver;

pid_t callingThread()
{
    return (pid_t)syscall(SYS_gettid);
}

std::atomic<pid_t> messageThread{0};
// Beats are only counted on the message thread. Whoever asks for the stillness times it from the first
// question after a beat on the message thread's own time, which leaves out its waits for a processor: also
// the wait that goes on as it is asked, which the kernel's figures hold only once it has ended.
std::atomic<std::uint64_t> beats{0};
std::mutex stillLock;
std::uint64_t beatsSeen = 0;          // guarded by stillLock
std::optional<TaskOwnTime> sinceBeat; // guarded by stillLock

int runSaver()
{
    const std::lock_guard<std::mutex> lock(saverLock);
    return currentSaver ? currentSaver() : 0;
}

bool waitForArming()
{
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += lookBeforeQuitNs;
    if (until.tv_nsec >= 1000000000)
    {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000;
    }
    // On the steady clock: a change of the wall clock neither stops nor hurries the looks.
    return sem_clockwait(&armed, CLOCK_MONOTONIC, &until) == 0;
}

void watch(int graceMs)
{
    SignalStack::prepareAndUseOnThisThread();
    while (!waitForArming())
        QuitWatchdog::millisecondsSinceBeat();
    for (;;)
    {
        const auto still = QuitWatchdog::millisecondsSinceBeat();
        if (still >= graceMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(graceMs - still, 100)));
    }

    // The save's limit is on the saver's own time: a save that only waits its turn on a busy machine is
    // slow, not held. Until the thread has said who it is it has not run, so none of its time has passed.
    std::atomic<bool> saved{false};
    std::atomic<int> status{0};
    std::atomic<pid_t> saver{0};
    std::thread(
        [&saved, &status, &saver]
        {
            SignalStack::prepareAndUseOnThisThread();
            saver = callingThread();
            status = runSaver();
            saved = true;
        })
        .detach();
    while (saver.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TaskOwnTime spent(saver.load());
    while (!saved && spent.elapsedMs() < saveLimitMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    _exit(saved ? status.load() : 0);
}
} // namespace

void QuitWatchdog::start(int graceMs)
{
    if (started.exchange(true))
        return;
    messageThread = callingThread();
    beat();
    sem_init(&armed, 0, 0);
    std::thread(watch, graceMs).detach();
}

void QuitWatchdog::arm(Request request)
{
    if (!started.load() || isArmed.exchange(true))
        return;
    armedBy = request;
    sem_post(&armed);
}

QuitWatchdog::Request QuitWatchdog::firstRequest()
{
    return armedBy.load();
}

void QuitWatchdog::beat()
{
    beats.fetch_add(1);
}

std::int64_t QuitWatchdog::millisecondsSinceBeat()
{
    const std::lock_guard<std::mutex> lock(stillLock);
    const auto counted = beats.load();
    if (!sinceBeat || counted != beatsSeen)
    {
        beatsSeen = counted;
        sinceBeat.emplace(messageThread.load());
    }
    return sinceBeat->elapsedMs();
}

void QuitWatchdog::setSaver(std::function<int()> saver)
{
    const std::lock_guard<std::mutex> lock(saverLock);
    currentSaver = std::move(saver);
}

void QuitWatchdog::clearSaver()
{
    setSaver({});
}

QuitWatchdog::LoopHeartbeat::LoopHeartbeat()
{
    beat();
    startTimer(loopBeatMs);
}

QuitWatchdog::LoopHeartbeat::~LoopHeartbeat()
{
    stopTimer();
}

void QuitWatchdog::LoopHeartbeat::timerCallback()
{
    beat();
}
