#include "standalone/QuitWatchdog.h"
#include "platform/SchedulerFigures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// How long the calling thread has waited for a processor, in milliseconds (-1 where the kernel keeps none).
long long waitedForProcessorMs()
{
    long long onProcessor = 0, waitingNs = 0;
    FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    const bool read = file != nullptr && std::fscanf(file, "%lld %lld", &onProcessor, &waitingNs) == 2;
    if (file != nullptr)
        std::fclose(file);
    return read ? waitingNs / 1000000 : -1;
}

// In a child process of its own (the watchdog is the process's): the message thread shares one processor
// with a busy thread until it has waited a while for it, beats, and then can open no more files. How much
// more the watchdog then calls stillness than the time since the beat is the child's exit status, in tenths
// of a second (up to 25.4 s).
int stillnessBeyondTheTimeSinceTheBeatTenths()
{
    const pid_t child = fork();
    if (child == 0)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof(one), &one);
        QuitWatchdog::start(600000);
        std::atomic<bool> busy{true};
        std::thread loop( // on the same processor: a thread takes its creator's
            [&busy]
            {
                while (busy)
                {
                }
            });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitedForProcessorMs() < 2000 && std::chrono::steady_clock::now() < until)
        {
        }
        busy = false;
        loop.join();
        if (waitedForProcessorMs() < 2000)
            _exit(255);
        QuitWatchdog::beat();
        const auto beaten = std::chrono::steady_clock::now();
        while (open("/dev/null", O_RDONLY) >= 0)
        {
        }
        const auto still = QuitWatchdog::millisecondsSinceBeat();
        // Running out of files takes a while on a busy machine, and the waits meanwhile cannot be read.
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - beaten)
                .count();
        _exit((int)std::clamp<std::int64_t>((still - since) / 100, 0, 254));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child process of its own (the watchdog is the process's): the message thread beats and then only
// spins, at the lowest priority on a processor shared with busy threads, so that each turn it gets comes
// after a long wait, until it has waited 5 s in all. Another thread reads the stillness meanwhile and
// compares it with the message thread's own time since the beat, which is its time on a processor. The
// exit status is the largest excess seen, in hundredths of a second (up to 2.54 s), or 255 when no single
// wait lasted a second.
int stillnessBeyondOwnTimeWhileWaitingHundredths()
{
    const pid_t child = fork();
    if (child == 0)
    {
        QuitWatchdog::start(600000);
        const auto messageThread = (pid_t)syscall(SYS_gettid);
        std::atomic<bool> beaten{false}, done{false};
        std::int64_t excessMs = 0, longestWaitMs = 0;
        std::thread reader( // made before the message thread is pinned, so it runs elsewhere
            [&]
            {
                while (!beaten)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                SchedulerFigures atBeat, last;
                SchedulerFigures::read(messageThread, atBeat);
                last = atBeat;
                auto movedAt = std::chrono::steady_clock::now();
                while (!done)
                {
                    const auto still = QuitWatchdog::millisecondsSinceBeat();
                    SchedulerFigures now;
                    if (SchedulerFigures::read(messageThread, now))
                    {
                        const auto ownMs = (now.ranNs - atBeat.ranNs) / 1000000;
                        excessMs = std::max<std::int64_t>(excessMs, still - ownMs);
                        // The figures stand still while the thread waits for its turn.
                        const auto at = std::chrono::steady_clock::now();
                        if (now.ranNs != last.ranNs || now.waitedNs != last.waitedNs)
                            movedAt = at;
                        else if (now.runnable)
                            longestWaitMs = std::max<std::int64_t>(
                                longestWaitMs,
                                std::chrono::duration_cast<std::chrono::milliseconds>(at - movedAt).count());
                        last = now;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof(one), &one);
        std::atomic<bool> busy{true};
        std::vector<std::thread> loops; // on the same processor: a thread takes its creator's
        for (int i = 0; i < 6; ++i)
            loops.emplace_back(
                [&busy]
                {
                    while (busy)
                    {
                    }
                });
        setpriority(PRIO_PROCESS, (id_t)messageThread, 19);
        const auto waitedBefore = waitedForProcessorMs();
        QuitWatchdog::beat();
        beaten = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (waitedForProcessorMs() - waitedBefore < 5000 && std::chrono::steady_clock::now() < until)
        {
        }
        done = true;
        reader.join();
        busy = false;
        for (auto& loop : loops)
            loop.join();
        _exit(longestWaitMs < 1000 ? 255 : (int)std::clamp<std::int64_t>(excessMs / 10, 0, 254));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child process of its own (the watchdog ends the process): a quit is asked for while the message
// thread stands still, and the watchdog's save runs save. Answers whether the child ended within
// deadlineMs, whether the save returned, whether the cut was told (which answers the status 3), how long
// the child ran on the clock, and its exit status.
constexpr int statusOfTheCut = 3;

struct HeldQuit
{
    bool ended = false, saved = false, cutTold = false;
    std::int64_t tookMs = 0;
    int status = -1;
};

HeldQuit quitHeldWhileSaving(void (*save)(), int deadlineMs = 300000)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const auto began = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeFds[0]);
        const int savedFd = pipeFds[1];
        QuitWatchdog::start(100);
        QuitWatchdog::setSaver(
            [save, savedFd]
            {
                save();
                (void)!write(savedFd, "s", 1);
                return 0;
            },
            [savedFd]
            {
                (void)!write(savedFd, "c", 1);
                return statusOfTheCut;
            });
        QuitWatchdog::arm();
        for (;;)
            pause();
    }
    close(pipeFds[1]);
    HeldQuit held;
    int status = 0;
    while (!(held.ended = waitpid(child, &status, WNOHANG) == child) &&
           std::chrono::steady_clock::now() - began < std::chrono::milliseconds(deadlineMs))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    held.tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
            .count();
    if (!held.ended)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    held.status = held.ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char bytes[2] = {};
    const auto count = read(pipeFds[0], bytes, sizeof(bytes));
    for (ssize_t i = 0; i < count; ++i)
    {
        held.saved = held.saved || bytes[i] == 's';
        held.cutTold = held.cutTold || bytes[i] == 'c';
    }
    close(pipeFds[0]);
    return held;
}

// A save on a crowded processor at the lowest priority: it works on until it has waited for a processor
// longer than the save's limit, on the clock, while its own time stays a fraction of a second.
void starvedSave()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof(one), &one);
    std::atomic<bool> busy{true};
    std::thread loop( // on the same processor: a thread takes its creator's
        [&busy]
        {
            while (busy)
            {
            }
        });
    setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 19);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (waitedForProcessorMs() < 5000 && std::chrono::steady_clock::now() < until)
    {
    }
    busy = false;
    loop.join();
}

