#pragma once

#include "recognition/Filter.h"
#include "recognition/FilterResult.h"
#include "recognition/HarmonicAnalyser.h"

#include <vector>

// The main filter: keeps the labelled bins that stand at least 0.1 above the 36-bin running mean
// of its input (raised to at least 0.5), scores with smoothed harmonics and the interval test, and
// names the notes by the two-pass search. Also lists every ranked candidate's pitch and the
// weighted salience per MIDI note.
//
// Threading: audio thread only, after segmentPeaks on the same input; keeps no state. Allocates
// nothing when candidatePitches has room for 24 entries.
class LogPeakFilter : public Filter
{
public:
    static constexpr int meanWidth = 36;

    virtual void process(const float* input, HarmonicAnalyser& analyser, FilterResult& result,
                         std::vector<float>& candidatePitches, float* noteSalience);
};
