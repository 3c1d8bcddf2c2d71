#pragma once

// Counts the calls by which the current thread may wait for another: locking a mutex or a read-write
// lock, waiting on a condition variable or a semaphore (tries that never wait are not counted), and
// reading the loader's list of libraries (the C library takes the loader's lock for it out of reach),
// made while an instance is alive, here or in a library the process loaded. Sanitizer builds intercept
// these calls themselves; there the counter is unavailable and tests that need it skip.
class LockCounter
{
public:
    static bool isAvailable();

    LockCounter();
    ~LockCounter();

    LockCounter(const LockCounter&) = delete;
    LockCounter& operator=(const LockCounter&) = delete;

    long getCount() const;
};
