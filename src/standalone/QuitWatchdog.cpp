#include "standalone/QuitWatchdog.h"

#include "platform/SchedulerFigures.h"
#include "platform/TaskOwnTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <semaphore.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
// The saver may itself wait on something the stuck thread holds: the process ends after this at the latest.
constexpr int saveLimitMs = 3000;
constexpr int loopBeatMs = 200;

sem_t armed;
std::atomic<bool> started{false}, isArmed{false};
std::atomic<std::int64_t> lastBeat{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "read next to a signal handler");
std::mutex saverLock;
std::function<void()> currentSaver;

pid_t callingThread()
{
    return (pid_t)syscall(SYS_gettid);
}

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A thread's own clock: the steady clock less the time the thread waited for a processor. Time it runs
// or is blocked counts, so a plug-in that holds it (asleep, waiting or looping) is met as on an idle
// machine; where the kernel keeps no statistics this is the steady clock.
struct ThreadClock
{
    std::atomic<pid_t> thread{0};
    std::atomic<std::int64_t> lastWaitedMs{0};

    // How long the thread has waited for a processor. A read that fails gives the last one that did not,
    // so that a lost reading never looks like a jump of the thread's own clock.
    std::int64_t waitedMs()
    {
        SchedulerFigures figures;
        if (!SchedulerFigures::read(thread.load(), figures))
            return lastWaitedMs.load();
        const std::int64_t waited = figures.waitedNs / 1000000;
        // The figure only grows: the larger of two readings taken at once on two threads is the later.
        auto seen = lastWaitedMs.load();
        while (waited > seen && !lastWaitedMs.compare_exchange_weak(seen, waited))
        {
        }
        return std::max(waited, seen);
    }

    std::int64_t nowMs() { return steadyMs() - waitedMs(); }
};

ThreadClock messageThreadClock;

void runSaver()
{
    const std::lock_guard<std::mutex> lock(saverLock);
    if (currentSaver)
        currentSaver();
}

void watch(int graceMs)
{
    while (sem_wait(&armed) != 0)
    {
    }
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
    std::atomic<pid_t> saver{0};
    std::thread(
        [&saved, &saver]
        {
            saver = callingThread();
            runSaver();
            saved = true;
        })
        .detach();
    while (saver.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TaskOwnTime spent(saver.load());
    while (!saved && spent.elapsedMs() < saveLimitMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    _exit(0);
}
} // namespace

void QuitWatchdog::start(int graceMs)
{
    if (started.exchange(true))
        return;
    messageThreadClock.thread = callingThread();
    beat();
    sem_init(&armed, 0, 0);
    std::thread(watch, graceMs).detach();
}

void QuitWatchdog::arm()
{
    if (started.load() && !isArmed.exchange(true))
        sem_post(&armed);
}

void QuitWatchdog::beat()
{
    lastBeat.store(messageThreadClock.nowMs());
}

std::int64_t QuitWatchdog::millisecondsSinceBeat()
{
    return messageThreadClock.nowMs() - lastBeat.load();
}

void QuitWatchdog::setSaver(std::function<void()> saver)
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