// A save that moves on from file to file, each taking four seconds: twelve seconds in all.
void slowSaveThatMovesOn()
{
    for (int file = 0; file < 3; ++file)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QuitWatchdog::saverMovedOn();
    }
}

// A save that never returns and keeps its processor busy. The counter is unsigned, so it wraps instead of
// overflowing (a sanitizer ends the process at a signed overflow, before the limit could cut it).
void spinForEver()
{
    for (volatile unsigned i = 0;; i = i + 1)
    {
    }
}
} // namespace

// The watchdog leaves out of stillness the time the message thread waited for a processor, which it reads
// from the kernel. A reading that fails (no file can be opened any more) must not count all that waiting as
// stillness at once, or a quit on a busy machine would be cut the moment its process ran out of files.
TEST(QuitWatchdog, AFailedReadingOfTheMessageThreadsClockIsNoStillness)
{
    if (waitedForProcessorMs() < 0)
        GTEST_SKIP() << "the kernel keeps no scheduler statistics";
    const auto tenths = stillnessBeyondTheTimeSinceTheBeatTenths();
    ASSERT_NE(tenths, 255) << "the message thread never waited 2 s for a processor";
    ASSERT_GE(tenths, 0) << "the child did not end by itself";
    EXPECT_LT(tenths, 10) << "stillness of " << tenths / 10.0 << " s more than the time since the beat";
}

