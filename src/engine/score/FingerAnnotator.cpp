/*
 * Assigns fingers to a track's notes with an A* search. Its states are runs of consecutive chords
 * that share a hand position, each paired with one candidate grip placement. The Rules callbacks
 * are static, so annotate publishes the track through annotatedTrack for the length of the search
 * and clears it afterwards. Each step costs the transition between two grip windows. The solution
 * path is then walked, and each state's placement is written into the notes of its chords.
 */
#include "engine/score/FingerAnnotator.h"

#include "engine/score/Track.h"

#include <memory>

// Set only while annotate runs; the callbacks read it without a null check.
Track* FingerAnnotator::annotatedTrack = nullptr;

GripWindow FingerAnnotator::buildPositionWindow(const Track& track, int first, int last)
{
    GripWindow window;
    for (int i = first; i <= last; ++i)
        for (const auto* note : track.getChord(i)->notes)
        {
            // Each note is tried on a copy, so a note the window rejects leaves the window
            // unchanged.
            GripWindow tried = window;
            if (tried.addNote(note->stringIndex, note->fret))
                window = tried;
        }
    return window;
}

bool FingerAnnotator::isGoal(const FingerSearchState& state)
{
    // A run that begins at the last chord, or the end state added past the track, ends the search.
    return state.first >= annotatedTrack->getNumChords() - 1;
}

bool FingerAnnotator::isSameState(const FingerSearchState& a, const FingerSearchState& b)
{
    // Windows are not compared; the placement index stands for them.
    return a.first == b.first && a.last == b.last && a.placement == b.placement;
}

float FingerAnnotator::stepCost(const FingerSearchState& parent, const FingerSearchState& next)
{
    return fingeringTransitionCost(parent.window, next.window);
}

bool FingerAnnotator::expand(const FingerSearchState& state, Search& search)
{
    const Track& track = *annotatedTrack;
    const int count = track.getNumChords();
    const int a = state.last + 1;

    // Past the last chord, the only successor is an end state, which satisfies isGoal.
    if (a >= count)
    {
        FingerSearchState end;
        end.first = a;
        end.last = a + 1;
        search.addSuccessor(end);
        return true;
    }

    int e = a + 1;
    // Extends the run to the last chord of the stretch that shares chord a's hand position.
    while (e < count && track.getChord(e)->handPosition == track.getChord(a)->handPosition)
        ++e;

    const GripWindow window = buildPositionWindow(track, a, e - 1);
    std::vector<GripWindow> placements;
    for (int finger = 1; finger <= 4; ++finger)
        enumerateFingerings(window, finger, &placements, true, false);

    FingerSearchState next;
    next.first = a;
    next.last = e - 1;
    if (placements.empty())
    {
        search.addSuccessor(next); // no fingering at all: the position's notes stay without fingers
        return true;
    }

    for (size_t k = 0; k < placements.size(); ++k)
    {
        next.window = placements[k];
        next.placement = (int)k;
        search.addSuccessor(next); // a full pool drops it
    }
    return true;
}

namespace
{
// Fingers the chords of the state's hand position: from its last chord back while the position index
// stays the same. A state past the end of the track fingers nothing.
void applyFingers(Track& track, const FingerSearchState& state)
{
    const int count = track.getNumChords();
    if (state.last < 0 || state.last >= count)
        return;

    const GripWindow& w = state.window;
    const uint8_t position = track.getChord(state.last)->handPosition;
    for (int i = state.last; i >= 0 && track.getChord(i)->handPosition == position; --i)
        for (auto* note : track.getChord(i)->notes)
        {
            uint8_t finger = 0;
            // Example: window base 5 and fret 7 give cell 3. Frets outside the four cells from
            // base, and cell values of 5 or more, leave finger 0.
            const int cellIndex = 1 + note->fret - w.base;
            if (w.base != 0 && cellIndex >= 1 && cellIndex <= 4 && note->stringIndex < GripWindow::numStrings)
            {
                const uint8_t value = w.cell(note->stringIndex, cellIndex);
                finger = value < 5 ? value : 0;
            }
            note->finger = finger;
        }
}
} // namespace

bool FingerAnnotator::annotate(Track& track, bool onlyIfMissing)
{
    if (track.tuning.stringCount > GripWindow::numStrings)
        return false;

    const int count = track.getNumChords();
    // Any note already fingered 1 to 4 counts as done: the track is left untouched and the call
    // succeeds.
    if (onlyIfMissing)
        for (int i = 0; i < count; ++i)
            for (const auto* note : track.getChord(i)->notes)
                if (note->finger >= 1 && note->finger <= 4)
                    return true;

    annotatedTrack = &track;
    auto search = std::make_unique<Search>(); // the node pool lives on the heap

    // The search starts before the first chord, so that the first hand position is fingered as well.
    FingerSearchState start;
    FingerSearchState goal;
    goal.first = count - 1;
    goal.last = count;
    search->setStartAndGoalStates(start, goal);

    int result = Search::searching;
    while (result == Search::searching)
        result = search->searchStep();

    if (result == Search::succeeded)
    {
        // States outside the track, such as the end state, finger nothing.
        for (const FingerSearchState* s = search->getSolutionStart(); s != nullptr;
             s = search->getSolutionNext())
            applyFingers(track, *s);

        search->freeSolutionNodes();
        track.buildPositionChords();
    }

    annotatedTrack = nullptr;
    return result == Search::succeeded;
}
