/*
 * Moves bar lines in time and pins them, and works out note durations and repeated bars from a
 * track's chords. A bar is found across the song's tracks by its ordinal, so setBarTimeInAllTracks
 * moves the matching bar chord in every track and records each chord's first-seen time in a
 * SavedTimes map. PinCommand::perform saves every chord time and stretches the bars between the
 * neighbouring pins with moveBars. It then recomputes times through each track's measures and
 * records the pin. It rolls all of this back through undo when chords end up out of order. undo
 * works only from the times saved by the same perform.
 */
#include "engine/score/ChordNotes.h"
#include "engine/score/ScoreTime.h"
#include "engine/score/TrackPinCommand.h"

#include <cstdlib>

namespace
{
// The least spacing, in the units of chord times, that chordsStayInOrder allows: a chord may fall
// at most this far behind the chord before it, and bar chords must lie at least this far apart.
constexpr int minimumGap = 250;
// Largest difference in measure length at which two measures can still count as repeats in
// findRepeatedBars.
constexpr int barLengthTolerance = 40;

// A track outside a song stands alone; otherwise the result is every track of its song, the track
// itself included.
std::vector<Track*> tracksOf(Track& track)
{
    std::vector<Track*> tracks;
    if (track.song == nullptr)
    {
        tracks.push_back(&track);
        return tracks;
    }

    for (int i = 0; i < track.song->getNumTracks(); ++i)
        tracks.push_back(track.song->getTrack(i));
    return tracks;
}
} // namespace

bool Track::setBarTimeInAllTracks(int index, int time, SavedTimes& saved)
{
    const auto* chord = getChord(index);
    if (chord == nullptr || chord->kind != barChord)
        return false;

    // The bar's ordinal finds the same bar in each track; if any track lacks it, the call answers
    // false.
    const int n = barOrdinalOf(index);
    for (auto* track : tracksOf(*this))
    {
        const int bar = track->findBarChord(n);
        if (bar < 0)
            return false;

        saved[track].emplace(bar, track->chords[(size_t)bar]->time); // the first saved time is the original
        track->chords[(size_t)bar]->time = time;
        track->rebuildBarIndex();
    }
    return true;
}

bool Track::setBarTimeInAllTracks(int index, float time, SavedTimes& saved)
{
    return setBarTimeInAllTracks(index, roundToMilliseconds(time), saved);
}

// Example: a note on chord 2 (time 1000) tied over 2 chords lands on chord 4 (time 2000). If that
// chord's first note has no ties, the duration runs to chord 5 at 2500, giving 1500. An index
// outside the track gives 0.
int Track::getChordDuration(const TabNote& note, const Track& track, int index)
{
    const int last = track.getNumChords() - 1;
    if (index < 0 || index > last)
        return 0;

    // A note lasts until the end of its tie chain; the chain is followed forwards, so it always ends.
    const int start = track.chords[(size_t)index]->time;
    const TabNote* current = &note;
    int at = index;

    for (;;)
    {
        const int ties = current->tieCount;
        if (ties == 0)
            return track.chords[(size_t)std::min(at + 1, last)]->time - start;

        const int target = std::min(at + ties, last);
        const auto& chord = *track.chords[(size_t)target];
        if (target == at)
            return chord.time - start; // a tie on the last chord has nowhere to go

        // The chain continues only through the first note of the target chord.
        if (!chord.notes.isEmpty())
        {
            current = chord.notes.getFirst();
            at = target;
            continue;
        }

        // An empty tie chord stretches the note to the next chord that is not a bar line.
        if (chord.kind == tieChord)
            for (int i = target + 1; i <= last; ++i)
                if (track.chords[(size_t)i]->kind != barChord)
                    return track.chords[(size_t)i]->time - start;

        return chord.time - start;
    }
}

