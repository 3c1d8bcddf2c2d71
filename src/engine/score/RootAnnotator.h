#pragma once

#include "engine/score/TrackAnnotator.h"

#include "recognition/TabChord.h"

#include <juce_core/juce_core.h>

// Names the harmony of every hand position of a track: each chord of a run sharing one hand-position index
// (bars aside) receives the root pitch class in its chord-name field and the chord-quality code in its bar
// byte.
//
// Quality codes: 0 major triad or fifth only (and the fallback), 1 "7", 2 "maj7", 3 "9", 4 "6", 5 "6-9",
// 6 "add9", 7 "sus2", 8 "sus4", 10 "m", 11 "m7", 12 "m6", 13 "m9" and "dim", 14 "aug", 15 "7b5".
class RootAnnotator : public TrackAnnotator
{
public:
    // Always true; a track's roots are rewritten whether or not it has them.
    bool annotate(Track& track, bool onlyIfMissing) override;

    // Names the chord's notes, storing the root and the quality code in the chord. full names sevenths,
    // sixths, ninths, suspensions and the chords without a fifth; otherwise only the root and "m" count.
    // Of equally good candidates the lowest root pitch class wins. A chord of no notes gets root 0, code 0
    // and an empty name.
    static juce::String nameChord(TabChord& chord, bool full);
};
