/*
 * Pitch arithmetic, note comparisons and note-list edits on tablature chords; every pitch is
 * worked out through pitchOfNote from a tuning.
 */
#include "engine/score/ChordNotes.h"

#include <algorithm>

uint8_t openNoteOf(const Tuning& tuning, int stringIndex)
{
    return stringIndex >= 0 && stringIndex < Tuning::maxStrings ? tuning.openNotes[stringIndex] : (uint8_t)0;
}

uint8_t pitchOfNote(const Tuning& tuning, const TabNote& note)
{
    // The sum is cut to a byte, so it wraps past 255.
    return (uint8_t)(openNoteOf(tuning, note.stringIndex) + note.fret + tuning.capo);
}

uint8_t lowestPitch(const TabChord& chord)
{
    if (chord.notes.isEmpty())
        return 0;

    // Starts at the largest byte value, which any note's pitch replaces or equals.
    uint8_t lowest = 255;
    for (const auto* note : chord.notes)
        lowest = std::min(lowest, pitchOfNote(chord.tuning, *note));
    return lowest;
}

bool hasNoteAt(const TabChord& chord, int stringIndex, int fret)
{
    for (const auto* note : chord.notes)
        if (note->stringIndex == stringIndex && note->fret == fret)
            return true;
    return false;
}

bool containsSameNote(const TabChord& chord, const TabNote& note)
{
    for (const auto* n : chord.notes)
        if (n->stringIndex == note.stringIndex && n->fret == note.fret &&
            n->velocity / 16 == note.velocity / 16 && n->kind == note.kind)
            return true;
    return false;
}

bool hasSameNotes(const TabChord& a, const TabChord& b)
{
    if (a.notes.size() != b.notes.size())
        return false;

    for (const auto* note : a.notes)
        if (!containsSameNote(b, *note))
            return false;
    return true;
}

bool sharesPitchesWith(const TabChord& chord, const TabChord& other, float x)
{
    const int larger = std::max(chord.notes.size(), other.notes.size());
    if (larger == 0)
        return false;

    int shared = 0;
    for (const auto* note : chord.notes)
    {
        // Both chords' notes are read with other's tuning. Example: 2 shared notes out of 3 in the
        // larger chord gives 0.667, which passes x = 0.6.
        const auto pitch = pitchOfNote(other.tuning, *note);
        for (const auto* o : other.notes)
        {
            if (pitchOfNote(other.tuning, *o) == pitch)
            {
                ++shared;
                break;
            }
        }
    }

    return x <= (float)shared / (float)larger;
}

bool isEmptyOrMarked(const TabChord& chord)
{
    if (chord.notes.isEmpty())
        return true;

    for (const auto* note : chord.notes)
        if (isMatched(*note))
            return true;
    return false;
}

void addNote(TabChord& chord, const TabNote& note)
{
    chord.notes.add(new TabNote(note));
}

void addNotesFrom(TabChord& chord, const TabChord& other)
{
    // Adding to the list being walked would also visit the newly added notes, so a chord merged
    // with itself copies first; the result holds each note twice.
    if (&chord == &other)
    {
        const TabChord copy(other);
        addNotesFrom(chord, copy);
        return;
    }

    for (const auto* note : other.notes)
        addNote(chord, *note);
}

bool addNoteIfStringFree(TabChord& chord, const TabNote& note)
{
    // A string already in use blocks the note, even at another fret.
    for (const auto* n : chord.notes)
        if (n->stringIndex == note.stringIndex)
            return false;

    addNote(chord, note);
    return true;
}
