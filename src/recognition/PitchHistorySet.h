#pragma once

#include <vector>

// 48 rows of per-frame values, one per semitone from the lowest open string, written together as one ring.
// Starts all zero. Threading: built off the audio thread; appendFrom runs on the audio thread and allocates
// nothing.
class PitchHistorySet
{
public:
    static constexpr int rowCount = 48;

    explicit PitchHistorySet(int rowLength) : length(rowLength), values((size_t)(rowCount * rowLength), 0.0f)
    {
    }

    float* row(int r) { return values.data() + (size_t)(r * length); }
    const float* row(int r) const { return values.data() + (size_t)(r * length); }

    // Advances the ring and copies entry 0 of every row of a one-entry source into the new slot.
    void appendFrom(const PitchHistorySet& source)
    {
        writeIndex = (writeIndex + 1) % length;
        for (int r = 0; r < rowCount; ++r)
            row(r)[writeIndex] = source.row(r)[0];
    }

    // Entry back frames before the newest of row r, the index taken around the ring.
    float back(int r, int framesBack) const
    {
        return row(r)[((writeIndex - framesBack) % length + length) % length];
    }

    const int length;
    int writeIndex = 0;

private:
    std::vector<float> values;
};
