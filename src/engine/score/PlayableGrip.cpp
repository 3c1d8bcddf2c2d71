/*
 * Places a chord's pitches on distinct strings in every possible way, ranks the placements by
 * cost, and rewrites the chord to the cheapest one whose fretted span is at most four.
 * enumerateStringAssignments recurses over the free strings, leaving the fret to fretOnString, and
 * collects results in a map keyed by cost. fitToPlayableGrip drops the lowest pitch while nothing
 * can be placed.
 */
#include "engine/score/PlayableGrip.h"

#include "engine/score/ChordNotes.h"

#include <algorithm>

namespace
{
bool isFretted(uint8_t fret)
{
    return fret >= 1 && fret <= 254;
}

float assignmentCost(const StringAssignment& assignment, const TabChord* reference, float referenceFret)
{
    int frettedCount = 0;
    int frettedSum = 0;
    for (auto fret : assignment)
    {
        if (isFretted(fret))
        {
            ++frettedCount;
            frettedSum += fret;
        }
    }

    float cost = 0.0f;
    if (reference != nullptr && referenceFret > 0.0001f && frettedCount > 0)
    {
        // Example: reference fret 5 and frets 3 and 5 give mean 4 and cost 1.
        const float distance = referenceFret - (float)frettedSum / (float)frettedCount;
        cost = distance * distance;
    }
    else
    {
        int sum = 0;
        int highest = 0;
        int lowest = 22;
        for (auto fret : assignment)
        {
            if (fret == freeString)
                continue;
            sum += fret;
            highest = std::max(highest, (int)fret);
            lowest = std::min(lowest, (int)fret);
        }

        // Open strings add 0 to the sum. Frets 1 and 8 give 9 plus span 7, cost 16, while frets 2,
        // 2 and 0 give 4.
        cost = (float)sum;
        if (highest - lowest >= 6)
            cost += (float)(highest - lowest);
    }

    if (reference != nullptr)
        for (size_t s = 0; s < assignment.size(); ++s)
            if (assignment[s] != freeString && hasNoteAt(*reference, (int)s, assignment[s]))
                cost -= 100.0f;

    return cost;
}

int frettedSpan(const StringAssignment& assignment)
{
    int highest = -1;
    int lowest = 256;
    for (auto fret : assignment)
    {
        if (isFretted(fret))
        {
            highest = std::max(highest, (int)fret);
            lowest = std::min(lowest, (int)fret);
        }
    }
    // 0 when nothing is fretted.
    return highest < 0 ? 0 : highest - lowest;
}
} // namespace

void enumerateStringAssignments(AssignmentsByCost& costs, const std::vector<uint8_t>& pitches, int n,
                                const StringAssignment& assignment, const TabChord* reference,
                                float referenceFret, const TabChord& chord)
{
    if (n > 0)
    {
        for (int s = 0; s < (int)assignment.size(); ++s)
        {
            // Strings already used are skipped, so each pitch gets its own string.
            if (assignment[(size_t)s] != freeString)
                continue;

            StringAssignment next = assignment;
            if (fretOnString(chord, s, pitches[(size_t)n - 1], next))
                enumerateStringAssignments(costs, pitches, n - 1, next, reference, referenceFret, chord);
        }
        return;
    }

    // n has reached 0, so every pitch is placed.
    costs[assignmentCost(assignment, reference, referenceFret)] = assignment;
}

bool fitToPlayableGrip(TabChord& chord)
{
    if (chord.notes.size() > 6)
        return false;

    std::vector<uint8_t> pitches;
    for (const auto* note : chord.notes)
        pitches.push_back(pitchOfNote(chord.tuning, *note));

    StringAssignment empty;
    empty.fill(freeString);

    AssignmentsByCost costs;
    enumerateStringAssignments(costs, pitches, (int)pitches.size(), empty, nullptr, 0.0f, chord);

    // Notes are dropped from the end only once a grip fits: a failed fit leaves the chord whole.
    int kept = chord.notes.size();
    while (costs.empty())
    {
        // The lowest remaining pitch goes. With none left, the loop ends on an empty map and the
        // function returns false.
        pitches.erase(std::min_element(pitches.begin(), pitches.end()));
        if (--kept == 0)
            break;
        enumerateStringAssignments(costs, pitches, (int)pitches.size(), empty, nullptr, 0.0f, chord);
    }

    // The map runs from the lowest cost up, so the first assignment with a span of at most 4 wins.
    for (const auto& [cost, assignment] : costs)
    {
        if (frettedSpan(assignment) > 4)
            continue;

        // The notes removed are the last ones, not the dropped pitch. The remaining notes take the
        // assignment's strings in string order and are re-fretted.
        while (chord.notes.size() > kept)
            chord.notes.removeLast();
        int noteIndex = 0;
        for (size_t s = 0; s < assignment.size() && noteIndex < chord.notes.size(); ++s)
        {
            if (assignment[s] == freeString)
                continue;
            auto* note = chord.notes[noteIndex++];
            note->stringIndex = (uint8_t)s;
            note->fret = assignment[s];
        }
        return true;
    }

    return false;
}
