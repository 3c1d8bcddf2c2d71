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

sem_t armed;
std::atomic<bool> started{false}, isArmed{false};
std::mutex saverLock;
std::function<void()> currentSaver;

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
    std::this_thread::sleep_for(std::chrono::milliseconds(graceMs));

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
    sem_init(&armed, 0, 0);
    std::thread(watch, graceMs).detach();
}

void QuitWatchdog::arm()
{
    if (started.load() && !isArmed.exchange(true))
        sem_post(&armed);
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
