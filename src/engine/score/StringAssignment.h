#pragma once

#include "recognition/TabChord.h"

#include <array>
#include <vector>

// One fret per string 0 ... 5; freeString marks a string without a note, 0 an open string.
using StringAssignment = std::array<uint8_t, 6>;
constexpr uint8_t freeString = 255;

// For every string, the fret of the first note on it.
StringAssignment fretsByString(const TabChord& chord);

// 0 without notes, and 0 for an open-position grip (an open string and nothing above fret 3); otherwise the
// lowest fret above 0.
int handPosition(const TabChord& chord);

// Sets assignment[string] to the fret that plays the pitch on that string when that fret is 0 ... 23.
bool fretOnString(const TabChord& chord, int stringIndex, int pitch, StringAssignment& assignment);

// Appends a note (string and fret only) for every place on strings 0 ... 5 that plays the pitch with a fret
// of 0 ... 22, lowest string first.
void positionsOfPitch(const TabChord& chord, int pitch, std::vector<TabNote>& positions);

// Moves every note to the highest string that can play its pitch (the tuning's own choice of string).
void reassignStrings(TabChord& chord);

// The place for a pitch nearest to the chord's notes: an existing note's own place, else the open string
// when the pitch is one, else the nearest candidate by string and fret distance.
void placePitch(const TabChord& chord, TabNote& out, int pitch);

// Adds the root (or its fifth) on an inner string that a strummed grip would leave silent. Uses the root
// pitch class held in the chord's chordName field.
void fillInnerString(TabChord& chord);
