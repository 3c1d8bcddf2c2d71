#include "LockCounter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TN_COUNT_LOCKS 0
#else
#define TN_COUNT_LOCKS 1
#endif

#if TN_COUNT_LOCKS
#include <atomic>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#endif

namespace
{
thread_local bool counting = false;
thread_local long waits = 0;

inline void noteWait()
{
    if (counting)
        ++waits;
}
} // namespace

#if TN_COUNT_LOCKS
namespace
{
// The C library's own function of that name, found at its first use and kept in an atomic that is
// initialised as a constant: a static that needs a guard could itself lock.
template <typename Function> Function next(std::atomic<void*>& found, const char* name)
{
    void* function = found.load(std::memory_order_acquire);
    if (function == nullptr)
    {
        function = dlsym(RTLD_NEXT, name);
        found.store(function, std::memory_order_release);
    }
    return reinterpret_cast<Function>(function);
}

#define TN_NEXT(type, name)                                                                                  \
    static std::atomic<void*> found##name{nullptr};                                                          \
    const auto real = next<type>(found##name, #name)
} // namespace

// These take the place of the C library's functions for the whole process (so they are visible outside
// the executable, whatever the build hides); each counts, then calls the library's own.
#pragma GCC visibility push(default)
extern "C"
{
    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        TN_NEXT(int (*)(pthread_mutex_t*), pthread_mutex_lock);
        noteWait();
        return real(mutex);
    }

    int pthread_mutex_timedlock(pthread_mutex_t* mutex, const timespec* until)
    {
        TN_NEXT(int (*)(pthread_mutex_t*, const timespec*), pthread_mutex_timedlock);
        noteWait();
        return real(mutex, until);
    }

    int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
    {
        TN_NEXT(int (*)(pthread_rwlock_t*), pthread_rwlock_rdlock);
        noteWait();
        return real(lock);
    }

    int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
    {
        TN_NEXT(int (*)(pthread_rwlock_t*), pthread_rwlock_wrlock);
        noteWait();
        return real(lock);
    }

    int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        TN_NEXT(int (*)(pthread_cond_t*, pthread_mutex_t*), pthread_cond_wait);
        noteWait();
        return real(condition, mutex);
    }

    int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
    {
        TN_NEXT(int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*), pthread_cond_timedwait);
        noteWait();
        return real(condition, mutex, until);
    }

    int pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                               const timespec* until)
    {
        TN_NEXT(int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*),
                pthread_cond_clockwait);
        noteWait();
        return real(condition, mutex, clock, until);
    }

    int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const timespec* until)
    {
        TN_NEXT(int (*)(pthread_mutex_t*, clockid_t, const timespec*), pthread_mutex_clocklock);
        noteWait();
        return real(mutex, clock, until);
    }

    // The loader's list is read under the loader's lock, which a thread loading a library holds.
    int dl_iterate_phdr(int (*callback)(dl_phdr_info*, size_t, void*), void* data)
    {
        TN_NEXT(int (*)(int (*)(dl_phdr_info*, size_t, void*), void*), dl_iterate_phdr);
        noteWait();
        return real(callback, data);
    }

    int sem_clockwait(sem_t* semaphore, clockid_t clock, const timespec* until)
    {
        TN_NEXT(int (*)(sem_t*, clockid_t, const timespec*), sem_clockwait);
        noteWait();
        return real(semaphore, clock, until);
    }

    int sem_wait(sem_t* semaphore)
    {
        TN_NEXT(int (*)(sem_t*), sem_wait);
        noteWait();
        return real(semaphore);
    }

    int sem_timedwait(sem_t* semaphore, const timespec* until)
    {
        TN_NEXT(int (*)(sem_t*, const timespec*), sem_timedwait);
        noteWait();
        return real(semaphore, until);
    }
}
#pragma GCC visibility pop
#endif

bool LockCounter::isAvailable()
{
    return TN_COUNT_LOCKS != 0;
}

LockCounter::LockCounter()
{
    waits = 0;
    counting = true;
}

LockCounter::~LockCounter()
{
    counting = false;
}

long LockCounter::getCount() const
{
    return waits;
}
