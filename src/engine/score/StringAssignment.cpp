/*
 * Maps pitches to strings and frets of a six-string tab chord under the chord's tuning and capo.
 * fretFor gives the fret as the pitch less the string's open pitch and the capo, and the other
 * functions build on it. They list the places for a pitch, choose the place closest to the chord's
 * notes, and move notes to the tuning's own string. They also sum a chord up as one fret per
 * string with a hand position, which fillInnerString uses to choose one free inner string for a
 * root or fifth.
 */
#include "engine/score/StringAssignment.h"

#include "engine/score/ChordNotes.h"

#include <algorithm>
#include <cstdlib>

namespace
{
int fretFor(const TabChord& chord, int stringIndex, int pitch)
{
    // Example: a string with open pitch 40 and capo 2 gives fret 5 for pitch 47; a negative result
    // means the pitch lies below that string.
    return pitch - (openNoteOf(chord.tuning, stringIndex) + chord.tuning.capo);
}

TabNote makeNote(int stringIndex, int fret, int velocity)
{
    TabNote note;
    // All three values are narrowed to uint8_t without a range check.
    note.stringIndex = (uint8_t)stringIndex;
    note.fret = (uint8_t)fret;
    note.velocity = (uint8_t)velocity;
    return note;
}

int pitchClass(int pitch)
{
    // Adding 12 after the first % keeps the result in 0 ... 11 for negative pitches; for example,
    // -1 gives 11.
    return ((pitch % 12) + 12) % 12;
}

// Adds the root, or failing that its fifth, on a string within four frets of the hand position.
void addOnString(TabChord& chord, int stringIndex, int position, int root)
{
    const auto addInterval = [&](int pitchClassWanted)
    {
        const int open = openNoteOf(chord.tuning, stringIndex) + chord.tuning.capo;
        // Tries frets position to position + 3 and adds the first one whose pitch class matches,
        // with velocity 30.
        for (int j = 0; j < 4; ++j)
        {
            if (pitchClass(open + position + j) == pitchClass(pitchClassWanted))
            {
                addNoteIfStringFree(chord, makeNote(stringIndex, position + j, 30));
                return;
            }
        }
    };

    addInterval(root);
    addInterval(root + 7); // refused when the root took the string
}
} // namespace

StringAssignment fretsByString(const TabChord& chord)
{
    StringAssignment frets;
    frets.fill(freeString);

    for (const auto* note : chord.notes)
        if (note->stringIndex < frets.size() && frets[note->stringIndex] == freeString)
            frets[note->stringIndex] = note->fret;
    return frets;
}

int handPosition(const TabChord& chord)
{
    if (chord.notes.isEmpty())
        return 0;

    bool hasOpenString = false;
    bool hasHighFret = false;
    int lowestFretted = 0;

    for (const auto* note : chord.notes)
    {
        hasOpenString = hasOpenString || note->fret == 0;
        hasHighFret = hasHighFret || note->fret > 3;
        if (note->fret > 0 && (lowestFretted == 0 || note->fret < lowestFretted))
            lowestFretted = note->fret;
    }

    // Example: frets 0, 2, 3 give 0; frets 0, 2, 5 give 2, the lowest fret above 0.
    if (hasOpenString && !hasHighFret)
        return 0;
    return lowestFretted;
}

bool fretOnString(const TabChord& chord, int stringIndex, int pitch, StringAssignment& assignment)
{
    if (stringIndex < 0 || stringIndex >= (int)assignment.size())
        return false;

    const int fret = fretFor(chord, stringIndex, pitch);
    // Frets 0 ... 23 are accepted here, while positionsOfPitch stops at 22.
    if (fret < 0 || fret > 23)
        return false;

    assignment[(size_t)stringIndex] = (uint8_t)fret;
    return true;
}

void positionsOfPitch(const TabChord& chord, int pitch, std::vector<TabNote>& positions)
{
    for (int s = 0; s < 6; ++s)
    {
        const int fret = fretFor(chord, s, pitch);
        if (fret >= 0 && fret <= 22)
            positions.push_back(makeNote(s, fret, 0));
    }
}

void reassignStrings(TabChord& chord)
{
    for (auto* note : chord.notes)
    {
        // The pitch is taken from the note's current string and fret before either is overwritten.
        const auto pitch = pitchOfNote(chord.tuning, *note);
        note->stringIndex = (uint8_t)chord.tuning.getStringForNote(pitch);
        note->fret = chord.tuning.getFretForNote(pitch);
    }
}

void placePitch(const TabChord& chord, TabNote& out, int pitch)
{
    std::vector<TabNote> candidates;
    positionsOfPitch(chord, pitch, candidates);

    // A candidate's distance is the string difference plus the fret difference to its nearest
    // note; a chord without notes leaves best null.
    const TabNote* best = nullptr;
    int bestDistance = 99999;
    for (const auto& candidate : candidates)
    {
        for (const auto* note : chord.notes)
        {
            const int distance =
                std::abs(candidate.fret - note->fret) + std::abs(candidate.stringIndex - note->stringIndex);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                // The strict less-than keeps the first candidate to reach a distance, which is the
                // one with the lowest string index.
                best = &candidate;
            }
        }
    }

    // Distance 0 means an existing note already plays the pitch. Failing that, the tuning's own
    // place is used when it is an open string, then the nearest candidate, and with no candidate
    // at all string 0, fret 0.
    if (best != nullptr && bestDistance == 0)
        out = *best;
    else if (chord.tuning.getFretForNote((uint8_t)pitch) == 0)
        out = makeNote(chord.tuning.getStringForNote((uint8_t)pitch), 0, 0);
    else if (best != nullptr)
        out = *best;
    else
        out = makeNote(0, 0, 0);
}

void fillInnerString(TabChord& chord)
{
    if (chord.notes.size() < 2)
        return;

    // frets and position are taken once, before any note is added, so every rule below sees the
    // chord as it was on entry.
    const auto frets = fretsByString(chord);
    const int position = handPosition(chord);
    const int root = chord.chordName;
    const auto isFree = [&](int s)
    {
        return frets[(size_t)s] == freeString;
    };
    const auto addOn = [&](int s)
    {
        addOnString(chord, s, position, root);
    };

    // String 1 at fret 3 with string 3 open gets fret 2 on string 2, apart from the rules below.
    if (frets[1] == 3 && frets[3] == 0)
        addNoteIfStringFree(chord, makeNote(2, 2, 30));

    // ruleD fills string 4 when it is free and string 5 is held. ruleB and ruleC fall through to
    // it when string 3 is held, and ruleB otherwise fills string 3 when string 4 is held.
    const auto ruleD = [&]
    {
        if (isFree(4) && !isFree(5))
            addOn(4);
    };
    const auto ruleB = [&]
    {
        if (!isFree(3))
            ruleD();
        else if (!isFree(4))
            addOn(3);
    };
    const auto ruleC = [&]
    {
        if (!isFree(3))
            ruleD();
    };

    // Example: strings 0 and 2 held with string 1 free fill string 1, the gap between them.
    if (!isFree(0) && isFree(1))
    {
        if (isFree(2))
            ruleC();
        else
            addOn(1);
    }
    else if (!isFree(1))
    {
        if (!isFree(2))
            ruleB();
        else if (!isFree(3))
            addOn(2);
    }
    else if (isFree(2))
        ruleC();
    else
        ruleB();
}
