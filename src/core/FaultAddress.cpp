#include "core/FaultAddress.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
// Each crashing thread's own, told by the kernel's id: two threads may fault at the same moment. A thread
// that ends leaves its id to a later one, which notes its own before it asks.
constexpr int numNoted = 16;
std::atomic<long> threads[numNoted];
std::atomic<const void*> noted[numNoted];
std::atomic<bool> fetchFailed[numNoted]; // the instruction itself could not be read
std::atomic<unsigned> nextTaken{0};
const long pageSize = sysconf(_SC_PAGESIZE); // read before any signal comes

long currentThreadId()
{
    return (long)::gettid();
}

int entryOf(long thread)
{
    for (int i = 0; i < numNoted; ++i)
        if (threads[i].load() == thread)
            return i;
    return -1;
}
} // namespace

void FaultAddress::note(const void* signalContext, const void* faultAddress)
{
    const auto* context = static_cast<const ucontext_t*>(signalContext);
    const void* at = nullptr;
#if defined(__x86_64__)
    if (context != nullptr)
        at = reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context != nullptr)
        at = reinterpret_cast<const void*>(context->uc_mcontext.pc);
#else
    (void)context;
#endif
    const long self = currentThreadId();
    int entry = entryOf(self);
    for (int i = 0; i < numNoted && entry < 0; ++i)
    {
        long none = 0;
        if (threads[i].compare_exchange_strong(none, self))
            entry = i;
    }
    if (entry < 0)
    {
        // More threads faulted than there are entries: the oldest taken gives way.
        entry = (int)(nextTaken++ % numNoted);
        threads[entry].store(self);
    }
    noted[entry].store(at);
    fetchFailed[entry].store(at != nullptr && faultAddress == at);
}

const void* FaultAddress::instruction()
{
    const int entry = entryOf(currentThreadId());
    return entry >= 0 ? noted[entry].load() : nullptr;
}

bool FaultAddress::isInLoadedCode()
{
    const auto at = reinterpret_cast<uintptr_t>(instruction());
    if (at == 0)
        return true; // nothing known: walked as before
    // Memory mapped at the place of unloaded code since (a heap, another library's data) holds no code.
    if (const int entry = entryOf(currentThreadId()); entry >= 0 && fetchFailed[entry].load())
        return false;
    // The kernel answers ENOMEM for a page that no mapping holds; mincore is a plain system call.
    unsigned char resident = 0;
    const auto page = reinterpret_cast<void*>(at & ~(uintptr_t)(pageSize - 1));
    const int saved = errno;
    const bool mapped = !(mincore(page, (size_t)pageSize, &resident) != 0 && errno == ENOMEM);
    errno = saved;
    return mapped;
}
