/*
 * Follows a player through a track by time. nearestChord finds the track chord nearest a play
 * time. AbsoluteMatcher gathers the chords within 200 ms of that time and hands each one, nearest
 * first, to matchNotes, which pairs notes and records the paired track notes in the shared
 * MatchLists. matchNotes skips notes that isMatched reports and marks each note it pairs, so marks
 * left by earlier calls carry over. StoppingMatcher's step follows the play clock to the current
 * track chord, reports the chord it leaves, and then runs the onset step.
 */
#include "engine/score/ScoreMatcher.h"

#include "engine/score/ChordNotes.h"
#include "engine/score/ScoreTime.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Track chords farther than this many milliseconds from the play time are never candidates for a
// match.
constexpr int matchWindow = 200;
// The current chord trails the play clock by this many milliseconds: a clock at 5000.4 looks for
// the chord at 4800.
constexpr int stoppingLag = 200;
// Track notes above this fret are never paired directly, though filling a chord can still mark
// them.
constexpr int maxMatchedFret = 24;

// A track note whose duration has bit 1 (value 2) set pairs with a sounding played note of any
// pitch.
bool matchesAnyPitch(const TabNote& note)
{
    return (note.duration & 2) != 0;
}

// The first note of the chord on that string, or null when the chord has none there.
TabNote* noteOnString(TabChord& chord, int stringIndex)
{
    for (auto* note : chord.notes)
        if (note->stringIndex == stringIndex)
            return note;
    return nullptr;
}

// Computed in 64 bits so that a far-off time cannot overflow the difference of two ints.
int64_t distance(const TabChord& chord, int time)
{
    return std::llabs((int64_t)chord.time - time);
}
} // namespace

int nearestChord(const Track& track, int time)
{
    const int last = track.getNumChords() - 1;
    const int after = track.findChordFrom(time, 0, last, false, true, false);
    // The first chord at or after the time has no earlier chord to compare with.
    if (after == 0)
        return 0;

    // Walks back from just before that chord (or from the last chord when none follows the time)
    // to the nearest note chord, passing over chords of other kinds.
    int before = -1;
    for (int i = (after < 0 ? last : after - 1); i >= 0; --i)
    {
        if (track.getChord(i)->kind == Track::noteChord)
        {
            before = i;
            break;
        }
    }

    if (after < 0)
        return before;
    // Ties go to the later chord. With the time at 1000 and a later chord at 1100, a chord at 950
    // wins (50 < 100), but a chord at 900 does not (100 is not below 100).
    if (before >= 0 && distance(*track.getChord(before), time) < distance(*track.getChord(after), time))
        return before;
    return after;
}

int matchNotes(TabChord& expected, TabChord& played, MatchLists& lists)
{
    TabChord result;
    int direct = 0;

    for (auto* e : expected.notes)
    {
        // Track notes already paired and high-fret notes are left to the filling below.
        if (isMatched(*e) || e->fret > maxMatchedFret)
            continue;

        for (auto* p : played.notes)
        {
            // Silent played notes (velocity 0) and played notes already paired are skipped.
            if (p->velocity == 0 || isMatched(*p))
                continue;

            if (matchesAnyPitch(*e) || pitchOfNote(expected.tuning, *e) == pitchOfNote(played.tuning, *p))
            {
                markMatched(*e);
                markMatched(*p);
                addNote(result, *e);
                ++direct;
                break; // one played note per track note
            }
        }
    }

    // The filling below counts every marked note, including marks from earlier calls, not only
    // this call's pairs.
    if (expected.notes.size() > 2)
    {
        int matched = 0;
        for (const auto* e : expected.notes)
            matched += isMatched(*e) ? 1 : 0;

        // Applies to chords of three notes, or to chords of four or more with fewer than three
        // marked. With two or more marked, an unmarked string lying between two marked strings is
        // filled: a chord with strings 1 and 3 marked gets string 2.
        if (expected.notes.size() < 4 || matched < 3)
        {
            if (matched >= 2)
            {
                for (int s = 0; s <= 4; ++s)
                {
                    const auto* low = noteOnString(expected, s);
                    const auto* high = noteOnString(expected, s + 2);
                    auto* inner = noteOnString(expected, s + 1);
                    if (low != nullptr && isMatched(*low) && high != nullptr && isMatched(*high) &&
                        inner != nullptr && !isMatched(*inner))
                    {
                        markMatched(*inner);
                        addNote(result, *inner);
                    }
                }
            }
        }
        else
        {
            // Four or more notes with at least three marked count as played, so every remaining
            // note is marked: a six-note chord with three pairs gives all six.
            for (auto* e : expected.notes)
            {
                if (!isMatched(*e))
                {
                    markMatched(*e);
                    addNote(result, *e);
                }
            }
        }
    }

    if (!result.notes.isEmpty())
    {
        TabChord matched;
        matched.kind = Track::noteChord;
        matched.time = expected.time;
        matched.chordName = expected.chordName;
        matched.barByte = expected.barByte;
        matched.value = 0.0f;
        matched.key = 255;
        addNotesFrom(matched, result);
        lists.matchedChords.push_back(matched);
    }

    // Only direct pairs are counted; filled notes appear only in matchedChords.
    return direct;
}

