#pragma once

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
};
