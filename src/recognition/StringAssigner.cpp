/*
 * Lays a set of notes on the six strings by trying every allowed placement and keeping the
 * cheapest. assign points best at the caller's placement and picks a path by count. Six or more
 * notes give a single candidate. Fewer go through placeNotes, whose recursion hands each ascending
 * string choice to tryPlacement, and tryPlacement copies any strictly cheaper candidate into best.
 * assignStrings collects the distinct unfinished notes in ascending order, runs one assignment and
 * gives each track its note's string.
 */
#include "recognition/StringAssigner.h"

#include "recognition/NoteTrack.h"

constexpr int32_t StringAssigner::offsets[StringAssigner::strings];

float StringAssigner::assign(const int* notes, int count, int32_t* placement)
{
    // tryPlacement writes straight into the caller's array through best, which is cleared again
    // before returning.
    best = placement;
    bestCost = FLT_MAX;

    if (count >= strings)
    {
        // The six lowest notes fill the strings in order. For example, 40 45 50 55 59 64 against
        // offsets 0 5 10 15 19 24 differ by 40 each, so the cost is 6 × 1600 = 9600.
        int32_t candidate[strings];
        for (int s = 0; s < strings; ++s)
            candidate[s] = notes[s];
        tryPlacement(candidate);
    }
    else if (count == 1)
        placeOne(notes);
    else if (count == 2)
        placeTwo(notes);
    else if (count == 3)
        placeThree(notes);
    else if (count == 4)
        placeFour(notes);
    else if (count == 5)
        placeFive(notes);
    else if (bestCost > 0.0f)
    {
        // Only reached when count is zero or below: every string is left empty at cost 0.
        bestCost = 0.0f;
        for (int s = 0; s < strings; ++s)
            placement[s] = -1;
    }

    best = nullptr;
    return bestCost;
}

float StringAssigner::cost(const int32_t* placement)
{
    float sum = 0.0f;
    for (int s = 0; s < strings; ++s)
        if (placement[s] != -1)
        {
            // Squared distance from the string's offset. For example, note 52 on string 2 (offset
            // 10) adds 42 × 42 = 1764, and an empty string adds nothing.
            const float d = (float)(placement[s] - offsets[s]);
            sum += d * d;
        }
    return sum;
}

float StringAssigner::tryPlacement(const int32_t* candidate)
{
    const float c = cost(candidate);
    // On a tie, the candidate enumerated first stays.
    if (c < bestCost)
    {
        bestCost = c;
        for (int s = 0; s < strings; ++s)
            best[s] = candidate[s];
    }
    return c;
}

float StringAssigner::placeNotes(const int* notes, int count)
{
    int32_t candidate[strings] = {-1, -1, -1, -1, -1, -1};
    placeFrom(notes, 0, count, 0, candidate);
    return bestCost;
}

void StringAssigner::placeFrom(const int* notes, int index, int count, int lowestString, int32_t* candidate)
{
    if (index == count)
    {
        tryPlacement(candidate);
        return;
    }
    // Note index goes on a string that leaves room above it for the notes still to come.
    const int highestString = strings - (count - index);
    // With two notes at index 0, highestString is 4, so the first note tries strings 4 down to 0
    // and the second tries any string above it.
    for (int s = highestString; s >= lowestString; --s)
    {
        candidate[s] = notes[index];
        placeFrom(notes, index + 1, count, s + 1, candidate);
        // Clears the string so the next try of this note leaves no stale note behind.
        candidate[s] = -1;
    }
}

void assignStrings(std::vector<NoteTrack>& tracks)
{
    // Tracks sharing a note collapse into one entry, so they end up on the same string.
    bool present[128] = {};
    for (const NoteTrack& t : tracks)
        if (!t.finished && t.record.note >= 0 && t.record.note < 128)
            present[t.record.note] = true;

    int notes[128];
    int count = 0;
    // Scanning 0 to 127 yields the notes in ascending order, as assign requires.
    for (int n = 0; n < 128; ++n)
        if (present[n])
            notes[count++] = n;

    int32_t placement[StringAssigner::strings] = {-1, -1, -1, -1, -1, -1};
    StringAssigner assigner;
    assigner.assign(notes, count, placement);

    for (NoteTrack& t : tracks)
        if (!t.finished)
            for (int s = 0; s < StringAssigner::strings; ++s)
                if (placement[s] == t.record.note)
                    t.record.stringIndex = s;
}
