#pragma once

#include <cstddef>

// Counts heap allocations (malloc and friends, and so operator new) made by the current
// thread while an instance is alive. Sanitizer builds own malloc themselves; there the
// counter is unavailable and tests that need it skip.
class AllocationCounter
{
public:
    static bool isAvailable();

    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    long getCount() const;
    /** The most bytes one of them asked for, whether it was granted or not. */
    size_t getLargest() const;

    /** Leaves out of the count what the thread allocates while it lives: the test's own work inside a
        counted call, such as a host's callback. */
    class Pause
    {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        bool wasCounting;
    };
};
