/*
 * Scores single-note candidates against the prepared peak spectrum. makeCandidate resets a record
 * and, for fundamentals of at least 5 bins, lists its harmonic bins in one of two ways. Normally
 * it takes the plain rounded series. When traceChains is set, it takes a chain of strong input
 * peaks. Both end in scoreHarmonics, which sums weighted, optionally smoothed values at harmonic
 * bins inside labelled regions. The first trace of a pass picks the peaks and builds an index, so
 * the tracer finds strong peaks near any bin without searching.
 */
#include "recognition/HarmonicAnalyser.h"

#include <algorithm>
#include <cmath>

void HarmonicAnalyser::makeCandidate(HarmonicCandidate& c, float fundamental, int note, float pitch,
                                     float weight, int pitchClassNote)
{
    // Fields are reset before the early return, so a fundamental under 5 leaves strength 0 and no
    // harmonics.
    c.strength = 0.0f;
    c.harmonicCount = 0;
    c.hitCount = 0;
    c.fundamental = fundamental;
    c.note = note;
    c.pitch = pitch;
    c.pitchClassNote = pitchClassNote;
    c.noteCount = 1;
    for (float& a : c.peakAmplitude)
        a = 0.0f;

    if (fundamental < 5.0f)
        return;
    if (traceChains)
        traceHarmonicChain(c, weight);
    else
        scoreHarmonicSeries(c, weight);
}

void HarmonicAnalyser::scoreHarmonicSeries(HarmonicCandidate& c, float weight)
{
    c.harmonicCount = 0;
    float position = 0.0f;
    int bin = 0;
    // The series is bin 0 then rounded multiples, at most 12 entries; fundamental 100 stops after
    // bin 1000, giving 11 entries.
    while (bin < bins)
    {
        c.harmonicBins[c.harmonicCount++] = bin;
        position += c.fundamental;
        bin = int(std::floor(position + 0.5f));
        if (c.harmonicCount == 12)
            break;
    }
    // The smoothing of the first harmonic reads the entry after a two-entry list; let it read
    // bin 0 there, as it does after a traced chain.
    c.harmonicBins[c.harmonicCount] = 0;
    scoreHarmonics(c, smoothHarmonics, peakSpectrum, peakLabel, weight);
}

void HarmonicAnalyser::scoreHarmonics(HarmonicCandidate& c, bool smooth, const float* values,
                                      const int32_t* labels, float weight)
{
    c.strength = 0.0f;
    c.hitCount = 0;
    const int count = c.harmonicCount;
    // Bin 0 alone gives no harmonic to score.
    if (count < 2)
        return;

    const int32_t* h = c.harmonicBins;
    const int lastHarmonic = count - 1;
    for (int k = 1; k <= lastHarmonic; ++k)
    {
        const int b = h[k];
        const int s = labels[b];
        // A harmonic outside every labelled region adds nothing and is not recorded.
        if (s <= 0)
            continue;

        float a;
        if (!smooth)
            a = weight * values[b];
        else
        {
            const bool first = k == 1;
            const bool last = k == lastHarmonic && k > 1;
            if (!first && !last && labels[h[k - 1]] <= 0 && labels[h[k + 1]] <= 0)
                continue; // an isolated middle harmonic
            const float v = values[b];
            float m = v;
            if (!first && values[h[k - 1]] < m)
                m = values[h[k - 1]];
            if (!last && values[h[k + 1]] < m)
                m = values[h[k + 1]];
            // The amplitude is the mean of v and the smallest of v and its in-list neighbours; v 4
            // with neighbours 2 and 6 gives 3.
            a = (0.5f * v + 0.5f * m) * weight;
        }

        c.hitPeaks[c.hitCount++] = s;
        // A region hit twice appears twice in hitPeaks and adds to strength twice, but
        // peakAmplitude keeps the later amplitude.
        c.peakAmplitude[s] = a;
        c.strength += a;
    }
}

void HarmonicAnalyser::buildPeakIndex()
{
    const int count = int(strongPeaks.size());
    int i = count - 1;
    // strongPeaks is ascending. For peaks {10, 30}, bin 20 maps to below 0 and above 1, bin 5 to
    // below -1, and bin 40 to above -1.
    for (int b = bins - 1; b >= 0; --b)
    {
        while (i >= 0 && strongPeaks[size_t(i)] > b)
            --i;
        peakIndexBelow[b] = i;
    }
    i = 0;
    for (int b = 0; b < bins; ++b)
    {
        while (i < count && strongPeaks[size_t(i)] < b)
            ++i;
        peakIndexAbove[b] = i < count ? i : -1;
    }
}

