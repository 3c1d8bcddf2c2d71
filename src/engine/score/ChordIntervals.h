#pragma once

#include "recognition/TabChord.h"

#include <juce_core/juce_core.h>

// Harmony tests on tablature chords. Pitches are open note + capo + fret under the chord's own tuning (an
// unsigned byte); pitch classes count from C = 0.

// "C", "C#", ... "B" for 0 to 11; "?" for anything else.
juce::String pitchClassName(int pitchClass);

// exact compares whole pitches, otherwise pitch classes.
bool containsPitch(const TabChord& chord, int pitch, bool exact);

// Whether some note has the pitch class (root + interval) mod 12.
bool hasInterval(const TabChord& chord, int root, int interval);

inline bool hasMinorThird(const TabChord& chord, int root)
{
    return hasInterval(chord, root, 3);
}
inline bool hasMajorThird(const TabChord& chord, int root)
{
    return hasInterval(chord, root, 4);
}
inline bool hasSecond(const TabChord& chord, int root)
{
    return hasInterval(chord, root, 2);
}
inline bool hasFourth(const TabChord& chord, int root)
{
    return hasInterval(chord, root, 5);
}
inline bool hasFifth(const TabChord& chord, int root)
{
    return hasInterval(chord, root, 7);
}
inline bool hasMinorSeventh(const TabChord& chord, int root)
{
    return hasInterval(chord, root, 10);
}

// A vote over the pitch classes for the chord's root, weighing the first note most. Stores the root in the
// chord-name field and 1 (minor third present) or 0 in the bar byte and answers the root. A single note
// answers its whole pitch; a chord without notes or with more than 12 answers 0 and is left alone.
uint8_t voteRoot(TabChord& chord);
