/*
 * Scores each frame's rise over an earlier frame held in a five-entry history. The difference is
 * compressed and then widened around its local maxima into the analyser's peak spectrum, which is
 * searched for notes; the list is then trimmed by energy. process must run once per frame, because
 * the history shifts by one entry per call.
 */
#include "recognition/OnsetFilter.h"

#include <cmath>
#include <cstring>

// At 5.8 ms the period falls between 5 and 6.25, giving entry 2, three calls back, about 17 ms; at
// 12.5 ms or longer the previous input (entry 0) is used.
int OnsetFilter::referenceIndex(float p)
{
    if (p < 4.0f)
        return 4;
    if (p < 5.0f)
        return 3;
    if (p < 6.25f)
        return 2;
    if (p < 12.5f)
        return 1;
    return 0;
}

void OnsetFilter::process(const float* input, float framePeriodMs, HarmonicAnalyser& analyser,
                          FilterResult& result)
{
    // Read before the history shifts, so entry 0 is still the previous input here.
    const float* reference = history[referenceIndex(framePeriodMs)];
    for (int i = 0; i < bins; ++i)
        difference[i] = input[i] - reference[i];
    compressLargeValues(difference);

    // Cleared first because buildPeakSpectrum writes only bins near a maximum, and stale values
    // elsewhere would reach findNotes.
    for (float& v : analyser.peakSpectrum)
        v = 0.0f;
    buildPeakSpectrum(difference, analyser.peakSpectrum);
    analyser.findNotes(result);

    keepUntilEnergyFalls(result.candidates);

    // memmove because the source and destination rows overlap; the oldest entry drops off.
    std::memmove(history[1], history[0], sizeof(float) * bins * (historyLength - 1));
    std::memcpy(history[0], input, sizeof(float) * bins);
}

void OnsetFilter::keepUntilEnergyFalls(std::vector<PitchCandidate>& notes)
{
    for (size_t i = 1; i < notes.size(); ++i)
        if (!(notes[i].energy >= 0.5f * notes[i - 1].energy))
        {
            notes.erase(notes.begin() + std::ptrdiff_t(i), notes.end());
            return;
        }
}

void OnsetFilter::compressLargeValues(float* values)
{
    for (int i = 0; i < bins; ++i)
    {
        const float v = values[i];
        // For example 9 becomes 3 and -4 becomes -2; values between -1 and 1 stay as they are.
        if (v > 1.0f)
            values[i] = std::sqrt(v);
        else if (v < -1.0f)
            values[i] = -std::sqrt(-v);
    }
}

float OnsetFilter::sumFallingLeft(const float* d, int bin, int start, int reach, int background)
{
    int i = start;
    float s = 0.0f;
    // Walks down the left flank while each next value is smaller and still positive, then
    // subtracts the background bins just beyond where the walk stopped.
    while (i >= bin - reach && d[i - 1] < d[i] && d[i - 1] > 0.0f)
    {
        s += d[i - 1];
        --i;
    }
    for (int k = 1; k <= background; ++k)
        s -= d[i - k];
    return s;
}

float OnsetFilter::sumFallingRight(const float* d, int bin, int start, int reach, int background)
{
    int i = start;
    float s = 0.0f;
    // Bounded by bins - 1 so that d[i + 1] stays in range; the background is subtracted only when
    // the stop lies before bin bins - 3, and bins past the end count as zero.
    while (i <= bin + reach && i < bins - 1 && d[i + 1] < d[i] && d[i + 1] > 0.0f)
    {
        s += d[i + 1];
        ++i;
    }
    const int j = i + 1;
    if (j < bins - 2)
        for (int k = j; k < j + background; ++k)
            s -= k < bins ? d[k] : 0.0f;
    return s;
}

void OnsetFilter::buildPeakSpectrum(const float* d, float* out)
{
    bool isMaximum[bins] = {};
    // Bins 12 to 1022 only, so both neighbours exist; all other bins stay false.
    for (int j = 12; j <= 1022; ++j)
        isMaximum[j] = d[j] >= d[j - 1] && d[j] >= d[j + 1];

    for (int b = 12; b <= 1020; ++b)
    {
        // Bands: core half-width, and reach and background one wider.
        const int reach = b < 300 ? 2 : b < 512 ? 3 : 4;
        const int halfWidth = reach - 1;

        bool nearMaximum = false;
        // Bins with no local maximum within reach are skipped and keep whatever out held.
        for (int j = b - reach; j <= b + reach && j < bins; ++j)
            nearMaximum = nearMaximum || isMaximum[j];
        if (!nearMaximum)
            continue;

        float core = d[b - halfWidth];
        for (int j = b - halfWidth + 1; j <= b + halfWidth; ++j)
            core += d[j];
        const float left = sumFallingLeft(d, b, b - halfWidth, reach, reach);
        const float right = sumFallingRight(d, b, b + halfWidth, reach, reach);
        const float widened = core + left + right;
        // The widened sum never falls below the bin's own difference.
        out[b] = widened > d[b] ? widened : d[b];
    }
}
