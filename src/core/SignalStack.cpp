#include "core/SignalStack.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// An entry's state in one word, so that one compare-and-swap changes it: the kernel's id of the thread
// that holds its stack (or one of the two marks below) in the low half, and in the high half how often it
// was taken. A thread that sees an ended holder gives the stack back only if nobody took it meanwhile,
// even should the new holder have the ended one's id.
using State = std::uint64_t;
constexpr std::uint32_t waiting = 0, unmapped = 0xffffffff;

std::uint32_t holderOf(State state)
{
    return (std::uint32_t)state;
}

State takenBy(State state, std::uint32_t thread)
{
    return ((state >> 32) + 1) << 32 | thread;
}

State waitingAgain(State state)
{
    return state >> 32 << 32 | waiting;
}

struct Entry
{
    std::atomic<char*> stack{nullptr}; // above its guard page
    std::atomic<SignalStack::Use> use{SignalStack::Use::anyThread};
    std::atomic<State> state{unmapped};
};

// Enough for the message thread, the audio threads and the workers of a run; a thread that finds none
// runs its handler on its own stack, as every thread did before.
constexpr int maxStacks = 32;
Entry entries[maxStacks];
std::mutex mapLock;
// Counts the prepares, so that a thread that found no stack asks again only once one may wait: an audio
// thread asks at every block.
std::atomic<std::uint64_t> preparations{0};

thread_local bool hasOne = false;
thread_local std::uint64_t refusedAt = ~std::uint64_t{0};

std::uint32_t currentThreadId()
{
    return (std::uint32_t)::gettid();
}

// A thread that ended gives no stack back itself (the plug-in's host threads and the device's come and go
// without telling us): its stack waits again once the kernel knows no thread of its id.
bool hasEnded(std::uint32_t thread)
{
    return ::tgkill(::getpid(), (pid_t)thread, 0) != 0 && errno == ESRCH;
}

void takeBackFromEnded()
{
    for (auto& entry : entries)
    {
        State state = entry.state.load();
        const auto holder = holderOf(state);
        if (holder != waiting && holder != unmapped && hasEnded(holder))
            entry.state.compare_exchange_strong(state, waitingAgain(state));
    }
}

int numWaiting(SignalStack::Use use)
{
    int count = 0;
    for (auto& entry : entries)
        count += holderOf(entry.state.load()) == waiting && entry.use.load() == use ? 1 : 0;
    return count;
}

// Takes a waiting stack of that use for the thread, or one an ended thread of the same id left: the
// calling thread has none, so that holder cannot be itself.
Entry* take(SignalStack::Use use, std::uint32_t self)
{
    for (auto& entry : entries)
    {
        State state = entry.state.load();
        const auto holder = holderOf(state);
        if ((holder == waiting || holder == self) && entry.use.load() == use &&
            entry.state.compare_exchange_strong(state, takenBy(state, self)))
            return &entry;
    }
    return nullptr;
}

// Maps an unused entry's stack, for that use; nullptr when all are mapped or the system refuses.
Entry* map(SignalStack::Use use)
{
    const auto guard = (size_t)::sysconf(_SC_PAGESIZE);
    for (auto& entry : entries)
    {
        if (holderOf(entry.state.load()) != unmapped)
            continue;
        void* memory = ::mmap(nullptr, guard + SignalStack::size, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return nullptr;
        // The stack grows down: the guard page lies below it.
        ::mprotect(memory, guard, PROT_NONE);
        entry.stack.store(static_cast<char*>(memory) + guard);
        entry.use.store(use);
        return &entry;
    }
    return nullptr;
}

bool install(Entry& entry)
{
    stack_t stack = {};
    stack.ss_sp = entry.stack.load();
    stack.ss_size = SignalStack::size;
    if (::sigaltstack(&stack, nullptr) == 0)
        return hasOne = true;
    State state = entry.state.load();
    entry.state.compare_exchange_strong(state, waitingAgain(state));
    return false;
}

// Whether the thread has an alternate signal stack already: ours, or a library's own (AddressSanitizer
// gives every thread one as it starts).
bool hasAStackAlready()
{
    stack_t current = {};
    return ::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0;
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
        State state = entry.state.load();
        const auto holder = holderOf(state);
        if (holder == unmapped || (holder != waiting && !hasEnded(holder)))
            continue;
        if (!entry.state.compare_exchange_strong(state, state >> 32 << 32 | unmapped))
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

void SignalStack::prepare(int count, Use use)
{
    {
        const std::lock_guard<std::mutex> lock(mapLock);
        takeBackFromEnded();
        for (int free = numWaiting(use); free < count; ++free)
        {
            Entry* entry = map(use);
            if (entry == nullptr)
                break;
            entry->state.store(waitingAgain(entry->state.load()));
        }
    }
    ++preparations;
}

bool SignalStack::useOnThisThread(Use use)
{
    // Asked at each block: a system call costs microseconds on some kernels (a sandbox's, say).
    if (hasOne)
        return true;
    const auto prepared = preparations.load();
    if (refusedAt == prepared)
        return false;
    if (hasAStackAlready())
        return hasOne = true;
    const auto self = currentThreadId();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        Entry* entry = use == Use::audioThread ? take(Use::audioThread, self) : nullptr;
        if (entry == nullptr)
            entry = take(Use::anyThread, self);
        if (entry != nullptr)
            return install(*entry);
        takeBackFromEnded();
    }
    refusedAt = prepared;
    return false;
}

bool SignalStack::prepareAndUseOnThisThread()
{
    if (hasOne)
        return true;
    if (hasAStackAlready())
        return hasOne = true;
    const auto self = currentThreadId();
    Entry* entry = nullptr;
    {
        // Taken or mapped under the lock, so that threads starting together never take the one stack
        // another mapped for itself.
        const std::lock_guard<std::mutex> lock(mapLock);
        takeBackFromEnded();
        entry = take(Use::anyThread, self);
        if (entry == nullptr && (entry = map(Use::anyThread)) != nullptr)
            entry->state.store(takenBy(entry->state.load(), self));
    }
    return entry != nullptr && install(*entry);
}

long SignalStack::timesTaken()
{
    long count = 0;
    for (auto& entry : entries)
        count += (long)(entry.state.load() >> 32);
    return count;
}
