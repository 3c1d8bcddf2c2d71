/*
 * Two small measures, one over a chosen note and one over a filter result, read without changing
 * either.
 */
#include "recognition/OnsetMark.h"

float meanAtHarmonicBins(const PitchCandidate& candidate, const float* spectrum)
{
    // The count is capped at maxHarmonics; positions outside 0..1023 add nothing but still count
    // in the divisor, which lowers the mean.
    const int count = candidate.harmonicCount < PitchCandidate::maxHarmonics ? candidate.harmonicCount
                                                                             : PitchCandidate::maxHarmonics;
    if (count <= 0)
        return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const int bin = (int)candidate.harmonics[i];
        if (bin >= 0 && bin < 1024)
            sum += spectrum[bin];
    }
    return sum / (float)count;
}

float maxResidualLevel(const FilterResult& result)
{
    // Starting at 0 makes an empty or all-negative list give 0.
    float best = 0.0f;
    for (float f : result.explainedFraction)
        if (f > best)
            best = f;
    return best;
}
