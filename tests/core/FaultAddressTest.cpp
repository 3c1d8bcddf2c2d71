#include "core/FaultAddress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <ucontext.h>

namespace
{
// A signal handler's context with the interrupted instruction at.
ucontext_t contextAt(const void* at)
{
    ucontext_t context{};
#if defined(__x86_64__)
    context.uc_mcontext.gregs[REG_RIP] = (greg_t) reinterpret_cast<uintptr_t>(at);
#elif defined(__aarch64__)
    context.uc_mcontext.pc = reinterpret_cast<uintptr_t>(at);
#endif
    return context;
}
} // namespace

// Two threads that fault at nearly the same moment each keep the instruction their own signal interrupted:
// the second one's note never stands for the first one's.
TEST(FaultAddress, EachThreadIsToldTheInstructionItsOwnSignalInterrupted)
{
#if !defined(__x86_64__) && !defined(__aarch64__)
    GTEST_SKIP() << "the interrupted instruction is not read on this processor";
#endif
    static const char first[] = "first", second[] = "second";
    std::atomic<int> step{0};
    const void* toldFirst = nullptr;
    const void* toldSecond = nullptr;
    std::thread one(
        [&]
        {
            const auto context = contextAt(first);
            FaultAddress::note(&context);
            step = 1;
            while (step.load() != 2)
                std::this_thread::yield();
            toldFirst = FaultAddress::instruction();
        });
    std::thread two(
        [&]
        {
            while (step.load() != 1)
                std::this_thread::yield();
            const auto context = contextAt(second);
            FaultAddress::note(&context);
            toldSecond = FaultAddress::instruction();
            step = 2;
        });
    one.join();
    two.join();
    EXPECT_EQ(toldFirst, static_cast<const void*>(first));
    EXPECT_EQ(toldSecond, static_cast<const void*>(second));
}

// A thread whose code was unloaded under it faults fetching its next instruction. Where something has been
// mapped at that place since (the heap, another library's data), the instruction lies in mapped memory but is
// no code: its stack is not to be walked either. A fault in reading data leaves the code walkable.
TEST(FaultAddress, AnInstructionThatCouldNotBeReadIsNoLoadedCode)
{
#if !defined(__x86_64__) && !defined(__aarch64__)
    GTEST_SKIP() << "the interrupted instruction is not read on this processor";
#endif
    static char data[64]; // mapped, and not executable
    const struct
    {
        const char* name;
        const void* faultAt;
        bool loaded;
    } cases[] = {
        {"no fault address told", nullptr, true},
        {"a fault reading data elsewhere", data + 32, true},
        {"a fault fetching the instruction itself", data, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto context = contextAt(data);
        FaultAddress::note(&context, c.faultAt);
        EXPECT_EQ(FaultAddress::isInLoadedCode(), c.loaded);
    }
}
