#pragma once

#include "recognition/Filter.h"
#include "recognition/FilterResult.h"
#include "recognition/HarmonicAnalyser.h"

// Scores the labelled peak regions of its input as they are (the recogniser feeds it the flattened
// main spectrum) and names the notes by the analyser's single search.
//
// Threading: audio thread only, after segmentPeaks on the same input; keeps no state, allocates
// nothing.
class PeakFilter : public Filter
{
public:
    virtual void process(const float* input, HarmonicAnalyser& analyser, FilterResult& result);
};
