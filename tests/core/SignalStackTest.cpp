#include "core/SignalStack.h"
#include "support/StackOverflow.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <set>
#include <sys/mman.h>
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

namespace
{
// A thread can be held inside the check whether a stack's holder has ended, after the kernel answered and
// before the thread acts on the answer: the signal stacks ask the kernel through the C library's tgkill(),
// and this test program has its own, which passes every call on and holds the first thread that asks
// about heldFor until go is set.
std::atomic<long> heldFor{0};
std::atomic<bool> holding{false}, go{false};

using ThreadKill = int (*)(pid_t, pid_t, int);
std::atomic<ThreadKill> realThreadKill{nullptr};
} // namespace

extern "C" int tgkill(pid_t process, pid_t thread, int signal) noexcept
{
    // No function-local static: its guard may wait through a call of the C library's.
    ThreadKill real = realThreadKill.load();
    if (real == nullptr)
        realThreadKill.store(real = reinterpret_cast<ThreadKill>(dlsym(RTLD_NEXT, "tgkill")));
    const int result = real(process, thread, signal);
    const int error = errno;
    const long held = heldFor.load();
    if (held != 0 && thread == held && !holding.exchange(true))
        while (!go.load())
            std::this_thread::yield();
    errno = error;
    return result;
}

namespace
{
// Runs in the child. A stack waits for nobody, as its thread ended; then thread C, looking for one, finds
// that its holder ended and is held there, while thread B finds the same, gives the stack back and takes
// it. C, let go, must not give back what B now holds, nor take it. Ends with 0 when C did not take B's.
void aThreadHeldInItsCheckMeanwhile()
{
    // Every stack that waits (some may be the parent's) is taken by a thread that keeps it.
    std::atomic<bool> end{false};
    std::vector<std::thread> keepers;
    for (bool given = true; given && keepers.size() < 40;)
    {
        std::atomic<int> answer{-1};
        keepers.emplace_back(
            [&answer, &end]
            {
                const bool mine = SignalStack::useOnThisThread();
                answer = mine ? 1 : 0;
                while (mine && !end.load())
                    std::this_thread::yield();
            });
        while (answer.load() < 0)
            std::this_thread::yield();
        given = answer.load() == 1;
    }
    SignalStack::prepare(1);
    long ended = 0;
    std::thread(
        [&]
        {
            if (SignalStack::useOnThisThread())
                ended = (long)::gettid();
        })
        .join();
    if (ended == 0)
        std::_Exit(2);
    heldFor = ended;

    Taken c, b;
    std::atomic<bool> cDone{false}, bTook{false};
    std::thread checker(
        [&]
        {
            c.given = SignalStack::useOnThisThread();
            sigaltstack(nullptr, &c.stack);
            cDone = true;
        });
    while (!holding.load() && !cDone.load())
        std::this_thread::yield();
    std::thread taker(
        [&]
        {
            b.given = SignalStack::useOnThisThread();
            sigaltstack(nullptr, &b.stack);
            bTook = true;
            while (!end.load())
                std::this_thread::yield();
        });
    while (!bTook.load())
        std::this_thread::yield();
    go = true;
    checker.join();
    const bool shared = c.given && b.given && c.stack.ss_sp == b.stack.ss_sp;
    std::fprintf(stderr, "held: %s; B %s; C %s\n", holding.load() ? "yes" : "no",
                 b.given ? "got the stack" : "got none", shared ? "took B's" : "did not take B's");
    end = true;
    taker.join();
    for (auto& keeper : keepers)
        keeper.join();
    std::_Exit(holding.load() && b.given && !shared ? 0 : 1);
}
} // namespace

// A thread that found a stack's holder ended gives it back only if nobody took it since, even when its
// look and its change lie apart: a stack is never given to two running threads.
TEST(SignalStackDeathTest, AStackTakenMeanwhileIsNeverGivenBack)
{
    if (threadsStartWithAStack())
        GTEST_SKIP() << "every thread has a signal stack of its own here";
    EXPECT_EXIT(aThreadHeldInItsCheckMeanwhile(), testing::ExitedWithCode(0),
                "B got the stack; C did not take");
}

namespace
{
bool isMapped(const void* address)
{
    unsigned char resident = 0;
    return mincore(const_cast<void*>(address), 1, &resident) == 0 || errno != ENOMEM;
}

// A library that uses the signal stacks, loaded for a test and unloaded again.
struct StackUser
{
    void* library = dlopen(TN_SIGNAL_STACK_USER, RTLD_NOW | RTLD_LOCAL);
    void* (*take)() = library != nullptr ? (void* (*)())dlsym(library, "tnTakeSignalStack") : nullptr;
    void (*prepare)(int) = library != nullptr ? (void (*)(int))dlsym(library, "tnPrepareSignalStacks")
                                              : nullptr;

    /** Unloads the library; true once it is gone from the process. */
    bool unload()
    {
        dlclose(library);
        return dlopen(TN_SIGNAL_STACK_USER, RTLD_NOW | RTLD_NOLOAD) == nullptr;
    }
};
} // namespace

// As a library that uses the signal stacks goes (a plug-in's, that its host unloads and may load again),
// the stacks that wait and those whose threads ended are unmapped; one that a running thread holds stays.
TEST(SignalStack, ALibrarysEndUnmapsTheStacksNoRunningThreadHolds)
{
    if (threadsStartWithAStack())
        GTEST_SKIP() << "every thread has a signal stack of its own here";
    enum class Then
    {
        threadsEnded,
        waitingAgain,
        oneThreadRuns
    };
    for (const auto then : {Then::threadsEnded, Then::waitingAgain, Then::oneThreadRuns})
    {
        SCOPED_TRACE((int)then);
        StackUser user;
        ASSERT_NE(user.take, nullptr) << dlerror();
        ASSERT_NE(user.prepare, nullptr);
        // Two threads take a stack each, and hold it until both have one.
        void* stacks[2] = {};
        std::atomic<int> took{0};
        std::atomic<bool> end{false};
        std::vector<std::thread> threads;
        for (auto& stack : stacks)
            threads.emplace_back(
                [&, first = &stack == &stacks[0]]
                {
                    stack = user.take();
                    ++took;
                    while (took.load() < 2 || (first && then == Then::oneThreadRuns && !end.load()))
                        std::this_thread::yield();
                });
        threads[1].join();
        if (then != Then::oneThreadRuns)
            threads[0].join();
        if (then == Then::waitingAgain)
            user.prepare(1); // takes back the ended threads' stacks, which then wait
        ASSERT_NE(stacks[0], nullptr);
        ASSERT_NE(stacks[1], nullptr);
        ASSERT_TRUE(isMapped(stacks[0]));
        ASSERT_TRUE(isMapped(stacks[1]));
        ASSERT_TRUE(user.unload());
        EXPECT_EQ(isMapped(stacks[0]), then == Then::oneThreadRuns) << "the stack of the first thread";
        EXPECT_FALSE(isMapped(stacks[1])) << "the stack of the second thread";
        end = true;
        if (then == Then::oneThreadRuns)
            threads[0].join();
    }
}
