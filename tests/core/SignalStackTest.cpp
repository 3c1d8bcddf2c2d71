#include "core/SignalStack.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>

namespace
{
volatile int never = -1;

// Recurses until the thread's stack is gone.
__attribute__((noinline)) int overflow(int depth)
{
    volatile char frame[2048];
    for (int i = 0; i < (int)sizeof(frame); i += 256)
        frame[i] = (char)depth;
    if (depth == never)
        return 0;
    return overflow(depth + 1) + frame[depth % 2048];
}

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
            overflow(0);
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
