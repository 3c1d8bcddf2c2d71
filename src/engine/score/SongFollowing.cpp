/*
 * Runs one song-following step over a track. Played chords are pulled through a callback, stamped
 * with the play time and matched, and the time of any chord with an unmatched sounding note is
 * recorded as an onset. Then every chord that has come due is passed to a delivery callback.
 * followTrack rounds the position once and runs the two steps in that order; clearPlayMarks zeroes
 * the time of every note in chords after a given time.
 */
#include "engine/score/SongFollowing.h"

#include "engine/score/ChordNotes.h"
#include "engine/score/PlayableGrip.h"
#include "engine/score/ScoreTime.h"

#include <limits>

void SongFollowing::matchPlayedChords(Track& track, Matcher& matcher, MatchLists& lists,
                                      TabChord& latestState, int time,
                                      const std::function<bool(TabChord&)>& takePlayed)
{
    // The same chord object is passed to every call of takePlayed.
    TabChord played;
    while (takePlayed(played))
    {
        played.time = time;
        // A positive result from match is taken as at least one match, and only then is the chord
        // refitted.
        if (matcher.match(track, played, latestState, lists) > 0)
            fitToPlayableGrip(played);

        // A note-off (velocity 0) is not an onset.
        for (const auto* note : played.notes)
        {
            if (note->velocity != 0 && !isMatched(*note))
            {
                // The set ignores a repeated time, and the break stops after the first unmatched
                // sounding note, so each chord adds the time at most once.
                track.playedOnsets.insert(time);
                break;
            }
        }
    }

    // The matcher's step runs once per call, even when no chord was taken.
    matcher.step(track, time, lists);
}

void SongFollowing::deliverPassedChords(const Track& track, int& lastDelivered, int now,
                                        const std::function<void(const TabChord&)>& deliver)
{
    for (int i = 0; i < track.getNumChords(); ++i)
    {
        const auto& chord = *track.getChord(i);
        // The window (lastDelivered, now] hands each chord on once across calls as long as now
        // never goes back; every chord is scanned on each call.
        if (chord.time > lastDelivered && chord.time <= now)
            deliver(chord);
    }
    lastDelivered = now;
}

void SongFollowing::followTrack(Track& track, Matcher& matcher, MatchLists& lists, TabChord& latestState,
                                double playPositionMs, const std::function<bool(TabChord&)>& takePlayed,
                                int& lastDelivered, const std::function<void(const TabChord&)>& deliver)
{
    // Both steps use this same integer time.
    const int time = roundToMilliseconds(playPositionMs);
    matchPlayedChords(track, matcher, lists, latestState, time, takePlayed);
    deliverPassedChords(track, lastDelivered, time, deliver);
}

void SongFollowing::clearPlayMarks(Track& track, int64_t after)
{
    for (int i = 0; i < track.getNumChords(); ++i)
    {
        auto& chord = *track.getChord(i);
        if (chord.time > after)
            for (auto* note : chord.notes)
                note->time = 0;
    }
}
