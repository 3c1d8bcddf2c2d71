/*
 * Keeps a track's chords sorted by time, along with a map from bar start times to bar chord
 * indexes. That map must be rebuilt after every change to chord order or times. Insertion uses
 * upper_bound or a stable merge, so chords with equal times keep the order in which they were
 * added. Lookups find chords by time and kind, the bar in force at a time, bar lengths and bar
 * ordinals. updateTimesFromMeasures turns each chord's relative value into a time within its bar,
 * and position chords collapse runs of equal hand position into one chord of distinct notes.
 */
#include "engine/score/Track.h"

#include "engine/score/ChordNotes.h"
#include "engine/score/ScoreTime.h"

#include <algorithm>

namespace
{
bool isBar(const TabChord& chord)
{
    return chord.kind == Track::barChord;
}

bool byTime(const std::unique_ptr<TabChord>& a, const std::unique_ptr<TabChord>& b)
{
    return a->time < b->time;
}
} // namespace

Track::Track() = default;
Track::~Track() = default;

TabChord* Track::getChord(int index) const
{
    // An index out of range gives nullptr.
    return index >= 0 && index < getNumChords() ? chords[(size_t)index].get() : nullptr;
}

const TabChord* Track::getPositionChord(int index) const
{
    return index >= 0 && index < getNumPositionChords() ? positionChords[(size_t)index].get() : nullptr;
}

void Track::addChord(std::unique_ptr<TabChord> chord)
{
    if (chord == nullptr)
        return;

    // upper_bound puts the chord after every chord of its time; for example, with times 0, 10, 10,
    // 20 a new chord at 10 goes to index 3.
    const auto place = std::upper_bound(chords.begin(), chords.end(), chord, byTime);
    chords.insert(place, std::move(chord));
    // Indexes after the insertion point shift, so the whole bar index is rebuilt.
    rebuildBarIndex();
}

void Track::addChords(std::vector<std::unique_ptr<TabChord>> newChords)
{
    // Null chords are dropped before sorting.
    newChords.erase(std::remove(newChords.begin(), newChords.end(), nullptr), newChords.end());
    std::stable_sort(newChords.begin(), newChords.end(), byTime);

    // A stable merge that takes the track's own chord first at equal times keeps every new chord after
    // the chords of its time that were there before it, and the new ones in their order.
    std::vector<std::unique_ptr<TabChord>> merged;
    merged.reserve(chords.size() + newChords.size());
    std::merge(std::make_move_iterator(chords.begin()), std::make_move_iterator(chords.end()),
               std::make_move_iterator(newChords.begin()), std::make_move_iterator(newChords.end()),
               std::back_inserter(merged), byTime);
    // The old chords are left as moved-from null pointers and are replaced as a whole.
    chords = std::move(merged);
    rebuildBarIndex();
}

int Track::findChordFrom(int time, int start, int end, bool bars, bool notes, bool ties) const
{
    start = std::max(start, 0);
    // end is clamped to the last chord; an empty track gives end -1, so start > end returns -1
    // before any chord is read.
    end = std::min(end, getNumChords() - 1);
    // Because chords are sorted, a range whose last chord is earlier than the time cannot hold a
    // chord at or after it.
    if (start > end || chords[(size_t)end]->time < time)
        return -1;

    return findChordInRange(time, start, end, bars, notes, ties);
}

int Track::findChordInRange(int time, int start, int end, bool bars, bool notes, bool ties) const
{
    if (chords[(size_t)end]->time < time)
        return -1;

    // A range of more than 11 chords is halved and the lower half searched first, so the lowest
    // matching index wins. The end check at the top skips any half that ends before the time; for
    // example, 0 ... 20 splits into 0 ... 9 and 10 ... 20.
    if (end - start > 10)
    {
        const int split = start + (end - start) / 2;
        const int lower = findChordInRange(time, start, split - 1, bars, notes, ties);
        return lower >= 0 ? lower : findChordInRange(time, split, end, bars, notes, ties);
    }

    for (int i = start; i <= end; ++i)
    {
        const auto& chord = *chords[(size_t)i];
        const bool selected = (bars && chord.kind == barChord) || (notes && chord.kind == noteChord) ||
                              (ties && chord.kind == tieChord);
        if (selected && chord.time >= time)
            return i;
    }
    return -1;
}

int Track::findMeasureAt(int time) const
{
    // upper_bound finds the first bar that starts after the time, and the bar before it is in
    // force, so a time equal to a bar's start belongs to that bar.
    auto next = barIndex.upper_bound(time);
    if (next == barIndex.begin())
        return -1;
    return std::prev(next)->second;
}

int Track::barStartAtOrBefore(int index) const
{
    if (index < 0 || index >= getNumChords())
        return -1;

    for (int i = index; i >= 0; --i)
        if (isBar(*chords[(size_t)i]))
            return i;
    return -1;
}

