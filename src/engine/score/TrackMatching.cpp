/*
 * Matches the onsets heard in the recording (playedOnsets) against the track's chords. matchOnset
 * takes the onsets heard shortly before a time. When too few notes of the chords near that time
 * are matched, it turns the earliest of those onsets into the given onset chord, placed within its
 * bar, and consumes them.
 */
#include "engine/score/ChordNotes.h"
#include "engine/score/Track.h"

#include <cstdlib>
#include <limits>

namespace
{
int clampTime(int64_t time)
{
    // Works in 64 bits, then narrows to the int range, so that a time near the int minimum less
    // 700 gives that minimum instead of wrapping.
    return (int)std::max<int64_t>(std::numeric_limits<int>::min(),
                                  std::min<int64_t>(std::numeric_limits<int>::max(), time));
}
} // namespace

void Track::collectChordsInRange(int from, int to, std::vector<TabChord*>& list) const
{
    const int last = getNumChords() - 1;
    const int first = findChordFrom(from, 0, last, true, true, true);
    if (first < 0)
        return;

    // to + 1 would overflow at the int maximum, so that bound, like a search that finds nothing,
    // takes every chord to the last.
    int end = to == std::numeric_limits<int>::max() ? -1 : findChordFrom(to + 1, 0, last, true, true, true);
    if (end < 0)
        end = last + 1;

    for (int i = first; i < end; ++i)
        list.push_back(chords[(size_t)i].get());
}

bool Track::matchOnset(TabChord& onset, int time)
{
    // Both ends are included: for time 1000, the onsets from 500 to 750.
    const auto begin = playedOnsets.lower_bound(clampTime((int64_t)time - 500));
    const auto end = playedOnsets.upper_bound(clampTime((int64_t)time - 250));
    if (begin == end)
        return false;

    const auto heard = (int)std::distance(begin, end);
    const int earliest = *begin;

    std::vector<TabChord*> nearby;
    collectChordsInRange(clampTime((int64_t)time - 700), clampTime((int64_t)time - 50), nearby);

    int matched = 0;
    for (const auto* chord : nearby)
        for (const auto* note : chord->notes)
            matched += isMatched(*note) ? 1 : 0;

    // Refused when matched notes are at least half the onsets heard (2 matched, 3 heard: 4 >= 3),
    // or when the earliest lies within 100 of the last onset matched.
    if (2 * matched >= heard || std::llabs((int64_t)earliest - lastMatchedOnset) <= 100)
        return false;

    onset.time = earliest;
    const int bar = findMeasureAt(earliest);
    if (bar >= 0)
    {
        const int length = getMeasureLength(bar);
        if (length != 0) // a bar without length gives no position within it
            onset.value = (float)((double)((int64_t)earliest - chords[(size_t)bar]->time) / length);
    }

    onset.notes.add(new TabNote());
    playedOnsets.erase(begin, end);
    lastMatchedOnset = earliest;
    return true;
}
