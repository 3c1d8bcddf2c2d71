#pragma once

#include "engine/score/Track.h"

#include <functional>
#include <vector>

// What score following keeps for the player: the chords it matched, the onsets the track does not explain
// and the chords the play position has passed. A played note that matches a track note needs at least one
// direct match per chord before the latest state counts too, unless matchRequired is cleared.
struct MatchLists
{
    bool matchRequired = true;
    std::vector<TabChord> matchedChords;
    std::vector<TabChord> onsets;
    std::vector<TabChord> passedChords;
};

// The note chord (kind 0) nearest to the time: the first at or after it, or the one before that when it
// is strictly nearer; -1 when the track has none.
int nearestChord(const Track& track, int time);

// Pairs the unmatched notes of a track chord with unmatched sounding notes of a played chord of the same
// pitch (or with any pitch for a track note whose duration has bit 1 set) and marks both matched. In a
// chord of three or more notes, inner strings between matched strings count as played, and a chord of four
// or more with three matches counts as played whole. Copies of the matched track notes go to
// lists.matchedChords as one chord. Returns the number of direct pairs.
int matchNotes(TabChord& expected, TabChord& played, MatchLists& lists);

// Follows a player along a song track.
//
// Threading: message thread only (the player's track step).
class Matcher : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Matcher>;

    virtual void reset() {}

    // Matches a played chord (its time set to the play time) against the track chords within 200 ms of it,
    // nearest first; returns the number of matched notes.
    virtual int match(Track& track, TabChord& played, TabChord& latestState, MatchLists& lists) = 0;

    // Runs once per track step, after the played chords of the step were matched.
    virtual void step(Track& track, int time, MatchLists& lists) = 0;
};

// Matches by time alone; its step turns unexplained onsets into onset chords.
class AbsoluteMatcher : public Matcher
{
public:
    int match(Track& track, TabChord& played, TabChord& latestState, MatchLists& lists) override;
    void step(Track& track, int time, MatchLists& lists) override;
};

// Matches like AbsoluteMatcher and also keeps the track chord the play clock is at (200 ms behind it),
// handing every chord it leaves to lists.passedChords.
class StoppingMatcher : public Matcher
{
public:
    // The clock gives the engine's play position in milliseconds.
    explicit StoppingMatcher(std::function<double()> playPositionMs);

    void reset() override;
    int match(Track& track, TabChord& played, TabChord& latestState, MatchLists& lists) override;
    void step(Track& track, int time, MatchLists& lists) override;

    const TabChord* getCurrentChord() const { return currentChord; }

private:
    std::function<double()> clock;
    Track::Ptr currentTrack; // keeps the current chord alive
    TabChord* currentChord = nullptr;
};
