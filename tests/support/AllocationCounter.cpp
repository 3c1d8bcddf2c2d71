/*
 * Counts heap allocations on the calling thread by replacing glibc's malloc family: each
 * replacement notes the requested size in thread-local state, only while counting is on, then
 * forwards to glibc's internal allocator. The constructor resets the totals and turns counting on,
 * the destructor turns it off, and Pause switches it off for its lifetime and restores the earlier
 * state.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers supply their own malloc, so the replacements are compiled out and isAvailable reports
// false.
#define TN_COUNT_ALLOCATIONS 0
#else
#define TN_COUNT_ALLOCATIONS 1
#endif

namespace
{
// Thread-local, so allocations on other threads never enter this thread's totals.
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local size_t largest = 0;

inline void noteAllocation(size_t bytes)
{
    if (!counting)
        return;
    ++allocations;
    if (bytes > largest)
        largest = bytes;
}
} // namespace

#if TN_COUNT_ALLOCATIONS
// glibc lets a program replace its allocator; these forward to glibc's own after counting,
// so memory from either side may be freed by the other.
extern "C"
{
    void* __libc_malloc(size_t);
    void __libc_free(void*);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);

    void* malloc(size_t n)
    {
        noteAllocation(n);
        return __libc_malloc(n);
    }

    void free(void* p)
    {
        __libc_free(p);
    }

    void* calloc(size_t count, size_t n)
    {
        // A wrapping product is recorded as SIZE_MAX: count 2 with n = SIZE_MAX/2+1 would wrap to
        // 0.
        noteAllocation(n != 0 && count > (size_t)-1 / n ? (size_t)-1 : count * n);
        return __libc_calloc(count, n);
    }

    void* realloc(void* p, size_t n)
    {
        noteAllocation(n);
        return __libc_realloc(p, n);
    }

    void* memalign(size_t alignment, size_t n)
    {
        noteAllocation(n);
        return __libc_memalign(alignment, n);
    }

    void* aligned_alloc(size_t alignment, size_t n)
    {
        noteAllocation(n);
        return __libc_memalign(alignment, n);
    }

    int posix_memalign(void** result, size_t alignment, size_t n)
    {
        noteAllocation(n);
        void* p = __libc_memalign(alignment, n);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
}
#endif

bool AllocationCounter::isAvailable()
{
    return TN_COUNT_ALLOCATIONS != 0;
}

AllocationCounter::AllocationCounter()
{
    // Totals are reset before counting starts, so the first counted allocation makes the count 1.
    allocations = 0;
    largest = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

long AllocationCounter::getCount() const
{
    return allocations;
}

size_t AllocationCounter::getLargest() const
{
    return largest;
}

// Restoring the saved flag lets pauses nest.
AllocationCounter::Pause::Pause() : wasCounting(counting)
{
    counting = false;
}

AllocationCounter::Pause::~Pause()
{
    counting = wasCounting;
}
