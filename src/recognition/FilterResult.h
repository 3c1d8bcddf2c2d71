#pragma once

#include "recognition/PitchCandidate.h"

#include <vector>

// The result of one analysis pass: the chosen notes in the order the search chose them and, for
// the two-pass search, the share of the peak energy that the first j notes explain.
//
// Threading: owned by the recogniser and used on the audio thread. The constructor reserves room
// for the most notes a pass can choose, so filling a cleared result does not allocate.
struct FilterResult
{
    static constexpr int maxNotes = 5;

    FilterResult() { candidates.reserve(maxNotes); }

    // Empties the note list (keeping its storage) and zeroes the explained fractions.
    void clear()
    {
        candidates.clear();
        for (float& f : explainedFraction)
            f = 0.0f;
    }

    std::vector<PitchCandidate> candidates;
    float explainedFraction[7] = {};
};
