#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

// A vector whose elements live inside the object, up to a fixed capacity: copying and growing never touch
// the heap, so records that hold one can be copied on the audio thread. Items past the capacity are
// dropped.
//
// Threading: none of its own; one thread uses a vector at a time, and nothing it does allocates or blocks.
template <typename T, std::size_t Capacity> class FixedCapacityVector
{
public:
    FixedCapacityVector() = default;
    FixedCapacityVector(std::initializer_list<T> items) { *this = items; }

    FixedCapacityVector& operator=(std::initializer_list<T> items)
    {
        clear();
        for (const T& item : items)
            push_back(item);
        return *this;
    }

    static constexpr std::size_t capacity() { return Capacity; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    bool full() const { return count == Capacity; }

    void clear() { count = 0; }

    // False (nothing added) when the vector is full.
    bool push_back(const T& item)
    {
        if (full())
            return false;
        items[count++] = item;
        return true;
    }

    T& operator[](std::size_t index) { return items[index]; }
    const T& operator[](std::size_t index) const { return items[index]; }

    T* begin() { return items.data(); }
    T* end() { return items.data() + count; }
    const T* begin() const { return items.data(); }
    const T* end() const { return items.data() + count; }

private:
    std::array<T, Capacity> items{};
    std::size_t count = 0;
};
