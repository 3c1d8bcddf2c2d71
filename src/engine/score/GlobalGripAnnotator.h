#pragma once

#include "engine/score/AStarSearch.h"
#include "engine/score/GripWindow.h"
#include "engine/score/TrackAnnotator.h"

struct TabChord;

// A stretch of consecutive chords, first to last, that one grip of the left hand can play.
struct GripSearchState
{
    int first = -1;
    int last = -1;
    GripWindow window;
    uint8_t noGrip = 1; // 1: the chords have no common grip
};

// Groups a track's chords into hand positions, the cheapest way through the track, and writes each chord's
// position index (0, 1, ...). Tracks of more than six strings are refused.
//
// Threading: message thread only; annotatedTrack is shared by all grip searches, so one runs at a time.
class GlobalGripAnnotator : public TrackAnnotator
{
public:
    using Search = AStarSearch<GripSearchState, GlobalGripAnnotator>;

    // True when the search succeeded, or when (onlyIfMissing) the track already had positions.
    bool annotate(Track& track, bool onlyIfMissing) override;

    // Adds the chord's notes to the window; false, with window and flag restored, when they do not fit.
    static bool tryAddChord(GripWindow& window, uint8_t& noGrip, const TabChord& chord);

    // 1, plus 0.5 for every extra cell of a real grip.
    static float chordCost(const GripSearchState& state);

    // Search rules.
    static bool isGoal(const GripSearchState& state);
    static bool isSameState(const GripSearchState& a, const GripSearchState& b);
    static float stepCost(const GripSearchState& parent, const GripSearchState& next);
    static float estimate(const GripSearchState&, const GripSearchState&) { return 0.0f; }
    static bool expand(const GripSearchState& state, Search& search);

    static Track* annotatedTrack; // the track under annotation, for the search rules
};