void Track::findRepeatedBars(const Track& track, std::map<int, std::set<int>>& result)
{
    // Bars are first grouped by a cheap key: the sum of all pitches from the bar chord up to the
    // next bar chord. Only bars with equal sums get the full measure comparison.
    std::map<int, std::vector<int>> barsBySum;
    for (int bar = 0; bar < track.getNumChords(); ++bar)
    {
        if (track.chords[(size_t)bar]->kind != barChord)
            continue;

        int sum = 0;
        for (int i = bar; i < track.getNumChords() && (i == bar || track.chords[(size_t)i]->kind != barChord);
             ++i)
            for (const auto* note : track.chords[(size_t)i]->notes)
                sum += pitchOfNote(track.chords[(size_t)i]->tuning, *note);
        barsBySum[sum].push_back(bar);
    }

    const auto addToFirstSetHolding = [&result](int member, int added)
    {
        for (auto& entry : result)
        {
            if (entry.second.count(member) > 0)
            {
                entry.second.insert(added);
                return true;
            }
        }
        return false;
    };

    for (const auto& group : barsBySum)
    {
        const auto& bars = group.second;
        if (bars.size() < 3)
            continue;

        for (int t : bars)
        {
            for (int u : bars)
            {
                if (t == u)
                    continue;

                // The keys and members of result are measure indexes, not chord indexes.
                const int bt = track.findMeasureAt(track.chords[(size_t)t]->time);
                const int bu = track.findMeasureAt(track.chords[(size_t)u]->time);
                if (bt < 0 || bu < 0)
                    continue;

                if (std::abs(track.getMeasureLength(bt) - track.getMeasureLength(bu)) > barLengthTolerance ||
                    !track.measuresEqual(bt, bu))
                    continue;

                // Joins the pair to the first set that already holds either measure, or else opens
                // a set keyed by bt. Example: the pair (a, b) opens {a, b}; the pair (a, c) then
                // finds a and grows the set to {a, b, c}.
                if (!addToFirstSetHolding(bt, bu) && !addToFirstSetHolding(bu, bt))
                    result[bt] = {bt, bu};
            }
        }
    }

    // Only measures repeated at least three times are kept; sets of one or two are erased,
    // including any already in result before the call.
    for (auto it = result.begin(); it != result.end();)
        it = it->second.size() <= 2 ? result.erase(it) : std::next(it);
}

Track::PinCommand::PinCommand(Track& t, int index, int time) : track(&t), chordIndex(index), targetTime(time)
{
}

bool Track::PinCommand::perform()
{
    // Cleared so that a repeated perform starts from the current times.
    savedTimes.clear();

    const auto* chord = track->getChord(chordIndex);
    Song* song = track->song;
    if (chord == nullptr || chord->kind != barChord || song == nullptr)
        return false;

    // Pinning the same bar again replaces the previous pin; it comes back if this one fails.
    std::unique_ptr<Command> replaced;
    // undo always answers true here, so a previous pin of the same bar is undone and taken off the
    // song's list. It is pushed back only if this pin fails.
    if (auto* last = dynamic_cast<PinCommand*>(song->getLastCommand()))
        if (last != this && last->chordIndex == chordIndex && last->undo())
            replaced = song->popLastCommand();

    // Every chord's time is kept, not only the bars': the chords of the last bar are placed relative to the
    // track's last chord, so recomputing them from restored bars alone would not bring them back.
    for (auto* t : tracksOf(*track))
        for (int i = 0; i < t->getNumChords(); ++i)
            savedTimes[t].emplace(i, t->chords[(size_t)i]->time);

    // chord->time is read before any bar moves, so it is the bar's time after any replaced pin has
    // been undone.
    moveBars(chord->time);
    updateAllTracks();

    barOrdinal = track->barOrdinalOf(chordIndex);
    const auto pin = song->barPins.find(barOrdinal);
    wasPinned = pin != song->barPins.end();
    // The previous pin time is kept so that undo can restore it, or erase the pin if there was
    // none.
    previousPinTime = wasPinned ? pin->second : 0;
    song->barPins[barOrdinal] = targetTime;

    // On failure, undo restores the times and pins, and the replaced pin is performed again and
    // returned to the list.
    if (chordsStayInOrder())
        return true;

    undo();
    if (replaced != nullptr && replaced->perform())
        song->push(std::move(replaced));
    return false;
}

