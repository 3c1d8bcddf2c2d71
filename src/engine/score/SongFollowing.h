#pragma once

#include "engine/score/ScoreMatcher.h"

#include <functional>

// The player's song following over its track, one step per engine pump: the chords the guitar played are
// matched against the track at the play time, unexplained onsets are recorded, and the track's chords
// whose time has come are handed on.
//
// Threading: message thread only (the engine's pump).
class SongFollowing
{
public:
    // Takes played chords until takePlayed answers false. Each one gets the play time and is matched; a
    // chord with matches is refitted into a playable grip, and one with a sounding note left unmatched
    // adds the time to the track's played onsets. Then the matcher's own step runs.
    static void matchPlayedChords(Track& track, Matcher& matcher, MatchLists& lists, TabChord& latestState,
                                  int time, const std::function<bool(TabChord&)>& takePlayed);

    // Hands on every chord whose time lies after lastDelivered and at or before now, in order;
    // lastDelivered becomes now.
    static void deliverPassedChords(const Track& track, int& lastDelivered, int now,
                                    const std::function<void(const TabChord&)>& deliver);

    // One pump step at the play position: matchPlayedChords, then deliverPassedChords.
    static void followTrack(Track& track, Matcher& matcher, MatchLists& lists, TabChord& latestState,
                            double playPositionMs, const std::function<bool(TabChord&)>& takePlayed,
                            int& lastDelivered, const std::function<void(const TabChord&)>& deliver);

    // Clears the match marks of the notes of every chord later than the time.
    static void clearPlayMarks(Track& track, int64_t after);
};