int Track::getMeasureLength(int index) const
{
    const int barStart = barStartAtOrBefore(index);
    // Before the first bar, the measure is taken to start at time 0.
    const int startTime = barStart >= 0 ? chords[(size_t)barStart]->time : 0;

    // The length runs to the next bar chord after the index; for example, bars at 1000 and 3000
    // give 2000 for any chord between them.
    for (int i = std::max(index + 1, 0); i < getNumChords(); ++i)
        if (isBar(*chords[(size_t)i]))
            return chords[(size_t)i]->time - startTime;

    // With no later bar, the last bar runs to the track's last chord; with no bar at all the
    // result is 0.
    if (barStart < 0)
        return 0;
    return chords.back()->time - startTime;
}

void Track::updateTimesFromMeasures()
{
    if (chords.empty())
        return;

    double barStart = chords.front()->time;
    // Chords before the first bar use the first chord's time as their start and the length of the
    // measure that holds chord 0.
    double barLength = getMeasureLength(0);

    for (int i = 0; i < getNumChords(); ++i)
    {
        auto& chord = *chords[(size_t)i];
        if (isBar(chord))
        {
            barStart = chord.time;
            barLength = getMeasureLength(i);
        }
        else
        {
            // Example: a bar at 2000 with length 1600 and a value of 0.25 gives 2400.
            chord.time = roundToMilliseconds(barLength * (double)chord.value + barStart);
        }
    }

    rebuildBarIndex();
}

bool Track::measuresEqual(int i, int j) const
{
    const int count = getNumChords();
    if (i < 0 || i >= count || j < 0 || j >= count)
        return false;

    // A bar chord index steps on to its bar's first chord; any other index is compared from that
    // chord onward.
    if (isBar(*chords[(size_t)i]))
        ++i;
    if (isBar(*chords[(size_t)j]))
        ++j;

    const auto inBar = [&](int k)
    {
        return k < count && !isBar(*chords[(size_t)k]);
    };

    for (; inBar(i) && inBar(j); ++i, ++j)
        if (!hasSameNotes(*chords[(size_t)i], *chords[(size_t)j]))
            return false;

    // The longer of the two bars may only add chords without notes.
    for (; inBar(i); ++i)
        if (!chords[(size_t)i]->notes.isEmpty())
            return false;
    for (; inBar(j); ++j)
        if (!chords[(size_t)j]->notes.isEmpty())
            return false;

    return true;
}

void Track::buildPositionChords()
{
    positionChords.clear();

    // Each run begins at first and goes on while chords share the hand position of the run's first
    // chord.
    for (int first = 0; first < getNumChords();)
    {
        const auto& runStart = *chords[(size_t)first];
        TabChord collected;
        // The first chord's notes are copied without a duplicate check; later chords add only
        // (string, fret) pairs not yet collected.
        addNotesFrom(collected, runStart);

        int next = first + 1;
        for (; next < getNumChords() && chords[(size_t)next]->handPosition == runStart.handPosition; ++next)
            for (const auto* note : chords[(size_t)next]->notes)
                if (!hasNoteAt(collected, note->stringIndex, note->fret))
                    addNote(collected, *note);

        if (!collected.notes.isEmpty())
        {
            // The position chord takes every other field from the run's first chord, then kind 3
            // and the collected notes; a run without notes adds nothing.
            auto chord = std::make_unique<TabChord>(runStart);
            chord->notes.clear();
            chord->kind = positionChord;
            addNotesFrom(*chord, collected);
            positionChords.push_back(std::move(chord));
        }

        first = next;
    }
}

void Track::collectNoteUsage(NoteUsage& usage) const
{
    for (int i = 0; i < getNumChords(); ++i)
    {
        const auto& chord = *chords[(size_t)i];
        for (const auto* note : chord.notes)
        {
            const int midiNote = pitchOfNote(chord.tuning, *note);
            // operator[] creates a missing entry at 0, so the max keeps the longest duration for
            // each note and velocity.
            int& length = usage[midiNote][note->velocity];
            length = std::max(length, getChordDuration(*note, *this, i));
        }
    }
}

void Track::rebuildBarIndex()
{
    barIndex.clear();
    for (int i = 0; i < getNumChords(); ++i)
        if (isBar(*chords[(size_t)i]))
            barIndex[chords[(size_t)i]->time] = i;
}

int Track::findBarChord(int n) const
{
    if (n < 0)
        return -1;

    for (int i = 0; i < getNumChords(); ++i)
        if (isBar(*chords[(size_t)i]) && n-- == 0)
            return i;
    return -1;
}

int Track::barOrdinalOf(int index) const
{
    if (getChord(index) == nullptr || !isBar(*chords[(size_t)index]))
        return -1;

    int ordinal = 0;
    for (int i = 0; i < index; ++i)
        if (isBar(*chords[(size_t)i]))
            ++ordinal;
    return ordinal;
}

void Track::setChordTime(int index, int time)
{
    // The bar index is not rebuilt here, so after a bar chord is moved, rebuildBarIndex must run
    // before findMeasureAt is used.
    if (auto* chord = getChord(index))
        chord->time = time;
}
