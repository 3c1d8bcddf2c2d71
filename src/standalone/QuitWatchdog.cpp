#include "standalone/QuitWatchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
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
std::atomic<pid_t> messageThread{0};
std::atomic<std::int64_t> lastBeat{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "read next to a signal handler");
std::mutex saverLock;
std::function<void()> currentSaver;

pid_t callingThread()
{
    return (pid_t)syscall(SYS_gettid);
}

// How long the thread has waited for a processor while ready to run, in milliseconds (the kernel's
// scheduler statistics); 0 where the kernel keeps none. A read that fails gives the last one that did not,
// so that a lost reading never looks like a jump of the thread's own clock.
std::int64_t waitedForProcessorMs(pid_t thread)
{
    static std::atomic<std::int64_t> lastRead{0};
    if (thread == 0)
        return 0;
    char path[64], text[96] = {};
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/schedstat", (int)thread);
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return lastRead.load();
    const auto got = read(file, text, sizeof(text) - 1);
    close(file);
    long long onProcessor = 0, waitingNs = 0; // the first two of the file's three numbers
    if (got <= 0 || std::sscanf(text, "%lld %lld", &onProcessor, &waitingNs) != 2)
        return lastRead.load();
    const std::int64_t waited = waitingNs / 1000000;
    // The counter only grows: the larger of two readings taken at once on two threads is the later.
    auto seen = lastRead.load();
    while (waited > seen && !lastRead.compare_exchange_weak(seen, waited))
    {
    }
    return std::max(waited, seen);
}

// A thread's own clock: the steady clock less the time the thread waited for a processor. Time it runs
// or is blocked counts, so a plug-in that holds it (asleep, waiting or looping) is met as on an idle
// machine; where the kernel keeps no statistics this is the steady clock.
std::int64_t ownMs(pid_t thread)
{
    const auto steady = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    return steady - waitedForProcessorMs(thread);
}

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

    std::atomic<bool> saved{false};
    std::thread(
        [&saved]
        {
            runSaver();
            saved = true;
        })
        .detach();
    for (int waited = 0; waited < saveLimitMs && !saved; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    _exit(0);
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

void QuitWatchdog::arm()
{
    if (started.load() && !isArmed.exchange(true))
        sem_post(&armed);
}

void QuitWatchdog::beat()
{
    lastBeat.store(ownMs(messageThread));
}

std::int64_t QuitWatchdog::millisecondsSinceBeat()
{
    return ownMs(messageThread) - lastBeat.load();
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
