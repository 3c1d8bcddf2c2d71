#pragma once

#include "engine/score/AStarSearch.h"
#include "engine/score/GripWindow.h"
#include "engine/score/TrackAnnotator.h"

// One fingering (placement) of the hand position that spans chords first to last.
struct FingerSearchState
{
    int first = -1;
    int last = -1;
    GripWindow window;
    int placement = 0;
};

// Gives every fretted note of a track a finger 1 to 4, choosing per hand position (the runs of chords that
// share a position index) the fingering that moves the hand least over the whole track. Notes outside a
// position's frets get finger 0. Tracks of more than six strings are refused.
//
// Threading: message thread only; annotatedTrack is shared by all finger searches, so one runs at a time.
class FingerAnnotator : public TrackAnnotator
{
public:
    using Search = AStarSearch<FingerSearchState, FingerAnnotator>;

    // True when the search succeeded, or when (onlyIfMissing) the track already had fingers.
    bool annotate(Track& track, bool onlyIfMissing) override;

    // The window of the chords first to last: their notes added one by one, leaving out those that no
    // grip together with the earlier ones can hold.
    static GripWindow buildPositionWindow(const Track& track, int first, int last);

    // Search rules.
    static bool isGoal(const FingerSearchState& state);
    static bool isSameState(const FingerSearchState& a, const FingerSearchState& b);
    static float stepCost(const FingerSearchState& parent, const FingerSearchState& next);
    static float estimate(const FingerSearchState&, const FingerSearchState&) { return 0.0f; }
    static bool expand(const FingerSearchState& state, Search& search);

    static Track* annotatedTrack; // the track under annotation, for the search rules
};
