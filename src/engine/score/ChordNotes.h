#pragma once

#include "recognition/TabChord.h"

// Pitches, comparisons and note-list edits on tablature chords. The records themselves stay plain values;
// these are the score model's operations on them.

// The open note of a string, 0 for a string the tuning does not hold (a file may name any string).
uint8_t openNoteOf(const Tuning& tuning, int stringIndex);

// Open note of the note's string + fret + capo, as an unsigned byte.
uint8_t pitchOfNote(const Tuning& tuning, const TabNote& note);

// The lowest pitch among the chord's notes; 0 without notes.
uint8_t lowestPitch(const TabChord& chord);

// Whether one of the chord's notes lies on that string and fret.
bool hasNoteAt(const TabChord& chord, int stringIndex, int fret);

// Whether one of the chord's notes has the note's string, fret, kind byte and velocity / 16.
bool containsSameNote(const TabChord& chord, const TabNote& note);

// Equal note counts, and every note of a has a same note in b.
bool hasSameNotes(const TabChord& a, const TabChord& b);

// Whether at least the share x of the notes (of the larger chord) have a pitch the other chord also
// holds; both chords' notes are taken on the other chord's tuning. Two chords without notes share nothing.
bool sharesPitchesWith(const TabChord& chord, const TabChord& other, float x);

// A note's time field doubles as its match mark in song tracks: 1 = matched.
inline bool isMatched(const TabNote& note)
{
    return note.time == 1;
}
inline void markMatched(TabNote& note)
{
    note.time = 1;
}

// No notes, or at least one matched note.
bool isEmptyOrMarked(const TabChord& chord);

void addNote(TabChord& chord, const TabNote& note);
void addNotesFrom(TabChord& chord, const TabChord& other);

// Appends a copy unless a note already lies on its string; false in that case.
bool addNoteIfStringFree(TabChord& chord, const TabNote& note);
