#pragma once

// Counts heap allocations made by the calling thread while a scope is open, to show that
// audio-thread code allocates nothing. Replaces the global operator new and delete: include
// this header from exactly one source file of a test executable.

#include <atomic>
#include <cstdlib>
#include <new>

namespace allocation_counter
{
inline thread_local bool counting = false;
inline std::atomic<long> count{0};

inline void* allocate(std::size_t size)
{
    if (counting)
        ++count;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace allocation_counter

// Counts the allocations of the current thread between construction and destruction.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount()
    {
        allocation_counter::count = 0;
        allocation_counter::counting = true;
    }
    ~ScopedAllocationCount() { allocation_counter::counting = false; }

    long get() const { return allocation_counter::count.load(); }
};

void* operator new(std::size_t size)
{
    return allocation_counter::allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocation_counter::allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocation_counter::allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocation_counter::allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
