#pragma once

#include <cstddef>
#include <vector>

// Fixed-size circular buffer of samples. A push into a full ring drops the oldest sample; a pop from an
// empty ring gives 0. Sized at construction, never reallocated.
//
// Threading: not thread-safe; its owner serialises access.
template <typename T> class SampleRing
{
public:
    explicit SampleRing(std::size_t capacity) : data(capacity > 0 ? capacity : 1) {}

    std::size_t size() const noexcept { return count; }
    std::size_t capacity() const noexcept { return data.size(); }

    void push(T value) noexcept
    {
        if (count == data.size())
        {
            readIndex = (readIndex + 1) % data.size();
            --count;
        }
        data[(readIndex + count) % data.size()] = value;
        ++count;
    }

    T pop() noexcept
    {
        if (count == 0)
            return T{};
        const T value = data[readIndex];
        readIndex = (readIndex + 1) % data.size();
        --count;
        return value;
    }

private:
    std::vector<T> data;
    std::size_t readIndex = 0;
    std::size_t count = 0;
};