// The kernel adds a wait for a processor to its figures only once the wait has ended. On a crowded processor
// a thread at a low priority waits seconds at a time for its turn: read during such a wait, the figures
// alone would count the whole wait so far as stillness, and a quit that only waits its turn could be cut.
TEST(QuitWatchdog, AWaitForAProcessorThatGoesOnIsNoStillness)
{
    if (waitedForProcessorMs() < 0)
        GTEST_SKIP() << "the kernel keeps no scheduler statistics";
    const auto hundredths = stillnessBeyondOwnTimeWhileWaitingHundredths();
    if (hundredths == 255)
        GTEST_SKIP() << "the message thread never waited a second at once for a processor";
    ASSERT_GE(hundredths, 0) << "the child did not end by itself";
    EXPECT_LT(hundredths, 25) << "stillness of " << hundredths / 100.0
                              << " s more than the thread's own time";
}

// The watchdog's save may itself wait on what holds the message thread, so each of its steps has a limit;
// the limit counts the save's own time, so a save that only waits its turn on a busy machine is let finish,
// as is one that moves on from file to file on a slow disk, and one whose step never returns, asleep or
// busy, still ends the program: the cut is told, and its answer is the exit status.
TEST(QuitWatchdog, TheSavesLimitCountsOnlyTheSavesOwnTimeOnEachStep)
{
    if (waitedForProcessorMs() < 0)
        GTEST_SKIP() << "the kernel keeps no scheduler statistics";
    const struct
    {
        const char* name;
        void (*save)();
        bool saved;
    } cases[] = {
        {"waits", starvedSave, true},
        {"moves on", slowSaveThatMovesOn, true},
        {"sleeps",
         []
         {
             for (;;)
                 pause();
         },
         false},
        {"spins", spinForEver, false},
        // Then no figures can be read any more: a save that holds on is still cut.
        {"runs out of files and spins",
         []
         {
             while (open("/dev/null", O_RDONLY) >= 0)
             {
             }
             spinForEver();
         },
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto held = quitHeldWhileSaving(c.save);
        ASSERT_TRUE(held.ended) << "the program did not end";
        EXPECT_EQ(held.saved, c.saved);
        EXPECT_EQ(held.cutTold, !c.saved);
        EXPECT_EQ(held.status, c.saved ? 0 : statusOfTheCut);
        // The waiting save ran past three seconds on the clock and the one that moved on past the limit of a
        // step, else the cases would show nothing; the others had their limit of ten seconds before they
        // were cut.
        EXPECT_GT(held.tookMs, c.save == starvedSave ? 3000 : 10000);
    }
}

namespace
{
// In a child process of its own: a quit is asked for while the message thread stands still; as the
// watchdog's save runs, the message thread moves on with its own end, beating for two seconds, and then
// either ends the process itself (status 5) or stands still again for good. The status answers 4 by then.
// Answers the child's exit status, and whether the message thread finished its end.
struct MovedOnQuit
{
    int status = -1;
    bool endFinished = false;
};

MovedOnQuit quitThatMovesOnDuringTheSave(bool endsItself)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeFds[0]);
        static std::atomic<bool> saving{false};
        static std::atomic<int> status{0};
        QuitWatchdog::start(100);
        QuitWatchdog::setSaver(
            []
            {
                saving = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return 0;
            },
            [] { return statusOfTheCut; }, [] { return status.load(); });
        QuitWatchdog::arm();
        while (!saving)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int beat = 0; beat < 100; ++beat)
        {
            QuitWatchdog::beat();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        status = 4;
        if (endsItself)
        {
            (void)!write(pipeFds[1], "m", 1);
            _exit(5);
        }
        for (;;)
            pause();
    }
    close(pipeFds[1]);
    MovedOnQuit quit;
    int status = 0;
    waitpid(child, &status, 0);
    quit.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char byte = 0;
    quit.endFinished = read(pipeFds[0], &byte, 1) == 1 && byte == 'm';
    close(pipeFds[0]);
    return quit;
}
} // namespace

// A message thread that moves on while the watchdog's save runs (a disk that held it answered again) is left
// to finish its own end, which may save what the held save could not; should it stand still again, the
// process ends with the status as it is by then.
TEST(QuitWatchdog, AMessageThreadThatMovesOnDuringTheSaveEndsTheQuitItself)
{
    const auto ended = quitThatMovesOnDuringTheSave(true);
    EXPECT_TRUE(ended.endFinished);
    EXPECT_EQ(ended.status, 5);
    const auto stuckAgain = quitThatMovesOnDuringTheSave(false);
    EXPECT_FALSE(stuckAgain.endFinished);
    EXPECT_EQ(stuckAgain.status, 4);
}
