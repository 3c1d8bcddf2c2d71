#pragma once

#include "recognition/FilterResult.h"
#include "recognition/PitchCandidate.h"

// One note's last marked onset: the milliseconds since it and the strength of the candidate that set it.
struct OnsetMark
{
    float msSinceOnset = 100000.0f;
    float strength = 0.0f;
};

// Mean of the spectrum at a candidate's harmonic positions (each truncated to its bin); 0 without harmonics.
float meanAtHarmonicBins(const PitchCandidate& candidate, const float* spectrum);

// Share of the frame's peak energy that the result's notes explain: the largest of 0 and its fractions.
float maxResidualLevel(const FilterResult& result);