void Track::PinCommand::moveBars(int f)
{
    // f is the pinned bar's current time. Bars between the nearest pin before f and the nearest
    // pin after it are stretched linearly, so those pins stay put and f lands on targetTime. On a
    // side with no pin, the bars move by the plain shift.
    const int last = track->getNumChords() - 1;
    const int lastTime = track->chords[(size_t)last]->time;
    const double target = targetTime;

    int previousPin = -1;
    int nextPin = -1;
    for (const auto& entry : track->song->barPins)
    {
        const int bar = track->findBarChord(entry.first);
        if (bar < 0)
            continue;

        const int t = track->chords[(size_t)bar]->time;
        if (t < f && (previousPin < 0 || t > track->chords[(size_t)previousPin]->time))
            previousPin = bar;
        // A pin at or past the time of the track's last chord does not bound the stretch.
        if (t > f && t < lastTime && (nextPin < 0 || t < track->chords[(size_t)nextPin]->time))
            nextPin = bar;
    }

    const double f0 = previousPin >= 0 ? track->chords[(size_t)previousPin]->time : 0.0;
    const double c = nextPin >= 0 ? track->chords[(size_t)nextPin]->time : 0.0;
    const double shift = target - f;

    // Bar indexes first, since moving bars rebuilds the time index.
    std::vector<int> bars;
    for (int i = 0; i <= last; ++i)
        if (track->chords[(size_t)i]->kind == barChord)
            bars.push_back(i);

    for (int bar : bars)
    {
        const double t = track->chords[(size_t)bar]->time;
        double moved = t;

        if (previousPin < 0 && nextPin < 0)
            moved = t + shift;
        else if (bar <= chordIndex)
        {
            if (previousPin < 0)
                moved = t + shift;
            else if (bar >= previousPin)
                moved = (t - f0) / (f - f0) * (target - f0) + f0;
            else
                continue;
        }
        else if (nextPin >= 0)
        {
            if (bar > nextPin)
                continue;
            // Example: with f = 3000, next pin c = 5000 and target 3500, a bar at 4000 moves to
            // 3500 + 0.5 * 1500 = 4250, and c itself maps back to 5000.
            moved = (t - f) / (c - f) * (c - target) + target;
        }
        else
        {
            moved = t + shift;
        }

        // Moved by ordinal in every track; savedTimes keeps the times that perform stored before
        // the move.
        track->setBarTimeInAllTracks(bar, roundToMilliseconds(moved), savedTimes);
    }
}

bool Track::PinCommand::chordsStayInOrder() const
{
    // Far-negative starting values let the first chord and the first bar pass both checks.
    int64_t previous = -99999;
    int64_t previousBar = -99999;

    for (const auto& chord : track->chords)
    {
        // Example: after a chord at 1000, a chord at 760 passes (240 behind) but one at 740 fails;
        // bar chords at 1000 and 1200 fail, being only 200 apart.
        if (chord->time < previous - minimumGap)
            return false;
        if (chord->kind == barChord)
        {
            if (chord->time - previousBar < minimumGap)
                return false;
            previousBar = chord->time;
        }
        previous = chord->time;
    }
    return true;
}

void Track::PinCommand::updateAllTracks()
{
    for (auto* t : tracksOf(*track))
        t->updateTimesFromMeasures();
}

bool Track::PinCommand::undo()
{
    // A barOrdinal of -1 marks a command with no pin to restore, as after an earlier undo or a
    // perform that returned early.
    if (Song* song = track->song; song != nullptr && barOrdinal >= 0)
    {
        if (wasPinned)
            song->barPins[barOrdinal] = previousPinTime;
        else
            song->barPins.erase(barOrdinal);
    }

    for (const auto& [t, times] : savedTimes)
    {
        for (const auto& [index, time] : times)
            t->setChordTime(index, time);
        t->rebuildBarIndex();
    }
    // Cleared so that a second undo restores no times.
    savedTimes.clear();
    barOrdinal = -1;
    return true;
}
