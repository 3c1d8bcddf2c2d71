/*
 * Splits a track's chords into consecutive stretches, each held by one grip, through an A* search
 * over chord ranges first to last. expand grows a fresh window from the chord after the parent's
 * range, and offers each prefix that still fits as a successor; when none fits, it offers a
 * two-chord step without a grip. annotate runs the search and numbers the solution's states 0, 1,
 * ... into handPosition.
 */
#include "engine/score/GlobalGripAnnotator.h"

#include "engine/score/Track.h"

#include <memory>

// Null outside annotate; the static search rules read the track through it.
Track* GlobalGripAnnotator::annotatedTrack = nullptr;

namespace
{
// The longest stretch one grip may cover, counted from the chord after the previous stretch.
constexpr int maxStretch = 32;
} // namespace

bool GlobalGripAnnotator::tryAddChord(GripWindow& window, uint8_t& noGrip, const TabChord& chord)
{
    if (chord.notes.isEmpty())
        return true;

    const GripWindow savedWindow = window;
    const uint8_t savedFlag = noGrip;

    bool fits = false;
    // While the flag is still 1, a single note goes in through placeNote. That skips addNote's
    // check for another fret on its string, and leaves the flag at 1.
    if (chord.notes.size() == 1 && noGrip == 1)
    {
        fits = window.placeNote(chord.notes[0]->stringIndex, chord.notes[0]->fret);
    }
    else if (window.countExtraCells() < 2)
    {
        fits = true;
        for (const auto* note : chord.notes)
            if (!window.addNote(note->stringIndex, note->fret))
            {
                fits = false;
                break;
            }
        noGrip = 0;
    }

    if (!fits)
    {
        window = savedWindow;
        noGrip = savedFlag;
    }
    return fits;
}

float GlobalGripAnnotator::chordCost(const GripSearchState& state)
{
    // A stretch without a common grip costs a flat 1. A real grip whose one string holds an open
    // and a fretted cell has 1 extra cell and costs 1.5.
    if (state.noGrip != 0)
        return 1.0f;
    return 1.0f + 0.5f * (float)state.window.countExtraCells();
}

bool GlobalGripAnnotator::isGoal(const GripSearchState& state)
{
    return state.first >= annotatedTrack->getNumChords() - 1;
}

bool GlobalGripAnnotator::isSameState(const GripSearchState& a, const GripSearchState& b)
{
    // Only the range counts: two states over the same chords with different windows are one state.
    return a.first == b.first && a.last == b.last;
}

float GlobalGripAnnotator::stepCost(const GripSearchState&, const GripSearchState& next)
{
    return chordCost(next);
}

bool GlobalGripAnnotator::expand(const GripSearchState& state, Search& search)
{
    const Track& track = *annotatedTrack;
    const int count = track.getNumChords();

    GripSearchState next;
    next.first = state.last + 1;
    bool added = false;

    for (int i = state.last + 1; i < count && i < state.last + maxStretch; ++i)
    {
        if (!tryAddChord(next.window, next.noGrip, *track.getChord(i)))
            break;

        // Chords without notes that follow go with it.
        while (i + 1 < count && track.getChord(i + 1)->notes.isEmpty())
            ++i;

        next.last = i;
        // Each fitting prefix is its own successor, so the search chooses where the stretch ends.
        search.addSuccessor(next); // a full pool drops it
        added = true;
    }

    if (!added)
    {
        GripSearchState ungripped; // two chords without a grip
        ungripped.first = state.last + 1;
        ungripped.last = state.last + 2;
        search.addSuccessor(ungripped);
    }
    return true;
}

bool GlobalGripAnnotator::annotate(Track& track, bool onlyIfMissing)
{
    if (track.tuning.stringCount > GripWindow::numStrings)
        return false;

    const int count = track.getNumChords();
    if (onlyIfMissing)
        for (int i = 0; i < count; ++i)
        {
            const int index = track.getChord(i)->handPosition;
            if (index >= 1 && index <= 254)
            {
                track.buildPositionChords();
                return true;
            }
        }

    annotatedTrack = &track;
    auto search = std::make_unique<Search>(); // the node pool lives on the heap

    GripSearchState start;
    start.first = 0;
    // Chords 0 and 1 form the start state and get position 0; expansion begins at chord 2.
    start.last = 1; // the first stretch is chords 0 and 1 together
    GripSearchState goal;
    goal.first = count - 1;
    goal.last = count;
    search->setStartAndGoalStates(start, goal);

    int result = Search::searching;
    while (result == Search::searching)
        result = search->searchStep();

    if (result == Search::succeeded)
    {
        int n = 0;
        for (const GripSearchState* s = search->getSolutionStart(); s != nullptr;
             s = search->getSolutionNext(), ++n)
            for (int i = std::max(s->first, 0); i <= s->last && i < count; ++i)
                track.getChord(i)->handPosition = (uint8_t)n;

        search->freeSolutionNodes();
        track.buildPositionChords();
    }

    annotatedTrack = nullptr;
    return result == Search::succeeded;
}
