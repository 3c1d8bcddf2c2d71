/*
 * Keeps input only at bins the analyser labelled as peaks, then runs its note search.
 */
#include "recognition/PeakFilter.h"

void PeakFilter::process(const float* input, HarmonicAnalyser& analyser, FilterResult& result)
{
    for (int i = 0; i < HarmonicAnalyser::bins; ++i)
        analyser.peakSpectrum[i] = analyser.peakLabel[i] > 0 ? input[i] : 0.0f;
    analyser.findNotes(result);
}
