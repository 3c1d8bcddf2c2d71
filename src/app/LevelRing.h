#pragma once

#include <cstddef>
#include <vector>

// The newest levels of analysed frames for the visualisations; holds at most capacity - 1 unread
// values, a push into a full ring drops the oldest.
//
// Threading: message thread only (the controller pushes from the engine pump, the visualisations
// pop from their timers).
class LevelRing
{
public:
    explicit LevelRing(int capacity = 20) : values((size_t)capacity) {}

    void push(float value)
    {
        if (next(write) == read)
            read = next(read);
        values[(size_t)write] = value;
        write = next(write);
    }

    /** The oldest value; false, value untouched, when the ring is empty. */
    bool pop(float& value)
    {
        if (read == write)
            return false;
        value = values[(size_t)read];
        read = next(read);
        return true;
    }

    int getCapacity() const { return (int)values.size(); }

private:
    int next(int position) const { return position + 1 == (int)values.size() ? 0 : position + 1; }

    int read = 0, write = 0;
    std::vector<float> values;
};