void HarmonicAnalyser::traceHarmonicChain(HarmonicCandidate& c, float weight)
{
    const float f = c.fundamental;
    const int roundedFundamental = int(std::floor(f + 0.5f));

    // The peaks and index are built once per pass; segmentPeaks clears the flag.
    if (!peakCacheValid)
    {
        spectralPeaks.clear();
        pickSpectralPeaks(inputSpectrum, spectralPeaks);
        strongPeaks.clear();
        for (const SpectralPeak& p : spectralPeaks)
            strongPeaks.push_back(p.bin);
        buildPeakIndex();
        peakCacheValid = true;
    }

    int32_t* link = c.chainLink;
    float* amplitude = c.chainAmplitude;
    for (int b = 0; b < bins; ++b)
    {
        // Link 0 means no link, which also ends any chain walk.
        link[b] = 0;
        amplitude[b] = 0.0f;
    }

    // Strong peaks between lowFactor and highFactor spacings below p, highest first.
    auto sourceRange = [this](float p, float spacing, int& first, int& last)
    {
        // For p 100 and spacing 20, lo is 78 and hi is 82, giving the index range of strong peaks
        // inside 78 to 82. A range below bin 1 is empty.
        const int lo = int(std::floor(p - spacing * 1.1f + 0.5f));
        const int hi = int(std::floor(p - spacing * 0.9f + 0.5f));
        first = lo <= 0 ? 0 : lo >= bins ? -1 : peakIndexAbove[lo];
        last = hi <= 0 ? -1 : hi >= bins ? peakIndexBelow[bins - 1] : peakIndexBelow[hi];
        if (first < 0)
            last = -1; // nothing at or above lo
    };
    auto qualifies = [f](float q)
    {
        // A source must lie near the fundamental (0.9 to 1.1 of f) or at least 1.8 f above bin 0.
        return q >= f * 1.8f || (f * 0.9f <= q && q <= f * 1.1f);
    };

    const int targets = std::min(int(strongPeaks.size()), 200);
    // Strong peak 0 is never a target; at most 200 peaks are traced.
    for (int i = 1; i < targets; ++i)
    {
        const int p = strongPeaks[size_t(i)];
        const float pf = float(p);
        bool linked = false;

        int first, last;
        sourceRange(pf, f, first, last);
        // Scanning down, a source replaces the link only if its carried amplitude is strictly
        // larger. The strongest source wins, and on ties the higher bin wins.
        for (int j = last; j >= first && j >= 0; --j)
        {
            const int q = strongPeaks[size_t(j)];
            if (amplitude[q] > amplitude[p] && qualifies(float(q)))
            {
                amplitude[p] = amplitude[q];
                link[p] = q;
                linked = true;
            }
        }

        if (!linked)
        {
            // Two fundamentals back, through the empty position between.
            sourceRange(pf, 2.0f * f, first, last);
            for (int j = last; j >= first && j >= 0; --j)
            {
                const int q = strongPeaks[size_t(j)];
                if (amplitude[q] > amplitude[p] && qualifies(float(q)))
                {
                    amplitude[p] = amplitude[q];
                    // For q 40 and p 80 the chain passes through bin 60, which need hold no strong
                    // peak.
                    const int mid = q + int(std::floor(float(p - q) * 0.5f + 0.5f));
                    link[p] = mid;
                    link[mid] = q;
                    linked = true;
                }
            }
        }

        if (!linked)
        {
            // The fallback links one rounded fundamental back, to a bin that need not be a strong
            // peak.
            const int d = p - roundedFundamental;
            const float df = float(d);
            if (!(df >= f * 1.7f || (f * 0.8f <= df && df <= f * 1.2f)))
                continue;
            amplitude[p] = amplitude[d];
            link[p] = d;
        }
        // Each linked target adds its own peak value to the amplitude it carries.
        amplitude[p] += peakSpectrum[p];
    }

    int best = -1;
    float bestAmplitude = -1.0f;
    // The best bin is the first bin holding the top amplitude. With all amplitudes 0 it is bin 0,
    // so harmonicBins[1] is 0 and the ratio test zeroes the count.
    for (int b = 0; b < bins; ++b)
        if (amplitude[b] > bestAmplitude)
        {
            bestAmplitude = amplitude[b];
            best = b;
        }

    for (int32_t& h : c.harmonicBins)
        h = 0;
    // The chain from best down to its start, listed upward behind bin 0. Links point to lower
    // bins, so a chain holds at most one entry per bin; a chain longer than the record holds
    // keeps its lowest part.
    int length = 1;
    for (int b = best; b != 0 && link[b] != 0 && length < bins; b = link[b])
        ++length;
    const int kept = std::min(length, HarmonicCandidate::maxHarmonicBins - 1);
    int b = best;
    for (int skip = length - kept; skip > 0; --skip)
        b = link[b];
    // Filling runs from the top index down, so the list ends up ascending.
    for (int k = kept; k >= 1; --k)
    {
        c.harmonicBins[k] = b;
        b = link[b];
    }
    c.harmonicCount = kept + 1;

    // The chain's lowest bin must lie within 15% of the fundamental; fundamental 20 accepts bins
    // 18 to 22. Otherwise a count of 0 makes the score 0.
    const float ratio = float(c.harmonicBins[1]) / f;
    if (!(ratio > 0.85f && ratio < 1.15f))
        c.harmonicCount = 0;

    scoreHarmonics(c, smoothHarmonics, peakSpectrum, peakLabel, weight);
}
