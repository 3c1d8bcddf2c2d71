#pragma once

// Stable in-place insertion sort for the analyser's short lists (at most 48 entries): equal keys
// keep their order, and unlike std::stable_sort it never asks for a temporary buffer, so it is
// safe on the audio thread. before(a, b) is true when a must come before b.
template <typename T, typename Before> void stableSortInPlace(T* first, T* last, Before before)
{
    for (T* i = first + (first == last ? 0 : 1); i < last; ++i)
    {
        T value = *i;
        T* j = i;
        while (j > first && before(value, *(j - 1)))
        {
            *j = *(j - 1);
            --j;
        }
        *j = value;
    }
}
