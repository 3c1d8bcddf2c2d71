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
// Each step of the save (a file written) may take this long of the saver's own time: a slow disk that
// finishes a file within it saves everything, one that does not answer (or a lock the stuck thread keeps)
// ends the save here, and the cut is told.
constexpr int saveStepLimitMs = 10000;
constexpr int loopBeatMs = 200;
// How often the stillness is asked for before a quit, so that it is timed from close after each beat.
constexpr long lookBeforeQuitNs = 100000000;

sem_t armed;
std::atomic<bool> started{false}, isArmed{false};
std::atomic<QuitWatchdog::Request> armedBy{QuitWatchdog::Request::quit};
std::mutex saverLock, cutLock, statusLock;
std::function<int()> currentSaver, currentCut, currentStatus;
std::atomic<std::uint64_t> saverSteps{0};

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

int runCut()
{
    const std::lock_guard<std::mutex> lock(cutLock);
    return currentCut ? currentCut() : 1;
}

int statusNow(int saved)
{
    const std::lock_guard<std::mutex> lock(statusLock);
    return currentStatus ? currentStatus() : saved;
}

// Runs the task on a thread of its own until it answers, or until one of its steps (saverMovedOn) has had
// saveStepLimitMs of that thread's own time: whether it answered, with its answer. Until the thread has said
// who it is it has not run, so none of its time has passed.
bool runWithinLimit(int (*task)(), int& answer)
{
    struct Run
    {
        std::atomic<bool> done{false};
        std::atomic<int> answer{0};
        std::atomic<pid_t> thread{0};
    };
    // Left to the thread should it never answer: the process ends meanwhile.
    auto* run = new Run;
    std::thread(
        [run, task]
        {
            SignalStack::prepareAndUseOnThisThread();
            run->thread = callingThread();
            run->answer = task();
            run->done = true;
        })
        .detach();
    while (run->thread.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto steps = saverSteps.load();
    std::optional<TaskOwnTime> spent(std::in_place, run->thread.load());
    while (!run->done && spent->elapsedMs() < saveStepLimitMs)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (const auto now = saverSteps.load(); now != steps)
        {
            steps = now;
            spent.emplace(run->thread.load());
        }
    }
    if (!run->done)
        return false;
    answer = run->answer;
    delete run;
    return true;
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
    // slow, not held. A save cut at its limit is told, and what tells it has a limit too.
    int status = 0;
    if (!runWithinLimit(runSaver, status))
    {
        if (!runWithinLimit(runCut, status))
            status = 1;
        _exit(status);
    }
    // A message thread that moved on while the save ran (what held it answered again) goes on with its own
    // end, which may yet save what the held save could not: it ends the process itself, unless it stands
    // still for the grace time again.
    while (QuitWatchdog::millisecondsSinceBeat() < graceMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    _exit(statusNow(status));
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

void QuitWatchdog::setSaver(std::function<int()> saver, std::function<int()> whenCut,
                            std::function<int()> status)
{
    const std::lock_guard<std::mutex> lock(saverLock);
    const std::lock_guard<std::mutex> cut(cutLock);
    const std::lock_guard<std::mutex> now(statusLock);
    currentSaver = std::move(saver);
    currentCut = std::move(whenCut);
    currentStatus = std::move(status);
}

void QuitWatchdog::clearSaver()
{
    setSaver({}, {}, {});
}

void QuitWatchdog::saverMovedOn()
{
    saverSteps.fetch_add(1);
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
