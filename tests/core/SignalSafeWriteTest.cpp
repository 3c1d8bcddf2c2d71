#include "core/SignalSafeWrite.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> interruptions{0};

void countInterruption(int)
{
    ++interruptions;
}

// A crash report written while other signals arrive (a quit request, a timer): a blocked write that a
// signal interrupts ends early, with part of the bytes or none (EINTR), and the rest must still follow.
TEST(WriteAllBytes, EveryByteArrivesInOrderThoughSignalsInterruptTheWrites)
{
    struct sigaction action = {};
    action.sa_handler = countInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: an interrupted write returns
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    std::vector<char> data(512 * 1024);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (char)(i * 7 + i / 251);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);

    std::atomic<bool> writing{true};
    bool complete = false;
    std::thread writer(
        [&]
        {
            complete = writeAllBytes(pipeEnds[1], data.data(), data.size());
            writing = false;
            close(pipeEnds[1]);
        });
    const auto writerThread = writer.native_handle();
    std::thread interrupter(
        [&]
        {
            while (writing)
            {
                pthread_kill(writerThread, SIGUSR1);
                std::this_thread::yield();
            }
        });

    // Read a little after each interruption, so that the writer keeps blocking on a full pipe.
    std::vector<char> received;
    char chunk[1024];
    for (int seen = 0;;)
    {
        while (interruptions.load() == seen && writing)
            std::this_thread::yield();
        seen = interruptions.load();
        const auto got = read(pipeEnds[0], chunk, sizeof(chunk));
        if (got <= 0)
            break;
        received.insert(received.end(), chunk, chunk + got);
    }
    interrupter.join(); // first: it signals the writer until the writer is done
    writer.join();
    close(pipeEnds[0]);
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_TRUE(complete);
    EXPECT_GT(interruptions.load(), 0);
    EXPECT_TRUE(received == data) << received.size() << " of " << data.size() << " bytes arrived";
}

TEST(WriteAllBytes, ADescriptorThatTakesNothingEndsTheWrite)
{
    EXPECT_FALSE(writeAllBytes(-1, "lost", 4));
    EXPECT_TRUE(writeAllBytes(-1, "", 0));
}
} // namespace
