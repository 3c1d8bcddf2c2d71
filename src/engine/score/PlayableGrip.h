#pragma once

#include "engine/score/StringAssignment.h"

#include <map>
#include <vector>

// Complete string assignments by cost; an assignment of equal cost replaces the earlier one.
using AssignmentsByCost = std::map<float, StringAssignment>;

// Places pitches[n - 1], then the pitches before it, on every free string that can play it (frets 0 ... 23),
// and records every complete assignment with its cost. With a reference chord and a reference fret above 0
// the cost is the squared distance of the mean fretted fret from the reference fret; otherwise the sum of
// the frets plus the span when that is 6 or more. Every place shared with the reference chord lowers the
// cost by 100.
void enumerateStringAssignments(AssignmentsByCost& costs, const std::vector<uint8_t>& pitches, int n,
                                const StringAssignment& assignment, const TabChord* reference,
                                float referenceFret, const TabChord& chord);

// Rewrites the strings and frets of a chord of up to six notes into the cheapest grip that one hand can
// hold (fretted span of at most 4). Pitches that cannot be placed are dropped, lowest first, together with
// the chord's last note. False, and the chord unchanged (every note, string and fret), when no grip fits;
// a chord of more than six notes is left as it is.
bool fitToPlayableGrip(TabChord& chord);
