/*
 * Names chords by trying each pitch class present as root and scoring the intervals above it; the
 * best score sets chordName to the root and barByte to the candidate's code. annotate merges runs
 * of consecutive chords with equal handPosition and names their collected notes under the first
 * chord's tuning. It then copies the root and code to each non-bar chord of the run.
 */
#include "engine/score/RootAnnotator.h"

#include "engine/score/ChordIntervals.h"
#include "engine/score/ChordNotes.h"
#include "engine/score/Track.h"

namespace
{
// code is written to barByte; a score of 0 never wins.
struct Candidate
{
    juce::String suffix;
    int score = 0;
    int code = 0;
};

Candidate rateRoot(const TabChord& chord, int r, bool full)
{
    auto has = [&chord, r](int interval)
    {
        return hasInterval(chord, r, interval);
    };

    // With the fifth present, the major third is checked before the minor. Checks run in order, so
    // a chord holding 11, 10 and 2 is maj7, not 9.
    if (has(7))
    {
        if (has(4))
        {
            // Without full, only the plain triad is rated.
            if (!full)
                return {"", 2, 0};
            if (has(11))
                return {"maj7", 4, 2};
            if (has(10) && has(2))
                return {"9", 5, 3};
            if (has(10))
                return {"7", 4, 1};
            if (has(9) && has(2))
                return {"6-9", 4, 5};
            if (has(9))
                return {"6", 3, 4};
            if (has(2))
                return {"add9", 4, 6};
            return {"", 2, 0};
        }

        if (has(3))
        {
            if (!full)
                return {"m", 3, 10};
            if (has(9))
                return {"m6", 4, 12};
            if (has(2))
                return {"m9", 4, 13};
            if (has(10))
                return {"m7", 4, 11};
            return {"m", 3, 10};
        }

        if (!full)
            return {"", 2, 0};
        if (has(2))
            return {"sus2", 3, 7};
        if (has(5))
            return {"sus4", 3, 8};
        return {"", 2, 0};
    }

    Candidate candidate;
    if (!full)
        return candidate;
    // Later matches override: intervals 3, 6 and 10 first give dim, then 7b5 with score 4.
    if ((has(3) ? 1 : 0) + (has(6) ? 1 : 0) + (has(9) ? 1 : 0) >= 2)
        candidate = {"dim", 3, 13};
    if (has(3) && has(6) && has(10))
        candidate = {"7b5", 4, 15};
    if (has(4) && has(8))
        candidate = {"aug", 4, 14};
    return candidate;
}
} // namespace

juce::String RootAnnotator::nameChord(TabChord& chord, bool full)
{
    chord.barByte = 0;
    int bestScore = 0;
    juce::String name;

    // Strictly greater keeps the lowest root among equal scores.
    for (int r = 0; r < 12; ++r)
    {
        if (!containsPitch(chord, r, false))
            continue;

        const Candidate candidate = rateRoot(chord, r, full);
        if (candidate.score > bestScore)
        {
            bestScore = candidate.score;
            name = pitchClassName(r) + candidate.suffix;
            chord.chordName = (int16_t)r;
            chord.barByte = (uint8_t)candidate.code;
        }
    }

    if (bestScore > 0)
        return name;

    if (chord.notes.isEmpty())
    {
        chord.chordName = 0;
        return {};
    }

    // With no rated root, the lowest pitch is the root. Code 10, as for m, marks a minor third
    // without a major one.
    const int root = lowestPitch(chord) % 12;
    chord.chordName = (int16_t)root;
    chord.barByte = !hasMajorThird(chord, root) && hasMinorThird(chord, root) ? 10 : 0;
    return pitchClassName(root);
}

bool RootAnnotator::annotate(Track& track, bool)
{
    const int count = track.getNumChords();
    for (int first = 0; first < count;)
    {
        const TabChord& head = *track.getChord(first);
        int end = first + 1;
        while (end < count && track.getChord(end)->handPosition == head.handPosition)
            ++end;

        // The collected notes are read under the tuning of the run's first chord, the tuning their frets
        // refer to, so that tracks in other tunings are named by the pitches they sound.
        TabChord collected;
        collected.tuning = head.tuning;
        for (int i = first; i < end; ++i)
            addNotesFrom(collected, *track.getChord(i));

        TabChord& firstChord = *track.getChord(first);
        if (!firstChord.notes.isEmpty())
            firstChord.chordName = (int16_t)(pitchOfNote(firstChord.tuning, *firstChord.notes[0]) % 12);

        // Only the collection's chordName and barByte are used; the name string is dropped.
        nameChord(collected, true);

        for (int i = first; i < end; ++i)
        {
            TabChord& chord = *track.getChord(i);
            if (chord.kind != Track::barChord)
            {
                chord.chordName = collected.chordName;
                chord.barByte = collected.barByte;
            }
        }

        first = end;
    }
    return true;
}
