/*
 * Builds the analyser's peak spectrum from the labelled bins, then runs its two-pass note search
 * with smoothing and the interval test switched on.
 */
#include "recognition/LogPeakFilter.h"

#include "dsp/DspHelpers.h"

void LogPeakFilter::process(const float* input, HarmonicAnalyser& analyser, FilterResult& result,
                            std::vector<float>& candidatePitches, float* noteSalience)
{
    float mean[HarmonicAnalyser::bins];
    runningMean(input, meanWidth, mean);

    for (int i = 0; i < HarmonicAnalyser::bins; ++i)
    {
        // Unlabelled bins, and bins less than 0.1 above the local mean, lose both label and value;
        // e.g. input 0.3 over a mean of 0.1 stays and is stored as 0.5.
        if (analyser.peakLabel[i] == 0 || input[i] - mean[i] < 0.1f)
        {
            analyser.peakLabel[i] = 0;
            analyser.peakSpectrum[i] = 0.0f;
        }
        else
            analyser.peakSpectrum[i] = input[i] > 0.5f ? input[i] : 0.5f;
    }

    analyser.smoothHarmonics = true;
    analyser.resolveAmbiguities = true;
    analyser.findNotesTwoPass(result, candidatePitches, noteSalience);
}
