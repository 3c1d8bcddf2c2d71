#include "core/SignalStack.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// An entry's owner: the kernel's id of the thread that took its stack, or one of these.
constexpr long unmapped = -1, waiting = 0;

struct Entry
{
    std::atomic<char*> stack{nullptr}; // above its guard page
    std::atomic<long> owner{unmapped};
};

// Enough for the message thread, the audio threads and the workers of a run; a thread that finds none
// runs its handler on its own stack, as every thread did before.
constexpr int maxStacks = 32;
Entry entries[maxStacks];
std::mutex mapLock;

long currentThreadId()
{
    return (long)::syscall(SYS_gettid);
}

// A thread that ended gives no stack back itself (the plug-in's host threads and the device's come and go
// without telling us): its stack waits again once the kernel knows no thread of its id.
bool hasEnded(long thread)
{
    return ::syscall(SYS_tgkill, (long)::getpid(), thread, 0) != 0 && errno == ESRCH;
}

void takeBackFromEnded()
{
    for (auto& entry : entries)
    {
        long owner = entry.owner.load();
        // Only from that very owner: another may have taken the stack back and given it on meanwhile.
        if (owner > 0 && hasEnded(owner))
            entry.owner.compare_exchange_strong(owner, waiting);
    }
}

int numWaiting()
{
    int count = 0;
    for (auto& entry : entries)
        count += entry.owner.load() == waiting ? 1 : 0;
    return count;
}

// The stacks outlive this table only as long as the code that maps them: a plug-in's library that its host
// unloads, and loads again, would leave its stacks mapped at each load. As the library goes (or the
// process ends), every stack that waits, or whose thread has ended, is unmapped; one a thread still holds
// stays, as that thread may yet need it. Each is claimed first, so that no thread takes it meanwhile.
void unmapUnheld()
{
    const auto guard = (size_t)::sysconf(_SC_PAGESIZE);
    for (auto& entry : entries)
    {
        long owner = entry.owner.load();
        if (owner == unmapped || (owner > 0 && !hasEnded(owner)))
            continue;
        if (!entry.owner.compare_exchange_strong(owner, unmapped))
            continue;
        ::munmap(entry.stack.exchange(nullptr) - guard, guard + SignalStack::size);
    }
}

struct UnmapAtUnload
{
    ~UnmapAtUnload()
    {
        const std::lock_guard<std::mutex> lock(mapLock);
        unmapUnheld();
    }
};
const UnmapAtUnload unmapAtUnload;
} // namespace

void SignalStack::prepare(int count)
{
    const std::lock_guard<std::mutex> lock(mapLock);
    takeBackFromEnded();
    int free = numWaiting();
    const auto guard = (size_t)::sysconf(_SC_PAGESIZE);
    for (auto& entry : entries)
    {
        if (free >= count)
            return;
        if (entry.owner.load() != unmapped)
            continue;
        void* memory = ::mmap(nullptr, guard + size, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        // The stack grows down: the guard page lies below it.
        ::mprotect(memory, guard, PROT_NONE);
        entry.stack.store(static_cast<char*>(memory) + guard);
        entry.owner.store(waiting);
        ++free;
    }
}

bool SignalStack::useOnThisThread()
{
    // Asked at each block: a system call costs microseconds on some kernels (a sandbox's, say).
    static thread_local bool hasOne = false;
    if (hasOne)
        return true;
    stack_t current = {};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
        return hasOne = true;
    const long self = currentThreadId();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        for (auto& entry : entries)
        {
            long expected = waiting;
            if (!entry.owner.compare_exchange_strong(expected, self))
                continue;
            stack_t stack = {};
            stack.ss_sp = entry.stack.load();
            stack.ss_size = size;
            if (::sigaltstack(&stack, nullptr) == 0)
                return hasOne = true;
            entry.owner.store(waiting);
            return false;
        }
        takeBackFromEnded();
    }
    return false;
}

bool SignalStack::prepareAndUseOnThisThread()
{
    prepare(1);
    return useOnThisThread();
}
