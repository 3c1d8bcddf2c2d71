/*
 * Names pitch classes, tests chord notes for pitches and for intervals over a root, and elects a
 * chord's root by a scored vote over its pitch classes.
 */
#include "engine/score/ChordIntervals.h"

#include "engine/score/ChordNotes.h"

#include <array>

juce::String pitchClassName(int pitchClass)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return pitchClass >= 0 && pitchClass < 12 ? juce::String(names[pitchClass]) : juce::String("?");
}

bool containsPitch(const TabChord& chord, int pitch, bool exact)
{
    for (const auto* note : chord.notes)
    {
        const int p = pitchOfNote(chord.tuning, *note);
        // Pitches here are never negative, so only the pitch asked for is wrapped: pitch -1 counts
        // as class 11.
        if (exact ? p == pitch : p % 12 == ((pitch % 12) + 12) % 12)
            return true;
    }
    return false;
}

bool hasInterval(const TabChord& chord, int root, int interval)
{
    const int pitchClass = ((root + interval) % 12 + 12) % 12;
    for (const auto* note : chord.notes)
        if (pitchOfNote(chord.tuning, *note) % 12 == pitchClass)
            return true;
    return false;
}

uint8_t voteRoot(TabChord& chord)
{
    const int count = chord.notes.size();
    if (count == 0 || count > 12)
        return 0;

    if (count == 1)
    {
        const uint8_t pitch = pitchOfNote(chord.tuning, *chord.notes[0]);
        chord.chordName = pitch;
        chord.barByte = 0;
        return pitch;
    }

    std::array<bool, 12> present{};
    for (const auto* note : chord.notes)
        present[(size_t)(pitchOfNote(chord.tuning, *note) % 12)] = true;
    // The first note's class f starts with the highest score. Another present class scores when
    // its fifth is present or when f is its major or minor third.
    const int f = pitchOfNote(chord.tuning, *chord.notes[0]) % 12;
    auto in = [&present](int k)
    {
        return present[(size_t)(k % 12)];
    };

    std::array<int, 12> score{};
    for (int k = 0; k < 12; ++k)
    {
        if (k == f)
            score[(size_t)k] = 2;
        else if (in(k) && (in(k + 7) || (k + 4) % 12 == f || (k + 3) % 12 == f))
            score[(size_t)k] = 1;
    }

    // A fourth above weakens a candidate; above the first note it strengthens the note a fourth up.
    for (int k = 0; k < 12; ++k)
        if (score[(size_t)k] > 0 && in(k + 5))
        {
            score[(size_t)k] -= 1;
            if (k == f)
                score[(size_t)((k + 5) % 12)] += 1;
        }

    for (int k = 0; k < 12; ++k)
    {
        int v = k - f;
        // Negative distances are lifted by multiples of 7 into 0 to 6: -1 becomes 6 and -3 becomes
        // 4.
        if (v < 0)
            v = v + 7 + 7 * ((-v - 1) / 7);

        if (score[(size_t)k] == 0 && in(k + 7) && (!in(k + 2) || k != f) && v != 2 && v != 5 && v != 8 &&
            !in(k + 11))
            score[(size_t)k] = 1;

        // A full triad, root with fifth and either third, adds a point. Example: for C E G with C
        // first, C starts at 2, E and G score 0, and the triad lifts C to 3.
        if (in(k) && in(k + 7) && (in(k + 4) || in(k + 3)))
            score[(size_t)k] += 1;
    }

    int root = 0;
    // Ties go to the lowest pitch class, as only a strictly higher score replaces the leader.
    for (int k = 1; k < 12; ++k)
        if (score[(size_t)k] > score[(size_t)root])
            root = k;

    chord.chordName = (int16_t)root;
    chord.barByte = hasMinorThird(chord, root) ? 1 : 0;
    return (uint8_t)root;
}
