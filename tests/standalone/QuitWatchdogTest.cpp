#include "standalone/QuitWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
// with a busy thread until it has waited a while for it, beats, and then can open no more files. What the
// watchdog then calls stillness is the child's exit status, in tenths of a second (up to 25.5 s).
int stillnessAfterTheClockCannotBeReadTenths()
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
        while (open("/dev/null", O_RDONLY) >= 0)
        {
        }
        const auto still = QuitWatchdog::millisecondsSinceBeat();
        _exit((int)std::min<std::int64_t>(still / 100, 254));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

// The watchdog leaves out of stillness the time the message thread waited for a processor, which it reads
// from the kernel. A reading that fails (no file can be opened any more) must not count all that waiting as
// stillness at once, or a quit on a busy machine would be cut the moment its process ran out of files.
TEST(QuitWatchdog, AFailedReadingOfTheMessageThreadsClockIsNoStillness)
{
    if (waitedForProcessorMs() < 0)
        GTEST_SKIP() << "the kernel keeps no scheduler statistics";
    const auto tenths = stillnessAfterTheClockCannotBeReadTenths();
    ASSERT_NE(tenths, 255) << "the message thread never waited 2 s for a processor";
    ASSERT_GE(tenths, 0) << "the child did not end by itself";
    EXPECT_LT(tenths, 10) << "stillness of " << tenths / 10.0 << " s right after a beat";
}