int AbsoluteMatcher::match(Track& track, TabChord& played, TabChord& latestState, MatchLists& lists)
{
    const int x = played.time;
    const int nearest = nearestChord(track, x);
    // The track has no note chord, so there is nothing to match.
    if (nearest < 0)
        return 0;

    // Gathers chords outward from the nearest one in both directions, stopping each way at the
    // first chord beyond 200 ms; chord kinds are not filtered here.
    std::vector<TabChord*> candidates;
    for (int i = nearest; i < track.getNumChords() && distance(*track.getChord(i), x) <= matchWindow; ++i)
        candidates.push_back(track.getChord(i));
    for (int i = nearest - 1; i >= 0 && distance(*track.getChord(i), x) <= matchWindow; --i)
        candidates.push_back(track.getChord(i));

    // The stable sort keeps the forward-gathered chords first among equal distances, so at a tie
    // the later chord is tried first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [x](const TabChord* a, const TabChord* b) { return distance(*a, x) < distance(*b, x); });

    int sum = 0;
    for (auto* candidate : candidates)
    {
        const int m = matchNotes(*candidate, played, lists);
        // With matchRequired set, the latest state is matched against a candidate only when the
        // played chord paired at least one note of it directly.
        if (!lists.matchRequired || m != 0)
            sum += m + matchNotes(*candidate, latestState, lists);
    }
    return sum;
}

void AbsoluteMatcher::step(Track& track, int time, MatchLists& lists)
{
    TabChord onset;
    if (track.matchOnset(onset, time))
        lists.onsets.push_back(onset);
}

StoppingMatcher::StoppingMatcher(std::function<double()> playPositionMs) : clock(std::move(playPositionMs)) {}

void StoppingMatcher::reset()
{
    currentChord = nullptr;
    currentTrack = nullptr;
}

int StoppingMatcher::match(Track& track, TabChord& played, TabChord& latestState, MatchLists& lists)
{
    // AbsoluteMatcher has no fields, so a temporary one does the matching.
    AbsoluteMatcher absolute;
    return absolute.match(track, played, latestState, lists);
}

void StoppingMatcher::step(Track& track, int time, MatchLists& lists)
{
    // A missing clock counts as position 0.
    const int x = roundToMilliseconds((clock != nullptr ? clock() : 0.0) - stoppingLag);

    int at = nearestChord(track, x);
    while (at >= 0 && track.getChord(at)->time > x && track.getChord(at)->barByte != 0)
        --at;

    TabChord* found = track.getChord(at);
    // A change of chord hands a copy of the chord left to passedChords; the first chord found
    // after reset is not reported, since no chord was current before it.
    if (found != nullptr && found != currentChord && currentChord != nullptr)
        lists.passedChords.push_back(*currentChord);

    currentChord = found;
    currentTrack = found != nullptr ? &track : nullptr;

    // Onsets are gathered after the chord bookkeeping, just as in AbsoluteMatcher.
    AbsoluteMatcher absolute;
    absolute.step(track, time, lists);
}
