#include "core/GuardedCopy.h"

#include <atomic>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <pthread.h>

namespace
{
std::mutex oneAtATime;
std::atomic<pthread_t> copier{}; // the thread inside a copy, none outside
sigjmp_buf back;
} // namespace

bool GuardedCopy::copy(void* destination, const void* source, size_t size)
{
    const std::lock_guard<std::mutex> guard(oneAtATime);
    // Back here from the signal handler, with the signal mask of before the fault.
    if (sigsetjmp(back, 1) != 0)
    {
        copier.store(pthread_t{});
        return false;
    }
    copier.store(pthread_self());
    std::memcpy(destination, source, size);
    copier.store(pthread_t{});
    return true;
}

bool GuardedCopy::isFaultOfCopy(int signalNumber, const siginfo_t* info)
{
    // Raised by the instruction (not sent), on the copying thread, whose only reads are of the source.
    return (signalNumber == SIGSEGV || signalNumber == SIGBUS) && info != nullptr && info->si_code > 0 &&
           copier.load() == pthread_self();
}

void GuardedCopy::jumpBackIntoCopy()
{
    siglongjmp(back, 1);
}
