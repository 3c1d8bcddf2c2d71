#include "core/SignalStack.h"
#include "support/StackOverflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Runs in the child: a thread that took a signal stack overflows its own; the handler says so and ends.
void overflowOnAThread()
{
    struct sigaction action = {};
    action.sa_handler = [](int)
    {
        (void)!write(STDERR_FILENO, "handled on the signal stack\n", 28);
        _exit(7);
    };
    action.sa_flags = SA_ONSTACK;
    sigaction(SIGSEGV, &action, nullptr);
    std::thread(
        []
        {
            SignalStack::prepareAndUseOnThisThread();
            overflowTheStack();
        })
        .join();
    _exit(3);
}
} // namespace

// A thread with a signal stack that overflows its own stack still runs the handler.
TEST(SignalStackDeathTest, AThreadThatOverflowsItsStackStillRunsTheHandler)
{
    EXPECT_EXIT(overflowOnAThread(), testing::ExitedWithCode(7), "handled on the signal stack");
}

// A stack is taken without mapping on the thread that asks, and a thread that ended leaves its stack to
// the next one; one that has a stack keeps it, a library's own too (AddressSanitizer gives every thread
// one as it starts).
TEST(SignalStack, AThreadThatEndedLeavesItsStackToTheNext)
{
    SignalStack::prepare(1);
    for (int thread = 0; thread < 40; ++thread) // more threads than there are stacks
    {
        SCOPED_TRACE(thread);
        std::thread(
            []
            {
                stack_t before = {};
                ASSERT_EQ(sigaltstack(nullptr, &before), 0);
                const bool hadOne = (before.ss_flags & SS_DISABLE) == 0;
                EXPECT_TRUE(SignalStack::useOnThisThread());
                stack_t taken = {};
                ASSERT_EQ(sigaltstack(nullptr, &taken), 0);
                EXPECT_EQ(taken.ss_flags & SS_DISABLE, 0);
                if (hadOne)
                    EXPECT_EQ(taken.ss_sp, before.ss_sp) << "a library's stack is kept";
                else
                    EXPECT_EQ(taken.ss_size, SignalStack::size);
                EXPECT_TRUE(SignalStack::useOnThisThread());
            })
            .join();
    }
}

namespace
{
struct Taken
{
    bool given = false;
    stack_t stack = {};
};

// Starts workers threads that each ask for a stack at once, then audioThreads that ask the audio thread's
// way; all keep what they took until the last has asked (a thread that ended would leave its stack to the
// next). The audio threads' results come last.
std::vector<Taken> takeAtOnce(int workers, int audioThreads = 0)
{
    const int count = workers + audioThreads;
    std::vector<Taken> taken((size_t)count);
    std::atomic<int> ready{0}, done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(
            [&, i]
            {
                auto& mine = taken[(size_t)i];
                ++ready;
                while (ready.load() < count || (i >= workers && done.load() < workers))
                    std::this_thread::yield();
                mine.given = i < workers ? SignalStack::prepareAndUseOnThisThread()
                                         : SignalStack::useOnThisThread(SignalStack::Use::audioThread);
                sigaltstack(nullptr, &mine.stack);
                ++done;
                while (done.load() < count)
                    std::this_thread::yield();
            });
    for (auto& thread : threads)
        thread.join();
    return taken;
}

// Under AddressSanitizer every thread has a signal stack of the library's from its start, and keeps it.
bool threadsStartWithAStack()
{
    stack_t stack = {};
    std::thread([&] { sigaltstack(nullptr, &stack); }).join();
    return (stack.ss_flags & SS_DISABLE) == 0;
}

// Runs in the child, whose stacks are all the parent's: more workers start at once than there are stacks,
// then the device's thread asks while they hold theirs. Ends with 0 when it got the stack prepared for it.
void workersThenTheAudioThread()
{
    SignalStack::prepare(1, SignalStack::Use::audioThread);
    const auto taken = takeAtOnce(40, 1);
    const auto& audio = taken.back();
    const auto refused =
        std::count_if(taken.begin(), taken.end() - 1, [](const Taken& t) { return !t.given; });
    const bool shared =
        std::any_of(taken.begin(), taken.end() - 1,
                    [&](const Taken& t) { return t.given && t.stack.ss_sp == audio.stack.ss_sp; });
    std::fprintf(stderr, "workers refused: %ld; the audio thread %s%s\n", (long)refused,
                 audio.given ? "got a stack" : "got no stack", shared ? ", a worker's" : "");
    std::_Exit(refused > 0 && audio.given && !shared ? 0 : 1);
}
} // namespace

// Workers that start together each get a stack of their own, up to the pool's 32, however they meet.
TEST(SignalStack, WorkersStartingTogetherEachGetOne)
{
    if (threadsStartWithAStack())
        GTEST_SKIP() << "every thread has a signal stack of its own here";
    for (const int count : {20, 32})
    {
        SCOPED_TRACE(count);
        const auto taken = takeAtOnce(count);
        std::set<void*> stacks;
        for (const auto& one : taken)
        {
            EXPECT_TRUE(one.given);
            EXPECT_EQ(one.stack.ss_flags & SS_DISABLE, 0);
            stacks.insert(one.stack.ss_sp);
        }
        EXPECT_EQ(stacks.size(), (size_t)count) << "a stack was given twice";
    }
}

// The stack prepared for the device's thread waits for it, even when more workers start meanwhile than
// there are stacks; the workers that find none are refused.
TEST(SignalStackDeathTest, TheAudioThreadsStackIsNeverAWorkers)
{
    if (threadsStartWithAStack())
        GTEST_SKIP() << "every thread has a signal stack of its own here";
    EXPECT_EXIT(workersThenTheAudioThread(), testing::ExitedWithCode(0), "the audio thread got a stack\n");
}
