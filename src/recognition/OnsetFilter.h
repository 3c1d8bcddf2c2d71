#pragma once

#include "recognition/Filter.h"
#include "recognition/FilterResult.h"
#include "recognition/HarmonicAnalyser.h"

#include <vector>

// Names the notes that have just grown: scores the rise of the spectrum over the one about 20 ms
// earlier, with large rises compressed and every local maximum widened over its falling flanks,
// and keeps the chosen notes up to the first one whose energy falls below half of its
// predecessor's.
//
// Threading: audio thread only, after segmentPeaks on the same input. Works in its member buffers
// and allocates nothing. The history starts silent (all zero) until five frames have passed.
class OnsetFilter : public Filter
{
public:
    static constexpr int bins = HarmonicAnalyser::bins;
    static constexpr int historyLength = 5;

    virtual void process(const float* input, float framePeriodMs, HarmonicAnalyser& analyser,
                         FilterResult& result);

    // Keeps the first note and each later one while its energy is at least half its predecessor's.
    static void keepUntilEnergyFalls(std::vector<PitchCandidate>& notes);

    // Square root of every value above 1, negated square root of minus every value below -1.
    static void compressLargeValues(float* values);

    // Widens each bin 12..1020 near a local maximum of d over its core and falling flanks,
    // less the background beyond them; only those bins of out are written.
    static void buildPeakSpectrum(const float* d, float* out);
    static float sumFallingLeft(const float* d, int bin, int start, int reach, int background);
    static float sumFallingRight(const float* d, int bin, int start, int reach, int background);

    // The history entry that lies about 20 ms back at this frame period.
    static int referenceIndex(float framePeriodMs);

    float history[historyLength][bins] = {}; // entry 0 the previous input, entry 4 five calls back
    float difference[bins] = {};
};
