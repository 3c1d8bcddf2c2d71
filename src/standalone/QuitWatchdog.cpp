#include "standalone/QuitWatchdog.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <semaphore.h>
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

std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
    lastBeat.store(now());
}

std::int64_t QuitWatchdog::millisecondsSinceBeat()
{
    return now() - lastBeat.load();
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
